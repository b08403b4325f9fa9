// kelvo-tool log export, stats and check against a database the test
// fills: both export forms parsed back field for field (the CSV by a reader
// written here from RFC 4180), --since, the counts, what check finds, and
// the exit codes.
#include "station/tracelog.h"
#include "toolrun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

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
    const QString text = QString::fromUtf8(bytes);
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    wellFormed = true;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text.at(i + 1) == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"' && field.isEmpty()) {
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
            wellFormed = false;
        } else {
            field += c;
        }
    }
    if (quoted || !field.isEmpty() || !row.isEmpty())
        wellFormed = false;
    return rows;
}

TraceRecord record(int n, const QString &model, bool ok, bool refused = false)
{
    TraceRecord r;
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

class TestKelvoToolLog : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QVector<TraceRecord> written;

private slots:
    void initTestCase()
    {
        qputenv("KELVO_TRACE_DB", dir.filePath("trace.sqlite").toLocal8Bit());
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
            QCOMPARE(object.keys().size(), Keys.size());
            const QStringList expected = fieldsOf(written.at(n));
            for (int k = 0; k < Keys.size(); ++k) {
                const QJsonValue value = object.value(Keys.at(k));
                QCOMPARE(value.isDouble() ? QString::number(value.toInt()) : value.toString(),
                         expected.at(k));
            }
            QVERIFY(object.value("image_size").isDouble());
        }
    }

    void since_data()
    {
        QTest::addColumn<QString>("since");
        QTest::addColumn<int>("count");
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
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines.takeFirst().simplified(), QString("day model done failed refused"));
        // The local days of 09:00 UTC on the 16th, 17th and 18th.
        auto day = [](int n) {
            return QDateTime(QDate(2026, 12, 16), QTime(9, 0), Qt::UTC)
                .addDays(n)
                .toLocalTime()
                .date()
                .toString(Qt::ISODate);
        };
        QCOMPARE(lines.at(0).simplified(), day(0) + " KM2A41275 1 1 0");
        QCOMPARE(lines.at(1).simplified(), day(1) + " KM2A410X 0 0 1");
        QCOMPARE(lines.at(2).simplified(), day(1) + " KM2A41275 1 0 0");
        QCOMPARE(lines.at(3).simplified(), day(2) + " KM2A41275 1 0 0");
    }

    void usage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("both forms") << QStringList{"log", "export", "--csv", "--json"} << 2;
        QTest::newRow("bad date") << QStringList{"log", "export", "--since", "18.12.2026"} << 2;
        QTest::newRow("a file") << QStringList{"log", "stats", "x.csv"} << 2;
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

    // No database yet: an empty export; one that is not a database: exit 1.
    void missingAndBroken()
    {
        QTemporaryDir other;
        qputenv("KELVO_TRACE_DB", other.filePath("none.sqlite").toLocal8Bit());
        ToolRun run = runTool(other.path(), {"log", "export"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QString(Keys.join(',') + "\r\n"));
        QCOMPARE(runTool(other.path(), {"log", "export", "--json"}).out.simplified(),
                 QString("[ ]"));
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
                QSqlDatabase c = QSqlDatabase::addDatabase("QSQLITE", "gap");
                c.setDatabaseName(db);
                QVERIFY(c.open());
                QVERIFY(QSqlQuery(c).exec("DELETE FROM records WHERE id IN (2, 3)"));
            }
            QSqlDatabase::removeDatabase("gap");
        } else if (fault == "spool") {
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
