// The production figures against a known table of records, in the local
// file and on the line's server: chips good, failed and refused per model
// and per programmer with their yield, read-backs apart, the hours of a
// shift across midnight, the last failures, the search; and the shifts'
// setting.
#include "pgtest.h"
#include "recordtable.h"
#include "station/tracesummary.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace TraceSummary;

namespace {

// "good failed refused readBacks readBacksFailed"
QString tallyText(const TraceTally &t)
{
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(t.good)
        .arg(t.failed)
        .arg(t.refused)
        .arg(t.readBacks)
        .arg(t.readBacksFailed);
}

QStringList linesText(const QVector<Line> &lines)
{
    QStringList all;
    for (const Line &line : lines)
        all << line.name + QLatin1Char(' ') + tallyText(line.tally);
    return all;
}

} // namespace

class TestTraceSummary : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void initTestCase_data()
    {
        QTest::addColumn<bool>("server");
        QTest::newRow("sqlite") << false;
        QTest::newRow("postgresql") << true;
    }

    void init()
    {
        QFETCH_GLOBAL(bool, server);
        TraceLog::setSettingsFile(dir.filePath("updata.inf"));
        // A store of its own for each test and row.
        const QString name = QStringLiteral("summary-%1-%2")
                                 .arg(QTest::currentTestFunction(), QTest::currentDataTag())
                                 .replace(QLatin1Char(' '), QLatin1Char('_'));
        QString store = dir.filePath(name + QStringLiteral(".sqlite"));
        if (server) {
            QString error;
            store = PgTest::freshDatabase(name, error);
            QVERIFY2(!store.isEmpty(), qPrintable(error));
            qputenv("XDG_DATA_HOME", dir.filePath(QUrl(store).path().mid(1)).toLocal8Bit());
        }
        qputenv("KELVO_TRACE_DB", store.toLocal8Bit());
        if (server)
            QVERIFY(QDir().mkpath(QFileInfo(TraceLog::databasePath()).path()));
        QVERIFY(RecordTable::write());
        qint64 forwarded = 0;
        QString error;
        QVERIFY2(TraceLog::sync(forwarded, error), qPrintable(error));
    }

    // The night shift: the record a second before it and the one at its
    // end are not in it; the set-up store counts nowhere.
    void nightShift()
    {
        const Window night = shift(RecordTable::local(1, 3, 0), {QTime(8, 0), QTime(20, 0)});
        QCOMPARE(night.from, RecordTable::local(0, 20, 0));
        QCOMPARE(night.until, RecordTable::local(1, 8, 0));
        Summary s;
        QString error;
        QVERIFY2(summarize(night, 2, s, error), qPrintable(error));
        QCOMPARE(tallyText(s.total), QString("3 2 1 3 1"));
        double yield = 0;
        QVERIFY(s.total.yield(yield));
        QCOMPARE(yield, 60.0);
        QCOMPARE(linesText(s.models), QStringList({"M1 2 2 0 3 1", "M2 1 0 1 0 0"}));
        QCOMPARE(linesText(s.programmers),
                 QStringList({"/dev/ttyUSB0 1 0 1 0 0", "V1 1 1 0 1 0", "V2 1 1 0 2 1"}));

        QCOMPARE(s.hours.size(), 12);
        QStringList hours;
        for (const Hour &h : s.hours)
            hours << QStringLiteral("%1 %2/%3")
                         .arg(h.start.toString("HH:mm"))
                         .arg(h.good)
                         .arg(h.chips);
        QCOMPARE(hours, QStringList({"20:00 1/2", "21:00 1/1", "22:00 0/0", "23:00 0/0",
                                     "00:00 1/1", "01:00 0/1", "02:00 0/0", "03:00 0/0",
                                     "04:00 0/0", "05:00 0/0", "06:00 0/0", "07:00 0/0"}));

        // The last two, newest first; a refusal sent nothing and is no failure.
        QCOMPARE(s.failures.size(), 2);
        QCOMPARE(s.failures[0].timeUtc, RecordTable::local(1, 1, 30).toUTC());
        QCOMPARE(s.failures[0].operation, QString("eeprom-read"));
        QCOMPARE(s.failures[0].reason, QString("+5V 未检测到"));
        QCOMPARE(s.failures[1].programmer, QString("V2"));
        QCOMPARE(s.failures[1].model, QString("M1"));
        QCOMPARE(s.failures[1].reason, QString("校验失败, \"CRC\""));
    }

    // The local day: the day shift's last chip is in it, tomorrow's not.
    void today()
    {
        const Window day = TraceSummary::today(RecordTable::local(0, 22, 0));
        QCOMPARE(day.from, RecordTable::local(0, 0, 0));
        QCOMPARE(day.until, RecordTable::local(1, 0, 0));
        Summary s;
        QString error;
        QVERIFY2(summarize(day, 50, s, error), qPrintable(error));
        QCOMPARE(tallyText(s.total), QString("3 1 1 1 0"));
        QCOMPARE(linesText(s.models), QStringList({"M1 2 1 0 1 0", "M2 1 0 1 0 0"}));
        QCOMPARE(s.hours.size(), 24);
        QCOMPARE(s.hours[19].chips, 1);
        QCOMPARE(s.hours[20].chips, 2);
        QCOMPARE(s.failures.size(), 1);
    }

    // Rolling code whole or its start, a code range's either end, SN written
    // or read back, image CRC; letter case aside; wildcards taken literally.
    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("times"); // of the hits, newest first
        QTest::newRow("rolling code") << "1000000a" << QStringList{"01-04 20:00"};
        QTest::newRow("rolling code whole") << "1000000A,00000001" << QStringList{"01-04 20:00"};
        QTest::newRow("code range start") << "00000100" << QStringList{"01-04 21:10"};
        QTest::newRow("code range end") << "000001ff" << QStringList{"01-04 21:10"};
        QTest::newRow("SN written") << " AABBCCDD " << QStringList{"01-05 01:00"};
        QTest::newRow("SN read back") << "0102030405060708" << QStringList{"01-05 00:20"};
        QTest::newRow("image CRC") << "3c4d" << QStringList{"01-04 23:59", "01-04 21:10"};
        QTest::newRow("a wildcard") << "%" << QStringList{};
        QTest::newRow("a quote") << "1A2B' OR '1'='1" << QStringList{};
        QTest::newRow("nothing") << "" << QStringList{};
    }
    void search()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, times);
        QVector<TraceRecord> found;
        QString error;
        QVERIFY2(TraceSummary::search(text, 10, found, error), qPrintable(error));
        QStringList got;
        for (const TraceRecord &r : found)
            got << r.timeUtc.toLocalTime().toString("MM-dd HH:mm");
        QCOMPARE(got, times);
    }

    // Bounded, newest first.
    void searchLimit()
    {
        QVector<TraceRecord> found;
        QString error;
        QVERIFY2(TraceSummary::search("1A2B", 2, found, error), qPrintable(error));
        QCOMPARE(found.size(), 2);
        QCOMPARE(found[0].timeUtc, RecordTable::local(1, 8, 0).toUTC());
        QCOMPARE(found[1].timeUtc, RecordTable::local(1, 1, 5).toUTC());
    }

    // The shift of a time: today's or yesterday's start, one, two or three
    // shifts a day; a setting that is absent or wrong is the two default ones.
    void shifts_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("until");
        using RecordTable::local;
        QTest::newRow("day") << "08:00,20:00" << local(0, 8, 0) << local(0, 8, 0)
                             << local(0, 20, 0);
        QTest::newRow("night before midnight")
            << "20:00, 8:00" << local(0, 23, 0) << local(0, 20, 0) << local(1, 8, 0);
        QTest::newRow("night after midnight")
            << "08:00,20:00" << local(1, 7, 59) << local(0, 20, 0) << local(1, 8, 0);
        QTest::newRow("three") << "06:00,14:00,22:00" << local(1, 5, 0) << local(0, 22, 0)
                               << local(1, 6, 0);
        QTest::newRow("one a day")
            << "07:30" << local(1, 7, 0) << local(0, 7, 30) << local(1, 7, 30);
        QTest::newRow("absent") << "" << local(1, 3, 0) << local(0, 20, 0) << local(1, 8, 0);
        QTest::newRow("not a time")
            << "08:00,25:00" << local(0, 9, 0) << local(0, 8, 0) << local(0, 20, 0);
        QTest::newRow("not a list")
            << "morning" << local(0, 21, 0) << local(0, 20, 0) << local(1, 8, 0);
    }
    void shifts()
    {
        QFETCH_GLOBAL(bool, server);
        if (server)
            QSKIP("the shifts do not depend on the store");
        QFETCH(QString, setting);
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, until);
        // Written by hand, as a station's file is: unquoted, a list to QSettings.
        const QString file =
            dir.filePath(QStringLiteral("shifts-%1.inf").arg(QTest::currentDataTag()));
        QFile ini(file);
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[trace]\n");
        if (!setting.isEmpty())
            ini.write("shifts=" + setting.toUtf8() + "\n");
        ini.close();
        TraceLog::setSettingsFile(file);
        const Window w = shift(now, shiftStarts());
        QCOMPARE(w.from, from);
        QCOMPARE(w.until, until);
    }
};

QTEST_GUILESS_MAIN(TestTraceSummary)
#include "tst_tracesummary.moc"
