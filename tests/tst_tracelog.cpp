// The traceability records in their SQLite file: every outcome read back
// whole, the schema and journal set up, a writer killed between records and
// a transaction never committed leave a readable file with whole records;
// several threads and a second process write at once while a reader
// exports, each record exactly once; a file that cannot be written spools
// and the spool goes in once; a version-1 file is brought up to date.
// Each case runs twice: with the SQLite file alone, and with the line's
// PostgreSQL server, where the records go to the local file first and are
// read back from the server once forwarded.
#include "pgtest.h"
#include "station/tracelog.h"
#include "toolrun.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <set>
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
    r.value = QStringLiteral("E134");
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
    QCOMPARE(a.value, b.value);
}

QVector<TraceRecord> readAll()
{
    QVector<TraceRecord> records;
    QString error;
    qint64 forwarded = 0;
    if (!TraceLog::sync(forwarded, error))
        qWarning() << "not forwarded:" << error;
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

// Child mode: two threads write count records each, tagged, then exit.
int runBurst(const QString &path, const QString &tag, int count)
{
    qputenv("KELVO_TRACE_DB", path.toLocal8Bit());
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            for (int n = 0; n < count; ++n) {
                TraceRecord r = sample(n);
                r.programmerSerial = QStringLiteral("%1-%2-%3").arg(tag).arg(t).arg(n);
                const TraceWrite w = TraceLog::write(r);
                if (w.where != TraceWrite::Where::Database) {
                    ++failed;
                    std::fprintf(stderr, "%s: %s %s\n", qPrintable(r.programmerSerial),
                                 qPrintable(TraceWrite::name(w.where)),
                                 qPrintable(w.noticeOnce));
                }
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    return failed.load() == 0 ? 0 : 1;
}

// Child mode: hands count records to the writer and leaves main at once;
// the writer must still write them all.
int runSubmitAndExit(const QString &path, int count)
{
    qputenv("KELVO_TRACE_DB", path.toLocal8Bit());
    QObject context;
    for (int n = 0; n < count; ++n)
        TraceLog::submit(sample(n), &context, [](const TraceWrite &) {});
    return 0;
}

QString spoolOf(const QString &db)
{
    return db + ".spool";
}

// A database with its journal files and spool, gone.
void removeDatabase(const QString &db)
{
    if (QFileInfo(db).isDir())
        QDir(db).removeRecursively();
    for (const char *suffix : {"", "-wal", "-shm", ".spool", ".spool.rejected"})
        QFile::remove(db + suffix);
}

} // namespace

class TestTraceLog : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString db;    // the local SQLite file
    QString store; // KELVO_TRACE_DB: the file, or the server's URL

    // A store of its own for name, empty.
    void useStore(const QString &name)
    {
        QFETCH_GLOBAL(bool, server);
        if (server) {
            QString error;
            store = PgTest::freshDatabase(name, error);
            QVERIFY2(!store.isEmpty(), qPrintable(error));
            // The local file every record goes to first.
            qputenv("XDG_DATA_HOME", dir.filePath(QUrl(store).path().mid(1)).toLocal8Bit());
            qputenv("KELVO_TRACE_DB", store.toLocal8Bit());
            db = TraceLog::databasePath();
            QVERIFY(QDir().mkpath(QFileInfo(db).path()));
        } else {
            db = dir.filePath(name + ".sqlite");
            store = db;
        }
        removeDatabase(db);
        qputenv("KELVO_TRACE_DB", store.toLocal8Bit());
    }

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
    QVariant pragmaOf(const QString &file, const char *name)
    {
        const QString keep = db;
        db = file;
        const QVariant value = pragma(name);
        db = keep;
        return value;
    }

    // Runs statements on a connection of the test's own.
    bool sql(const QString &file, const QStringList &statements)
    {
        bool ok = true;
        {
            QSqlDatabase c = QSqlDatabase::addDatabase("QSQLITE", "raw");
            c.setDatabaseName(file);
            ok = c.open();
            QSqlQuery q(c);
            for (const QString &statement : statements)
                ok = ok && q.exec(statement);
        }
        QSqlDatabase::removeDatabase("raw");
        return ok;
    }

    QStringList serials()
    {
        QStringList all;
        for (const TraceRecord &r : readAll())
            all << r.programmerSerial;
        return all;
    }

    // The local records on the server, where the reading commands look.
    void forwardAll()
    {
        qint64 forwarded = 0;
        QString error;
        QVERIFY2(TraceLog::sync(forwarded, error), qPrintable(error));
    }

    void initTestCase_data()
    {
        QTest::addColumn<bool>("server");
        QTest::newRow("sqlite") << false;
        QTest::newRow("postgresql") << true;
    }

    void init()
    {
        TraceLog::setSettingsFile(dir.filePath("updata.inf"));
        useStore(QString("trace-%1").arg(QTest::currentTestFunction()));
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
        QVERIFY(!QUuid::fromString(records.at(0).uid).isNull());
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
    // A server's URL, from either, leaves the records' first stop at the
    // default file.
    void location()
    {
        QFETCH_GLOBAL(bool, server);
        if (server) {
            const QString local = TraceLog::databasePath();
            QCOMPARE(local, db);
            QCOMPARE(QFileInfo(local).dir().dirName(), QString("KelvoProgrammer"));
            QCOMPARE(TraceLog::serverUrl(), store);
            QCOMPARE(TraceLog::seriesLocation(), store);
            QSettings(TraceLog::settingsFile(), QSettings::IniFormat)
                .setValue("/trace/database", dir.filePath("set.sqlite"));
            QCOMPARE(TraceLog::serverUrl(), store);
            qunsetenv("KELVO_TRACE_DB");
            QVERIFY(TraceLog::serverUrl().isEmpty());
            QCOMPARE(TraceLog::databasePath(), dir.filePath("set.sqlite"));
            QSettings(TraceLog::settingsFile(), QSettings::IniFormat)
                .setValue("/trace/database", store);
            QCOMPARE(TraceLog::serverUrl(), store);
            QCOMPARE(TraceLog::databasePath(), local);
            QFile::remove(TraceLog::settingsFile());
            return;
        }
        QSettings(TraceLog::settingsFile(), QSettings::IniFormat)
            .setValue("/trace/database", dir.filePath("set.sqlite"));
        QCOMPARE(TraceLog::databasePath(), db);
        qunsetenv("KELVO_TRACE_DB");
        QCOMPARE(TraceLog::databasePath(), dir.filePath("set.sqlite"));
        QFile::remove(TraceLog::settingsFile());
        const QString real = TraceLog::databasePath();
        QVERIFY(real.endsWith("/KelvoProgrammer/trace.sqlite"));
        // The demo programs keep a file of their own beside it.
        TraceLog::useDemoDatabase();
        QCOMPARE(TraceLog::databasePath(), QFileInfo(real).path() + "/trace-demo.sqlite");
        QCOMPARE(TraceLog::spoolPath(), TraceLog::databasePath() + ".spool");
    }

    void since()
    {
        for (int n = 0; n < 5; ++n)
            QVERIFY(TraceLog::append(sample(n * 60)));
        forwardAll();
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
        forwardAll();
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

    // Chips programmed that ran, of this station, today.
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
        other.operation = "checksum"; // a read-back, no chip
        QVERIFY(TraceLog::append(other));
        other.operation = "iap"; // a chip programmed through its bootloader
        QVERIFY(TraceLog::append(other));
        other.operation = "program";
        other.timeUtc = QDateTime(QDate::currentDate().addDays(-1), QTime(12, 0));
        QVERIFY(TraceLog::append(other));
        const TraceCounts counts = TraceLog::todayCounts();
        QCOMPARE(counts.good, 3);
        QCOMPARE(counts.failed, 1);
    }

    // The handed-over form: the callback runs in the context's thread once
    // the record is in, and not at all when the context is gone by then.
    void submitted()
    {
        QObject context;
        QThread *called = nullptr;
        QStringList readBack;
        TraceWrite written;
        TraceLog::submit(sample(1), &context, [&](const TraceWrite &w) {
            called = QThread::currentThread();
            written = w;
            readBack = serials();
        });
        auto *gone = new QObject;
        bool goneCalled = false;
        TraceLog::submit(sample(2), gone, [&](const TraceWrite &) { goneCalled = true; });
        delete gone;
        QTRY_VERIFY(called);
        QCOMPARE(called, QThread::currentThread());
        QCOMPARE(int(written.where), int(TraceWrite::Where::Database));
        QVERIFY(readBack.contains("SN1"));
        QTRY_COMPARE(readAll().size(), 2);
        QCoreApplication::processEvents();
        QVERIFY(!goneCalled);
    }

    // Three threads here and two in another process write the same file
    // while a reader exports it: every record is in exactly once. Twenty
    // rounds, so a fault that lost a record in one run of four could not
    // pass.
    void concurrentWriters()
    {
        constexpr int Rounds = 20;
        constexpr int PerThread = 10;
        for (int round = 0; round < Rounds; ++round) {
            // A file of its own each round: one removed while another
            // process has it open is not a case to test here.
            useStore(QString("concurrent-%1").arg(round));
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                        {"--burst", store, "child", QString::number(PerThread)});
            QVERIFY(child.waitForStarted());
            std::atomic<bool> writing{true};
            std::atomic<int> readFailures{0};
            std::thread reader([&] {
                while (writing) {
                    QVector<TraceRecord> records;
                    QString error;
                    if (!TraceLog::read(QDateTime(), records, error)) {
                        qWarning() << error;
                        ++readFailures;
                    }
                }
            });
            std::vector<std::thread> threads;
            std::atomic<int> notWritten{0};
            for (int t = 0; t < 3; ++t)
                threads.emplace_back([&, t] {
                    for (int n = 0; n < PerThread; ++n) {
                        TraceRecord r = sample(n);
                        r.programmerSerial = QString("here-%1-%2").arg(t).arg(n);
                        if (TraceLog::write(r).where != TraceWrite::Where::Database)
                            ++notWritten;
                    }
                });
            for (std::thread &thread : threads)
                thread.join();
            QVERIFY(child.waitForFinished(60000));
            writing = false;
            reader.join();
            QVERIFY2(child.exitCode() == 0, child.readAllStandardError().constData());
            QCOMPARE(notWritten.load(), 0);
            QCOMPARE(readFailures.load(), 0);
            QStringList expected;
            for (int n = 0; n < PerThread; ++n) {
                for (int t = 0; t < 3; ++t)
                    expected << QString("here-%1-%2").arg(t).arg(n);
                for (int t = 0; t < 2; ++t)
                    expected << QString("child-%1-%2").arg(t).arg(n);
            }
            QStringList got = serials();
            got.sort();
            expected.sort();
            QCOMPARE(got, expected);
            QVERIFY(TraceLog::spooled().isEmpty());
        }
    }

    // A program that hands records over and returns from main at once:
    // they are all written before the process ends.
    void writtenBeforeExit()
    {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {"--submit-and-exit", store, "50"});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(readAll().size(), 50);
    }

    // Killed between (or inside) records: every committed record is whole
    // and the file passes its own check.
    void writerKilled()
    {
        QProcess writer;
        writer.start(QCoreApplication::applicationFilePath(), {"--writer", store});
        QVERIFY(writer.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(readAll().size() >= 30, 20000);
        writer.kill(); // SIGKILL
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

    // The database cannot be written: the record waits in the spool (or,
    // when even that cannot be written, is lost), the operator is told
    // once a process, the counts say so, and once the fault is gone the
    // next record takes the spooled one into the database, exactly once.
    void unwritable_data()
    {
        QTest::addColumn<QString>("why");
        QTest::addColumn<int>("where");
        const int spool = int(TraceWrite::Where::Spool);
        QTest::newRow("a folder in its place") << "folder" << spool;
        QTest::newRow("not a database") << "garbage" << spool;
        QTest::newRow("newer schema") << "schema" << spool;
        QTest::newRow("its folder is a file") << "under-file" << int(TraceWrite::Where::Lost);
    }
    void unwritable()
    {
        QFETCH(QString, why);
        QFETCH(int, where);
        QSettings(TraceLog::settingsFile(), QSettings::IniFormat).setValue("/trace/station", "C2");
        const TraceCounts before = TraceLog::todayCounts();
        if (why == "folder") {
            QVERIFY(QDir().mkpath(db));
        } else if (why == "garbage") {
            QFile file(db);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(4096, 'x'));
        } else if (why == "schema") {
            QVERIFY(
                sql(db, {"CREATE TABLE records (id INTEGER PRIMARY KEY)",
                         QString("PRAGMA user_version = %1").arg(TraceLog::SchemaVersion + 1)}));
        } else {
            QFile file(dir.filePath("plain"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            db = dir.filePath("plain/trace.sqlite");
            qputenv("KELVO_TRACE_DB", db.toLocal8Bit());
        }
        TraceRecord first = sample(1);
        first.station = "C2";
        first.timeUtc = QDateTime::currentDateTimeUtc();
        const TraceWrite written = TraceLog::write(first);
        QCOMPARE(int(written.where), where);
        static bool toldBefore = false;
        QCOMPARE(written.noticeOnce.isEmpty(), toldBefore);
        if (!toldBefore)
            QVERIFY(written.noticeOnce.contains("烧录不受影响"));
        toldBefore = true;

        // Counted all the same, and the count says where it is.
        const TraceCounts counts = TraceLog::todayCounts();
        QCOMPARE(counts.good, before.good + 1);
        const bool spooled = where == int(TraceWrite::Where::Spool);
        QCOMPARE(counts.spooled, spooled ? 1 : 0);
        QCOMPARE(counts.lost, before.lost + (spooled ? 0 : 1));
        QVERIFY(todayCountText(counts).contains(spooled ? "暂存" : "丢失"));
        if (!spooled)
            return;

        QString notice;
        QVERIFY(!TraceLog::append(sample(2), &notice));
        QVERIFY(notice.isEmpty());
        QCOMPARE(TraceLog::spooled().size(), 2);
        if (why == "schema") {
            // Left alone, and not read (nor forwarded) as if it were ours.
            QCOMPARE(pragma("user_version").toInt(), TraceLog::SchemaVersion + 1);
            QVector<TraceRecord> records;
            QString error;
            qint64 forwarded = 0;
            QVERIFY(!TraceLog::read(QDateTime(), records, error) ||
                    !TraceLog::sync(forwarded, error));
            QVERIFY(error.contains("newer"));
            return;
        }
        if (why == "folder")
            QVERIFY(QDir(db).removeRecursively());
        else
            QVERIFY(QFile::remove(db));
        QCOMPARE(int(TraceLog::write(sample(3)).where), int(TraceWrite::Where::Database));
        // Each once; records come back in time order, and the first is
        // stamped now to count as today's.
        QStringList kept = serials();
        kept.sort();
        QCOMPARE(kept, QStringList({"SN1", "SN2", "SN3"}));
        QVERIFY(TraceLog::spooled().isEmpty());
        QCOMPARE(TraceLog::todayCounts().spooled, 0);
        QCOMPARE(int(TraceLog::write(sample(4)).where), int(TraceWrite::Where::Database));
        QCOMPARE(readAll().size(), 4);
    }

    // A spool replayed once already (the process died before cutting it)
    // and ending in a line a crash cut short: the whole records go in once,
    // the torn line is set aside with a diagnostic.
    void spoolReplayedOnce()
    {
        QVERIFY(TraceLog::append(sample(0)));
        const TraceRecord inAlready = readAll().first();
        TraceRecord waiting = sample(1);
        waiting.uid = "0b7c2f4e-spooled";
        QByteArray lines;
        for (const TraceRecord &r : {inAlready, waiting}) {
            QJsonObject o{{"time_utc", r.timeUtc.toString(Qt::ISODateWithMs)},
                          {"station", r.station},
                          {"programmer_serial", r.programmerSerial},
                          {"operation", r.operation},
                          {"outcome", "done"},
                          {"result", "done"},
                          {"duration_ms", double(r.durationMs)},
                          {"uid", r.uid}};
            lines += QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
        }
        lines += "{\"time_utc\":\"2026-12-18T08:3";
        QFile spool(spoolOf(db));
        QVERIFY(spool.open(QIODevice::WriteOnly));
        spool.write(lines);
        spool.close();
        QCOMPARE(TraceLog::spooled().size(), 2);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("line 3 cut short"));
        QVERIFY(TraceLog::append(sample(2)));
        QCOMPARE(serials(), QStringList({"SN0", "SN1", "SN2"}));
        QCOMPARE(readAll().at(1).durationMs, waiting.durationMs);
        QCOMPARE(QFileInfo(spoolOf(db)).size(), 0);
        QFile rejected(spoolOf(db) + ".rejected");
        QVERIFY(rejected.open(QIODevice::ReadOnly));
        QVERIFY(rejected.readAll().startsWith("{\"time_utc\":\"2026-12-18T08:3"));
    }

    // Another process holds the write lock past the time-out: the record
    // waits in the spool instead of failing, and goes in with the next.
    void lockedBeyondTimeOut()
    {
        QVERIFY(TraceLog::append(sample(0)));
        {
            QSqlDatabase c = QSqlDatabase::addDatabase("QSQLITE", "holder");
            c.setDatabaseName(db);
            QVERIFY(c.open());
            QSqlQuery q(c);
            QVERIFY(q.exec("BEGIN IMMEDIATE"));
            QCOMPARE(int(TraceLog::write(sample(1)).where), int(TraceWrite::Where::Spool));
            QVERIFY(q.exec("ROLLBACK"));
        }
        QSqlDatabase::removeDatabase("holder");
        QVERIFY(TraceLog::append(sample(2)));
        QCOMPARE(serials(), QStringList({"SN0", "SN1", "SN2"}));
    }

    // A file of the first version takes the new columns in place: its
    // records stay, each gets a uid of its own, and it is read meanwhile.
    void migratesVersion1()
    {
        QVERIFY(sql(db, {"CREATE TABLE records (id INTEGER PRIMARY KEY, time_utc TEXT NOT NULL,"
                         " station TEXT NOT NULL, programmer_path TEXT NOT NULL,"
                         " programmer_serial TEXT NOT NULL, programmer_firmware TEXT NOT NULL,"
                         " operation TEXT NOT NULL, model TEXT NOT NULL,"
                         " image_name TEXT NOT NULL, image_size INTEGER NOT NULL,"
                         " image_crc TEXT NOT NULL, burn_count TEXT NOT NULL,"
                         " rolling_code TEXT NOT NULL, sn_written TEXT NOT NULL,"
                         " outcome TEXT NOT NULL CHECK (outcome IN ('done', 'failed', "
                         "'refused')), result TEXT NOT NULL, duration_ms INTEGER NOT NULL)",
                         "CREATE INDEX records_time ON records (time_utc)",
                         "INSERT INTO records VALUES (NULL, '2026-12-01T08:00:00.000Z', 'A', "
                         "'/dev/hidraw0', 'OLD1', '215', 'program', 'KM2A41275', 'a.bin', 16, "
                         "'1A2B', '', '', '', 'done', 'done', 900)",
                         "INSERT INTO records VALUES (NULL, '2026-12-01T08:01:00.000Z', 'A', "
                         "'/dev/hidraw0', 'OLD2', '215', 'erase', 'KM2A41275', '', 0, '', '', "
                         "'', '', 'failed', '下载器无应答！', 3000)",
                         "PRAGMA user_version = 1"}));
        QCOMPARE(serials(), QStringList({"OLD1", "OLD2"}));
        QVERIFY(TraceLog::append(sample(0)));
        QCOMPARE(pragma("user_version").toInt(), TraceLog::SchemaVersion);
        const QVector<TraceRecord> records = readAll();
        QCOMPARE(records.size(), 3);
        QCOMPARE(records.at(1).result, QString("下载器无应答！"));
        QCOMPARE(records.at(1).durationMs, 3000);
        QVERIFY(records.at(0).value.isEmpty());
        const std::set<QString> uids{records.at(0).uid, records.at(1).uid, records.at(2).uid};
        QCOMPARE(int(uids.size()), 3);
        QVERIFY(!uids.count(QString()));
        // The uid is what keeps a record from going in twice.
        QVERIFY(!sql(db, {QString("INSERT INTO records (time_utc, station, programmer_path, "
                                  "programmer_serial, programmer_firmware, operation, model, "
                                  "image_name, image_size, image_crc, burn_count, rolling_code, "
                                  "sn_written, outcome, result, duration_ms, uid) SELECT "
                                  "time_utc, station, programmer_path, programmer_serial, "
                                  "programmer_firmware, operation, model, image_name, "
                                  "image_size, image_crc, burn_count, rolling_code, sn_written, "
                                  "outcome, result, duration_ms, uid FROM records WHERE id = 1")}));
    }

    // kelvo-tool-demo programming four paced programmers at once, killed:
    // once in the middle of the transfers (no chip can have finished: each
    // takes over a second at one report per millisecond), once right after
    // the first record. The file passes its own check, no record stands
    // for a chip that was not finished, every record is whole, and the
    // next run writes on with no gap.
    void killedDuringGang()
    {
        QTemporaryDir work;
        QFile image(work.filePath("image.bin"));
        QVERIFY(image.open(QIODevice::WriteOnly));
        for (int i = 0; i < 63472; ++i)
            image.putChar(char(i * 31 + 7));
        image.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KELVO_TRACE_DB", store);
        env.insert("KELVO_EMULATED_VIREOS", "4");
        env.insert("KELVO_EMULATED_VIREO_PACING", "1");
        const QStringList arguments{"vireo",   "program",   image.fileName(),
                                    "--model", "KM2A4X659", "--all"};
        auto gang = [&](QProcess &tool) {
            tool.setProcessEnvironment(env);
            tool.setWorkingDirectory(work.path());
            tool.start(QStringLiteral(KELVO_TOOL_PATH), arguments);
            return tool.waitForStarted();
        };

        {
            QProcess tool;
            QVERIFY(gang(tool));
            QTest::qWait(200);
            tool.kill(); // SIGKILL
            QVERIFY(tool.waitForFinished());
            QCOMPARE(readAll().size(), 0);
        }
        {
            QProcess tool;
            QVERIFY(gang(tool));
            QTRY_VERIFY_WITH_TIMEOUT(!readAll().isEmpty() || tool.state() == QProcess::NotRunning,
                                     30000);
            tool.kill();
            tool.waitForFinished();
        }
        QCOMPARE(pragma("integrity_check").toString(), QString("ok"));
        const QVector<TraceRecord> killed = readAll();
        QVERIFY(!killed.isEmpty());
        QVERIFY(killed.size() <= 4);
        std::set<QString> programmers;
        for (const TraceRecord &r : killed) {
            QVERIFY(r.ok);
            QCOMPARE(r.result, QString("done"));
            QCOMPARE(r.operation, QString("program"));
            QCOMPARE(r.imageSize, 63472);
            QVERIFY(!r.uid.isEmpty());
            QVERIFY(programmers.insert(r.programmerPath).second);
        }

        QProcess tool;
        QVERIFY(gang(tool));
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), 0);
        QCOMPARE(readAll().size(), killed.size() + 4);
        const ToolRun check = runTool(work.path(), {"log", "check"}, {"KELVO_TRACE_DB=" + store});
        QCOMPARE(check.exitCode, 0);
        QVERIFY(check.out.contains("integrity: ok"));
        QVERIFY(check.out.contains("missing ids: none"));
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--writer")
        return runWriter(QString::fromLocal8Bit(argv[2]));
    if (argc == 5 && QByteArray(argv[1]) == "--burst")
        return runBurst(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                        QByteArray(argv[4]).toInt());
    if (argc == 4 && QByteArray(argv[1]) == "--submit-and-exit")
        return runSubmitAndExit(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    TestTraceLog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tracelog.moc"
