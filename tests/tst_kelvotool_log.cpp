// kelvo-tool log export, stats and check against a database the test
// fills: both export forms parsed back field for field (the CSV by a reader
// written here from RFC 4180), --since, the counts, what check finds, and
// the exit codes.
#include "recordtable.h"
#include "station/tracelog.h"
#include "toolrun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>

namespace {

// Column order of the CSV export and, index for index, the order of fieldsOf(). A new column has
// to go into both at the same place, or the later fields are compared under the wrong names.
const QStringList Keys = {"time_utc",
                          "station",
                          "programmer_path",
                          "programmer_serial",
                          "programmer_firmware",
                          "operation",
                          "model",
                          "image_name",
                          "image_size",
                          "image_crc",
                          "burn_count",
                          "rolling_code",
                          "sn_written",
                          "outcome",
                          "result",
                          "duration_ms",
                          "value",
                          "uid",
                          "code"};

// RFC 4180: records end in CRLF; a quoted field may hold commas, CR, LF and
// doubled quotes.
QList<QStringList> parseCsv(const QByteArray &bytes, bool &wellFormed)
{
    // Decoded before parsing, so the Chinese text in a field is handled as characters and not as
    // single UTF-8 bytes.
    const QString text = QString::fromUtf8(bytes);
    QList<QStringList> rows;
    QStringList row;
    QString field;
    // True between an opening quote and its closing one, where commas and line ends are plain
    // text. wellFormed starts out true and stays false once a fault is found, though parsing
    // carries on to the end.
    bool quoted = false;
    wellFormed = true;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // Must be tested before the closing quote: in "app ""final"", v2.bin" the first of two
            // quotes adds one quote to the field and the second is skipped, leaving app "final",
            // v2.bin.
            if (c == '"' && i + 1 < text.size() && text.at(i + 1) == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"' && field.isEmpty()) {
            // A quote opens a quoted field only where the field is still empty; one in the middle
            // of plain text falls through to the malformed branch.
            quoted = true;
        } else if (c == ',') {
            row << field;
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n') {
            row << field;
            rows << row;
            row.clear();
            field.clear();
            ++i;
        } else if (c == '\r' || c == '\n' || c == '"') {
            // Outside quotes a lone CR, a lone LF or a stray quote breaks the format. The
            // character is dropped and the parse goes on, so the caller has to look at wellFormed.
            wellFormed = false;
        } else {
            field += c;
        }
    }
    // Something left over means the text stopped inside quotes or without the final CRLF. That
    // last partial record is not in the returned rows.
    if (quoted || !field.isEmpty() || !row.isEmpty())
        wellFormed = false;
    return rows;
}

TraceRecord record(int n, const QString &model, bool ok, bool refused = false)
{
    // n picks the time, the operation, the sizes and the uid, while the texts with commas, quotes,
    // Chinese and a line break force the exports to quote and escape.
    TraceRecord r;
    // Two records share a day and each is n seconds late: record 0 is on the 16th at 09:00:00, 1
    // at 09:00:01, 2 on the 17th at 09:00:02, 3 at 09:00:03, 4 on the 18th at 09:00:04.
    r.timeUtc = QDateTime(QDate(2026, 12, 16), QTime(9, 0), Qt::UTC).addDays(n / 2).addSecs(n);
    r.station = "line,1";
    r.programmerPath = "/dev/ttyUSB0";
    r.operation = n % 2 ? "store" : "program";
    r.model = model;
    r.imageName = "app \"final\", v2.bin";
    r.imageSize = 1000 + n;
    r.imageCrc = "1A2B";
    r.ok = ok;
    r.refused = refused;
    r.result = ok ? "done" : "下载握手失败！\r\nline two";
    r.durationMs = 20 + n;
    r.value = n % 2 ? "" : "E134";
    r.uid = QString("uid-%1").arg(n);
    return r;
}

QStringList fieldsOf(const TraceRecord &r)
{
    // The text each exported field should have, with numbers in decimal and the time with
    // milliseconds, as 2026-12-16T09:00:01.000Z for record 1. The outcome is asked of TraceLog, so
    // a change to outcomeOf() changes the expectation with it.
    return {r.timeUtc.toUTC().toString("yyyy-MM-ddTHH:mm:ss.zzzZ"),
            r.station,
            r.programmerPath,
            r.programmerSerial,
            r.programmerFirmware,
            r.operation,
            r.model,
            r.imageName,
            QString::number(r.imageSize),
            r.imageCrc,
            r.burnCount,
            r.rollingCode,
            r.snWritten,
            TraceLog::outcomeOf(r),
            r.result,
            QString::number(r.durationMs),
            r.value,
            r.uid,
            r.code};
}

} // namespace

// KELVO_TRACE_DB in the test's own environment selects the database, both for TraceLog here and
// for the tools started. initTestCase() points it at a shared file of five records; a test that
// needs other contents points it at a temporary one and must set it back, or the tests after it
// read the wrong records.
class TestKelvoToolLog : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QVector<TraceRecord> written;

private slots:
    void initTestCase()
    {
        qputenv("KELVO_TRACE_DB", dir.filePath("trace.sqlite").toLocal8Bit());
        // By day: one done and one failed, then one done and one refused, then one done. since()
        // and stats() count on exactly this.
        written = {record(0, "KM2A41275", true), record(1, "KM2A41275", false),
                   record(2, "KM2A41275", true), record(3, "KM2A410X", false, true),
                   record(4, "KM2A41275", true)};
        for (const TraceRecord &r : written)
            QVERIFY(TraceLog::append(r));
    }

    void csvRoundTrip()
    {
        const ToolRun run = runTool(dir.path(), {"log", "export", "--csv"});
        QCOMPARE(run.exitCode, 0);
        bool wellFormed = false;
        const QList<QStringList> rows = parseCsv(run.out.toUtf8(), wellFormed);
        QVERIFY(wellFormed);
        QCOMPARE(rows.size(), written.size() + 1);
        QCOMPARE(rows.first(), Keys);
        for (int n = 0; n < written.size(); ++n)
            QCOMPARE(rows.at(n + 1), fieldsOf(written.at(n)));
        // CSV is the form used when none is named.
        QCOMPARE(runTool(dir.path(), {"log", "export"}).out, run.out);
    }

    void jsonRoundTrip()
    {
        const ToolRun run = runTool(dir.path(), {"log", "export", "--json"});
        QCOMPARE(run.exitCode, 0);
        QJsonParseError error;
        const QJsonDocument json = QJsonDocument::fromJson(run.out.toUtf8(), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        const QJsonArray array = json.array();
        QCOMPARE(array.size(), written.size());
        for (int n = 0; n < written.size(); ++n) {
            const QJsonObject object = array.at(n).toObject();
            // With the lookups by name that follow, the equal count rules out extra or missing
            // keys.
            QCOMPARE(object.keys().size(), Keys.size());
            const QStringList expected = fieldsOf(written.at(n));
            for (int k = 0; k < Keys.size(); ++k) {
                const QJsonValue value = object.value(Keys.at(k));
                QCOMPARE(value.isDouble() ? QString::number(value.toInt()) : value.toString(),
                         expected.at(k));
            }
            // The loop above would take the text "1000" as well as the number, so the type is
            // checked separately.
            QVERIFY(object.value("image_size").isDouble());
        }
    }

    void since_data()
    {
        QTest::addColumn<QString>("since");
        QTest::addColumn<int>("count");
        // Exactly the time of record 2, which counts: the limit is inclusive and records 2, 3 and
        // 4 remain.
        QTest::newRow("a date and time in UTC") << "2026-12-17T09:00:02Z" << 3;
        QTest::newRow("after the last") << "2026-12-30" << 0;
        QTest::newRow("before the first") << "2026-12-01" << 5;
    }
    void since()
    {
        QFETCH(QString, since);
        QFETCH(int, count);
        const ToolRun run = runTool(dir.path(), {"log", "export", "--json", "--since", since});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(QJsonDocument::fromJson(run.out.toUtf8()).array().size(), count);
    }

    void stats()
    {
        const ToolRun run = runTool(dir.path(), {"log", "stats"});
        QCOMPARE(run.exitCode, 0);
        QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
        // The header and four groups: records 0 and 1 share a day and a model, the other three
        // stand alone.
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines.takeFirst().simplified(),
                 QString("day model done failed refused chips_good chips_failed yield read_backs"));
        // The columns scripts read stay where they were; the chips' follow.
        for (QString &line : lines)
            line = line.simplified().section(' ', 0, -5);
        // The local days of 09:00 UTC on the 16th, 17th and 18th.
        auto day = [](int n) {
            // The tool runs in the machine's time zone here, where 09:00 UTC may fall on another
            // date, so the expected day is converted and not written out.
            return QDateTime(QDate(2026, 12, 16), QTime(9, 0), Qt::UTC)
                .addDays(n)
                .toLocalTime()
                .date()
                .toString(Qt::ISODate);
        };
        // The lines have lost their last four columns: section(' ', 0, -5) ends at the fifth from
        // the right, so of nine columns day, model, done, failed and refused stay.
        QCOMPARE(lines.at(0).simplified(), day(0) + " KM2A41275 1 1 0");
        // Sorted by day and then by model as text, where KM2A410X comes before KM2A41275 because
        // '0' is below '2'.
        QCOMPARE(lines.at(1).simplified(), day(1) + " KM2A410X 0 0 1");
        QCOMPARE(lines.at(2).simplified(), day(1) + " KM2A41275 1 0 0");
        QCOMPARE(lines.at(3).simplified(), day(2) + " KM2A41275 1 0 0");
    }

    // A database of several batches, written out of time order with runs of
    // equal times across the batch ends: every record once, in time order
    // (equal times in the order written), and the JSON laid out byte for
    // byte as a whole QJsonDocument lays out the array.
    void streamedExport()
    {
        QTemporaryDir other;
        qputenv("KELVO_TRACE_DB", other.filePath("many.sqlite").toLocal8Bit());
        constexpr int Count = 2345;
        const QDateTime start(QDate(2026, 12, 16), QTime(9, 0), Qt::UTC);
        QVector<QPair<TraceRecord, int>> expected;
        for (int n = 0; n < Count; ++n) {
            TraceRecord r = record(n, "KM2A41275", n % 3 != 0, n % 7 == 0);
            // 7919 and 2345 have no common factor, so the product modulo Count takes each value
            // from 0 to 2344 once, and dividing by 5 gives 469 different seconds with five records
            // each. Record 1 gets 884 / 5 = 176 s and record 3 gets 307 / 5 = 61 s, so later
            // records can have earlier times.
            r.timeUtc = start.addSecs((n * 7919 % Count) / 5);
            expected.append({r, n});
            // The export below expects the submitted records too, so they must be in the database
            // by the time append() returns for the last one, the one call here whose result is
            // checked.
            if (n < Count - 1)
                TraceLog::submit(r, nullptr, {});
            else
                QVERIFY(TraceLog::append(r));
        }
        // Time and n together are unique, so the result does not depend on std::sort, which may
        // reorder equal elements.
        std::sort(expected.begin(), expected.end(), [](const auto &a, const auto &b) {
            return qMakePair(a.first.timeUtc, a.second) < qMakePair(b.first.timeUtc, b.second);
        });

        const ToolRun csv = runTool(other.path(), {"log", "export"});
        QCOMPARE(csv.exitCode, 0);
        bool wellFormed = false;
        const QList<QStringList> rows = parseCsv(csv.out.toUtf8(), wellFormed);
        QVERIFY(wellFormed);
        QCOMPARE(rows.size(), Count + 1);
        for (int n = 0; n < Count; ++n)
            QCOMPARE(rows.at(n + 1), fieldsOf(expected.at(n).first));

        QJsonArray array;
        for (const auto &e : expected) {
            const QStringList fields = fieldsOf(e.first);
            QJsonObject object;
            // Only image_size and duration_ms are numbers in the JSON. The order of insertion does
            // not matter, as QJsonObject keeps its keys sorted.
            for (int k = 0; k < Keys.size(); ++k)
                object.insert(Keys.at(k), Keys.at(k) == "image_size" || Keys.at(k) == "duration_ms"
                                              ? QJsonValue(fields.at(k).toInt())
                                              : QJsonValue(fields.at(k)));
            array.append(object);
        }
        const ToolRun json = runTool(other.path(), {"log", "export", "--json"});
        // Set back before the checks on the JSON, which leave the function when they fail.
        qputenv("KELVO_TRACE_DB", dir.filePath("trace.sqlite").toLocal8Bit());
        QCOMPARE(json.exitCode, 0);
        QVERIFY(json.out.toUtf8() == QJsonDocument(array).toJson(QJsonDocument::Indented));
    }

    // Counted per key, in local time (the tool runs 8 hours east of UTC);
    // a programmer with neither serial nor path shows as "-".
    void statsBy_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("lines");
        // A has the rows at 0, 20 and 450 minutes, two done and one failed; B one refused and one
        // done; C one done.
        QTest::newRow("station") << QStringList{"--by", "station"}
                                 << QStringList{"station done failed refused", "A 2 1 0", "B 1 0 1",
                                                "C 1 0 0"};
        QTest::newRow("programmer, its path without a serial")
            << QStringList{"--by", "programmer"}
            << QStringList{"programmer done failed refused", "- 1 0 0", "/dev/ttyUSB0 0 1 0",
                           "V1 2 0 0", "V2 1 0 1"};
        QTest::newRow("station and model, two options")
            << QStringList{"--by", "station", "--by", "model"}
            << QStringList{"station model done failed refused", "A M1 2 1 0", "B M1 1 0 0",
                           "B M2 0 0 1", "C M1 1 0 0"};
        // The order of the keys sets both the columns and the sorting, so M1 now leads for three
        // stations.
        QTest::newRow("model and station, one list")
            << QStringList{"--by", "model,station"}
            << QStringList{"model station done failed refused", "M1 A 2 1 0", "M1 B 1 0 0",
                           "M1 C 1 0 0", "M2 B 0 0 1"};
        // 09:00 UTC is 17:00 in Shanghai. The rows at 60 and 70 minutes fall in 18:00, and those
        // at 450 and 455 are 00:30 and 00:35 of the next day, both in 00:00.
        QTest::newRow("hour") << QStringList{"--by", "hour"}
                              << QStringList{"hour done failed refused", "2026-12-16 17:00 1 1 0",
                                             "2026-12-16 18:00 1 0 1", "2026-12-17 00:00 2 0 0"};
        QTest::newRow("day and model, the default")
            << QStringList{}
            << QStringList{"day model done failed refused", "2026-12-16 M1 2 1 0",
                           "2026-12-16 M2 0 0 1", "2026-12-17 M1 2 0 0"};
        // 10:00 UTC is the time of the refused row at 60 minutes, which is still counted for B;
        // the two rows before it drop out.
        QTest::newRow("since") << QStringList{"--by", "station", "--since", "2026-12-16T10:00:00Z"}
                               << QStringList{"station done failed refused", "A 1 0 0", "B 1 0 1",
                                              "C 1 0 0"};
    }
    void statsBy()
    {
        QFETCH(QStringList, options);
        QFETCH(QStringList, lines);
        QTemporaryDir other;
        qputenv("KELVO_TRACE_DB", other.filePath("line.sqlite").toLocal8Bit());
        const QDateTime t0(QDate(2026, 12, 16), QTime(9, 0), Qt::UTC);
        struct Row
        {
            int minutes;
            const char *station, *serial, *path, *model;
            bool ok, refused;
        };
        const Row table[] = {
            {0, "A", "V1", "/dev/hidraw0", "M1", true, false},
            {20, "A", "", "/dev/ttyUSB0", "M1", false, false},
            {60, "B", "V2", "/dev/hidraw1", "M2", false, true},
            {70, "B", "V2", "/dev/hidraw1", "M1", true, false},
            {450, "A", "V1", "/dev/hidraw0", "M1", true, false},
            {455, "C", "", "", "M1", true, false},
        };
        for (const Row &row : table) {
            TraceRecord r = record(0, row.model, row.ok, row.refused);
            r.timeUtc = t0.addSecs(row.minutes * 60);
            r.station = row.station;
            r.programmerSerial = row.serial;
            r.programmerPath = row.path;
            // The six records all come from record(0, ...) and would otherwise share uid-0.
            r.uid.clear();
            QVERIFY(TraceLog::append(r));
        }
        // The zone is fixed for the tool, since the expected hours and days are written as local
        // times.
        const ToolRun run =
            runTool(other.path(), QStringList{"log", "stats"} + options, {"TZ=Asia/Shanghai"});
        qputenv("KELVO_TRACE_DB", dir.filePath("trace.sqlite").toLocal8Bit());
        QCOMPARE(run.exitCode, 0);
        QStringList got;
        for (const QString &line : run.out.split('\n', Qt::SkipEmptyParts))
            got << line.simplified().section(' ', 0, -5);
        QCOMPARE(got, lines);
    }

    // Chips (program, iap) apart from read-backs and set-up, with the chips'
    // yield; refused chips in neither good nor failed. The night shift of
    // the known table, by model, in text and JSON.
    void statsChips()
    {
        QTemporaryDir other;
        qputenv("KELVO_TRACE_DB", other.filePath("chips.sqlite").toLocal8Bit());
        QVERIFY(RecordTable::write());
        const QStringList since{"--since",
                                RecordTable::local(0, 20, 0).toUTC().toString(Qt::ISODate)};
        const ToolRun text =
            runTool(other.path(), QStringList{"log", "stats", "--by", "model"} + since,
                    {"TZ=Asia/Shanghai"});
        const ToolRun json =
            runTool(other.path(), QStringList{"log", "stats", "--by", "model", "--json"} + since,
                    {"TZ=Asia/Shanghai"});
        qputenv("KELVO_TRACE_DB", dir.filePath("trace.sqlite").toLocal8Bit());
        QCOMPARE(text.exitCode, 0);
        QStringList got;
        for (const QString &line : text.out.split('\n', Qt::SkipEmptyParts))
            got << line.simplified();
        // M1 from 20:00: program done, failed; checksum; iap; sn; program
        // failed; store; eeprom-read failed; program done at 08:00.
        QCOMPARE(got,
                 QStringList({"model done failed refused chips_good chips_failed yield read_backs",
                              "M1 6 3 0 3 2 60.0% 3", "M2 1 0 1 1 0 100.0% 0"}));
        QCOMPARE(json.exitCode, 0);
        const QJsonObject root = QJsonDocument::fromJson(json.out.toUtf8()).object();
        const QJsonArray groups = root.value("groups").toArray();
        QCOMPARE(groups.size(), 2);
        const QJsonObject m1 = groups.at(0).toObject();
        QCOMPARE(m1.value("model").toString(), QString("M1"));
        // Done and failed count nine operations: five chips (3 good, 2 failed) and three
        // read-backs (2 good, 1 failed). The remaining one is neither and shows in done alone.
        QCOMPARE(m1.value("done").toInt(), 6);
        QCOMPARE(m1.value("failed").toInt(), 3);
        QCOMPARE(m1.value("chips_good").toInt(), 3);
        QCOMPARE(m1.value("chips_failed").toInt(), 2);
        // A percentage, not a fraction: 3 good of 3 + 2 gives 60, as the 60.0% of the text.
        QCOMPARE(m1.value("yield").toDouble(), 60.0);
        QCOMPARE(m1.value("read_backs").toInt(), 3);
        QCOMPARE(m1.value("read_backs_failed").toInt(), 1);
        const QJsonObject total = root.value("total").toObject();
        QCOMPARE(total.value("chips_good").toInt(), 4);
        QCOMPARE(total.value("chips_failed").toInt(), 2);
        QCOMPARE(total.value("chips_refused").toInt(), 1);
        QCOMPARE(total.value("refused").toInt(), 1);
        // 4 good of 4 + 2 is 66.67 %, rounded to one decimal. The refused chip does not enter, or
        // it would be 4 of 7.
        QCOMPARE(total.value("yield").toDouble(), 66.7);
        // No chip ran: no yield, rather than 0 %.
        QVERIFY(QJsonDocument::fromJson(runTool(other.path(), {"log", "stats", "--json"},
                                                {"KELVO_TRACE_DB=" + other.filePath("none.sqlite")})
                                            .out.toUtf8())
                    .object()
                    .value("total")
                    .toObject()
                    .value("yield")
                    .isNull());
    }

    void usage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("both forms") << QStringList{"log", "export", "--csv", "--json"} << 2;
        QTest::newRow("bad date") << QStringList{"log", "export", "--since", "18.12.2026"} << 2;
        QTest::newRow("a file") << QStringList{"log", "stats", "x.csv"} << 2;
        QTest::newRow("an unknown key") << QStringList{"log", "stats", "--by", "shift"} << 2;
        // The trailing comma leaves an empty second key, which is refused and not skipped.
        QTest::newRow("a bad key in a list")
            << QStringList{"log", "stats", "--by", "station,"} << 2;
        QTest::newRow("help") << QStringList{"log", "export", "--help"} << 0;
    }
    void usage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        const ToolRun run = runTool(dir.path(), arguments);
        QCOMPARE(run.exitCode, exitCode);
        if (exitCode == 0)
            QVERIFY(run.out.contains("Exit codes"));
        else
            QVERIFY(!run.err.isEmpty());
    }

    // An output that cannot be written is a failure told, never exit 0.
    void fullOutput_data()
    {
        QTest::addColumn<QString>("form");
        QTest::newRow("CSV") << "--csv";
        QTest::newRow("JSON") << "--json";
    }
    void fullOutput()
    {
        QFETCH(QString, form);
        QProcess process;
        // On Linux each write to /dev/full fails as if the disk were full. QProcess is used
        // directly to put it in place of standard output.
        process.setStandardOutputFile("/dev/full");
        process.start(KELVO_TOOL_PATH, {"log", "export", form});
        QVERIFY(process.waitForFinished(30000));
        // Checked first, because exitCode() means something only after a normal exit.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        QVERIFY(process.readAllStandardError().contains("could not be written"));
    }

    // No database yet: an empty export; one that is not a database: exit 1.
    void missingAndBroken()
    {
        QTemporaryDir other;
        qputenv("KELVO_TRACE_DB", other.filePath("none.sqlite").toLocal8Bit());
        ToolRun run = runTool(other.path(), {"log", "export"});
        QCOMPARE(run.exitCode, 0);
        // Without a database the header is still printed, and nothing else.
        QCOMPARE(run.out, QString(Keys.join(',') + "\r\n"));
        // Qt writes an empty array on two lines; simplified() turns the break into a space.
        QCOMPARE(runTool(other.path(), {"log", "export", "--json"}).out.simplified(),
                 QString("[ ]"));
        // Exporting must not create the database it looked for.
        QVERIFY(!QFile::exists(other.filePath("none.sqlite")));

        QFile broken(other.filePath("broken.sqlite"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(QByteArray(2048, 'x'));
        broken.close();
        qputenv("KELVO_TRACE_DB", broken.fileName().toLocal8Bit());
        run = runTool(other.path(), {"log", "stats"});
        QCOMPARE(run.exitCode, 1);
        QVERIFY(run.err.contains("broken.sqlite"));
        qputenv("KELVO_TRACE_DB", dir.filePath("trace.sqlite").toLocal8Bit());
    }

    // What check finds, and its exit code: 0 only when all is well.
    void check_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("line");
        QTest::newRow("all well") << "" << 0 << "missing ids: none";
        QTest::newRow("no database yet") << "absent" << 0 << "integrity: no database yet";
        // Four records get ids 1 to 4; with 2 and 3 deleted, 1 and 4 still mark the ends of the
        // gap.
        QTest::newRow("a record removed") << "gap" << 1 << "missing ids: 2-3";
        QTest::newRow("a record in the spool") << "spool" << 1 << "spooled: 1";
        QTest::newRow("not a database") << "garbage" << 1 << "";
    }
    void check()
    {
        QFETCH(QString, fault);
        QFETCH(int, exitCode);
        QFETCH(QString, line);
        QTemporaryDir other;
        const QString db = other.filePath("check.sqlite");
        qputenv("KELVO_TRACE_DB", db.toLocal8Bit());
        if (fault != "absent" && fault != "garbage")
            for (int n = 0; n < 4; ++n)
                QVERIFY(TraceLog::append(record(n, "KM2A41275", true)));
        if (fault == "gap") {
            {
                // The inner block ends the connection's QSqlDatabase and query before
                // removeDatabase(), which warns when a connection is still in use.
                QSqlDatabase c = QSqlDatabase::addDatabase("QSQLITE", "gap");
                c.setDatabaseName(db);
                QVERIFY(c.open());
                QVERIFY(QSqlQuery(c).exec("DELETE FROM records WHERE id IN (2, 3)"));
            }
            QSqlDatabase::removeDatabase("gap");
        } else if (fault == "spool") {
            // The spool lies beside the database under the same name plus .spool, here with one
            // record as a line of JSON. The file is written out when the QFile leaves this branch,
            // before the tool runs.
            QFile spool(db + ".spool");
            QVERIFY(spool.open(QIODevice::WriteOnly));
            spool.write(R"({"time_utc":"2026-12-18T08:00:00.000Z","outcome":"done","uid":"x"})"
                        "\n");
        } else if (fault == "garbage") {
            QFile broken(db);
            QVERIFY(broken.open(QIODevice::WriteOnly));
            broken.write(QByteArray(2048, 'x'));
        }
        const ToolRun run = runTool(other.path(), {"log", "check"});
        qputenv("KELVO_TRACE_DB", dir.filePath("trace.sqlite").toLocal8Bit());
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.out.contains(line), qPrintable(run.out));
        QVERIFY(run.out.startsWith("database: " + db + "\n"));
        if (fault == "garbage")
            QVERIFY(run.err.contains("check.sqlite"));
        else
            QVERIFY(run.out.endsWith(exitCode == 0 ? "result: ok\n" : "result: fault\n"));
    }
};

QTEST_GUILESS_MAIN(TestKelvoToolLog)
#include "tst_kelvotool_log.moc"
