// The traceability records in their SQLite file: every outcome read back
// whole, the schema and journal set up, a writer killed between records and
// a transaction never committed leave a readable file with whole records, a
// file that cannot be written is told once, and records come in from
// several threads.
#include "station/tracelog.h"

#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <thread>
#include <vector>

namespace {

TraceRecord sample(int n, bool ok = true, bool refused = false)
{
    TraceRecord r;
    r.timeUtc = QDateTime(QDate(2026, 12, 18), QTime(8, 30, 0, 125), Qt::UTC).addSecs(n);
    r.station = QStringLiteral("line-3");
    r.programmerPath = QStringLiteral("/dev/hidraw%1").arg(n % 4);
    r.programmerSerial = QStringLiteral("SN%1").arg(n);
    r.programmerFirmware = QStringLiteral("215");
    r.operation = QStringLiteral("program");
    r.model = QStringLiteral("KM2A41275");
    r.imageName = QStringLiteral("app \"v2\", final.bin");
    r.imageSize = 16368;
    r.imageCrc = QStringLiteral("1A2B");
    r.burnCount = QStringLiteral("1000");
    r.rollingCode = QStringLiteral("12345678,1");
    r.snWritten = QStringLiteral("0011223344556677");
    r.ok = ok;
    r.refused = refused;
    r.result = ok ? QStringLiteral("done") : QStringLiteral("下载握手失败！");
    r.durationMs = 1500 + n;
    return r;
}

void compareRecords(const TraceRecord &a, const TraceRecord &b)
{
    QCOMPARE(a.timeUtc, b.timeUtc);
    QCOMPARE(a.station, b.station);
    QCOMPARE(a.programmerPath, b.programmerPath);
    QCOMPARE(a.programmerSerial, b.programmerSerial);
    QCOMPARE(a.programmerFirmware, b.programmerFirmware);
    QCOMPARE(a.operation, b.operation);
    QCOMPARE(a.model, b.model);
    QCOMPARE(a.imageName, b.imageName);
    QCOMPARE(a.imageSize, b.imageSize);
    QCOMPARE(a.imageCrc, b.imageCrc);
    QCOMPARE(a.burnCount, b.burnCount);
    QCOMPARE(a.rollingCode, b.rollingCode);
    QCOMPARE(a.snWritten, b.snWritten);
    QCOMPARE(a.ok, b.ok);
    QCOMPARE(a.refused, b.refused);
    QCOMPARE(a.result, b.result);
    QCOMPARE(a.durationMs, b.durationMs);
}

QVector<TraceRecord> readAll()
{
    QVector<TraceRecord> records;
    QString error;
    if (!TraceLog::read(QDateTime(), records, error))
        qWarning() << error;
    return records;
}

// Child mode: appends numbered records until killed.
int runWriter(const QString &path)
{
    qputenv("KELVO_TRACE_DB", path.toLocal8Bit());
    for (int n = 0;; ++n)
        if (!TraceLog::append(sample(n)))
            return 1;
}

} // namespace

class TestTraceLog : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString db;

    QVariant pragma(const char *name)
    {
        QVariant value;
        {
            QSqlDatabase c = QSqlDatabase::addDatabase("QSQLITE", "probe");
            c.setDatabaseName(db);
            c.open();
            QSqlQuery q(c);
            if (q.exec(QString("PRAGMA ") + name) && q.next())
                value = q.value(0);
        }
        QSqlDatabase::removeDatabase("probe");
        return value;
    }

private slots:
    void init()
    {
        db = dir.filePath(QString("trace-%1.sqlite").arg(QTest::currentTestFunction()));
        QFile::remove(db);
        qputenv("KELVO_TRACE_DB", db.toLocal8Bit());
        TraceLog::setSettingsFile(dir.filePath("updata.inf"));
    }

    void outcomesReadBack_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("done") << true << false << "done";
        QTest::newRow("failed") << false << false << "failed";
        QTest::newRow("refused") << false << true << "refused";
    }
    void outcomesReadBack()
    {
        QFETCH(bool, ok);
        QFETCH(bool, refused);
        QFETCH(QString, outcome);
        const TraceRecord record = sample(1, ok, refused);
        QVERIFY(TraceLog::append(record));
        const QVector<TraceRecord> records = readAll();
        QCOMPARE(records.size(), 1);
        compareRecords(records.at(0), record);
        QCOMPARE(TraceLog::outcomeOf(records.at(0)), outcome);
        QCOMPARE(pragma("user_version").toInt(), TraceLog::SchemaVersion);
        QCOMPARE(pragma("journal_mode").toString(), QString("wal"));
    }

    // Empty texts stay empty (not NULL) and the station and time are filled in.
    void defaultsFilledIn()
    {
        QSettings(TraceLog::settingsFile(), QSettings::IniFormat).setValue("/trace/station", "B7");
        TraceRecord bare;
        bare.operation = "erase";
        bare.result = "done";
        bare.ok = true;
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        QVERIFY(TraceLog::append(bare));
        const QVector<TraceRecord> records = readAll();
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.at(0).station, QString("B7"));
        QVERIFY(records.at(0).timeUtc >= before);
        QVERIFY(!records.at(0).imageCrc.isNull());
        QFile::remove(TraceLog::settingsFile());
        QCOMPARE(TraceLog::stationName(), QSysInfo::machineHostName());
    }

    // The environment wins over the setting, the setting over the default.
    void location()
    {
        QSettings(TraceLog::settingsFile(), QSettings::IniFormat)
            .setValue("/trace/database", dir.filePath("set.sqlite"));
        QCOMPARE(TraceLog::databasePath(), db);
        qunsetenv("KELVO_TRACE_DB");
        QCOMPARE(TraceLog::databasePath(), dir.filePath("set.sqlite"));
        QFile::remove(TraceLog::settingsFile());
        QVERIFY(TraceLog::databasePath().endsWith("/KelvoProgrammer/trace.sqlite"));
    }

    void since()
    {
        for (int n = 0; n < 5; ++n)
            QVERIFY(TraceLog::append(sample(n * 60)));
        QVector<TraceRecord> records;
        QString error;
        QVERIFY(TraceLog::read(sample(120).timeUtc, records, error));
        QCOMPARE(records.size(), 3);
        QCOMPARE(records.first().durationMs, sample(120).durationMs);
    }

    // No file yet: nothing to read, and reading creates none.
    void absentDatabase()
    {
        QVERIFY(readAll().isEmpty());
        QVector<TraceStat> rows;
        QString error;
        QVERIFY(TraceLog::stats(rows, error));
        QVERIFY(rows.isEmpty());
        QVERIFY(!QFile::exists(db));
    }

    void stats()
    {
        TraceRecord r = sample(0);
        QVERIFY(TraceLog::append(r));
        QVERIFY(TraceLog::append(r));
        r.ok = false;
        QVERIFY(TraceLog::append(r));
        r.model = "KM2A410X";
        r.refused = true;
        QVERIFY(TraceLog::append(r));
        r.timeUtc = r.timeUtc.addDays(1);
        r.ok = true;
        QVERIFY(TraceLog::append(r));
        QVector<TraceStat> rows;
        QString error;
        QVERIFY(TraceLog::stats(rows, error));
        const QDate day = sample(0).timeUtc.toLocalTime().date();
        QStringList got;
        for (const TraceStat &row : rows)
            got << QString("%1 %2 %3 %4")
                       .arg(row.day.toString(Qt::ISODate), row.model, row.outcome)
                       .arg(row.count);
        const QString d0 = day.toString(Qt::ISODate);
        const QString d1 = day.addDays(1).toString(Qt::ISODate);
        QCOMPARE(got, QStringList({d0 + " KM2A410X refused 1", d0 + " KM2A41275 done 2",
                                   d0 + " KM2A41275 failed 1", d1 + " KM2A410X done 1"}));
    }

    // Program operations that ran, of this station, today.
    void todayCounts()
    {
        QSettings(TraceLog::settingsFile(), QSettings::IniFormat).setValue("/trace/station", "A1");
        TraceRecord r = sample(0);
        r.station = "A1";
        r.timeUtc = QDateTime::currentDateTimeUtc();
        QVERIFY(TraceLog::append(r));
        QVERIFY(TraceLog::append(r));
        r.ok = false;
        QVERIFY(TraceLog::append(r));
        r.refused = true; // never touched a chip
        QVERIFY(TraceLog::append(r));
        TraceRecord other = sample(0);
        other.timeUtc = QDateTime::currentDateTimeUtc();
        QVERIFY(TraceLog::append(other)); // another station
        other.station = "A1";
        other.operation = "erase";
        QVERIFY(TraceLog::append(other));
        other.operation = "program";
        other.timeUtc = QDateTime(QDate::currentDate().addDays(-1), QTime(12, 0));
        QVERIFY(TraceLog::append(other));
        const TraceCounts counts = TraceLog::todayCounts();
        QCOMPARE(counts.good, 2);
        QCOMPARE(counts.failed, 1);
    }

    // Workers append from their own threads, all at once.
    void fromSeveralThreads()
    {
        std::vector<std::thread> threads;
        std::atomic<int> written{0};
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([t, &written] {
                for (int n = 0; n < 25; ++n)
                    if (TraceLog::append(sample(t * 100 + n)))
                        ++written;
            });
        for (std::thread &thread : threads)
            thread.join();
        QCOMPARE(written.load(), 100);
        QCOMPARE(readAll().size(), 100);
    }

    // Killed between (or inside) records: every committed record is whole
    // and the file passes its own check.
    void writerKilled()
    {
        QProcess writer;
        writer.start(QCoreApplication::applicationFilePath(), {"--writer", db});
        QVERIFY(writer.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(readAll().size() >= 30, 20000);
        ::kill(pid_t(writer.processId()), SIGKILL);
        QVERIFY(writer.waitForFinished());
        QCOMPARE(pragma("integrity_check").toString(), QString("ok"));
        const QVector<TraceRecord> records = readAll();
        QVERIFY(records.size() >= 30);
        for (int n = 0; n < records.size(); ++n)
            compareRecords(records.at(n), sample(n));
        QVERIFY(TraceLog::append(sample(records.size())));
        QCOMPARE(readAll().size(), records.size() + 1);
    }

    // A transaction dropped without its commit leaves nothing behind.
    void uncommittedDropped()
    {
        QVERIFY(TraceLog::append(sample(0)));
        {
            QSqlDatabase c = QSqlDatabase::addDatabase("QSQLITE", "dropped");
            c.setDatabaseName(db);
            QVERIFY(c.open());
            QVERIFY(c.transaction());
            QSqlQuery q(c);
            QVERIFY(q.exec("DELETE FROM records"));
            QVERIFY(q.exec("INSERT INTO records (time_utc, station, programmer_path, "
                           "programmer_serial, programmer_firmware, operation, model, "
                           "image_name, image_size, image_crc, burn_count, rolling_code, "
                           "sn_written, outcome, result, duration_ms) VALUES ('x', '', '', '', "
                           "'', 'half', '', '', 0, '', '', '', '', 'done', '', 0)"));
        }
        QSqlDatabase::removeDatabase("dropped");
        const QVector<TraceRecord> records = readAll();
        QCOMPARE(records.size(), 1);
        compareRecords(records.at(0), sample(0));
    }

    // Not written: false, a warning, and the operator's notice only the
    // first time in the process.
    void unwritableToldOnce_data()
    {
        QTest::addColumn<QString>("why");
        QTest::newRow("folder is a file") << "folder";
        QTest::newRow("newer schema") << "schema";
        QTest::newRow("not a database") << "garbage";
    }
    void unwritableToldOnce()
    {
        QFETCH(QString, why);
        if (why == "folder") {
            QFile file(dir.filePath("plain"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            qputenv("KELVO_TRACE_DB", dir.filePath("plain/trace.sqlite").toLocal8Bit());
        } else if (why == "schema") {
            QVERIFY(TraceLog::append(sample(0)));
            {
                QSqlDatabase c = QSqlDatabase::addDatabase("QSQLITE", "newer");
                c.setDatabaseName(db);
                QVERIFY(c.open());
                QVERIFY(QSqlQuery(c).exec("PRAGMA user_version = 2"));
            }
            QSqlDatabase::removeDatabase("newer");
        } else {
            QFile file(db);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(4096, 'x'));
        }
        static bool toldBefore = false;
        QString notice;
        QVERIFY(!TraceLog::append(sample(1), &notice));
        QCOMPARE(notice.isEmpty(), toldBefore);
        if (!toldBefore)
            QVERIFY(notice.contains("烧录不受影响"));
        toldBefore = true;
        notice.clear();
        QVERIFY(!TraceLog::append(sample(2), &notice));
        QVERIFY(notice.isEmpty());
        if (why == "schema") {
            QVector<TraceRecord> records;
            QString error;
            QVERIFY(!TraceLog::read(QDateTime(), records, error));
            QVERIFY(error.contains("newer"));
        }
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--writer")
        return runWriter(QString::fromLocal8Bit(argv[2]));
    TestTraceLog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tracelog.moc"
