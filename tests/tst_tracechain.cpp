// The hash chain over the records in their SQLite file: a record's hash is
// the documented form, worked out here by hand; each way of tampering with
// a copy of the file is named by kelvo-tool log check at the right record;
// a file written by several processes at once keeps one whole chain; files
// of versions 1 and 2 join the chain when they are migrated.
#include "station/tracechain.h"
#include "station/tracelog.h"
#include "toolrun.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <thread>
#include <vector>

namespace {

TraceRecord sample(int n)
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
    r.code = QStringLiteral("00001000");
    r.ok = n % 3 != 1;
    r.result = r.ok ? QStringLiteral("done") : QStringLiteral("下载握手失败！");
    r.durationMs = 1500 + n;
    return r;
}

// Runs statements on a connection of the test's own, as someone with the
// file in hand would.
bool sql(const QString &file, const QStringList &statements)
{
    bool ok = true;
    {
        QSqlDatabase c = QSqlDatabase::addDatabase("QSQLITE", "raw");
        c.setDatabaseName(file);
        ok = c.open();
        QSqlQuery q(c);
        for (const QString &statement : statements)
            if (ok && !q.exec(statement)) {
                qWarning() << statement << q.lastError().text();
                ok = false;
            }
    }
    QSqlDatabase::removeDatabase("raw");
    return ok;
}

// Each row of a query, its columns joined by '|'.
QStringList rows(const QString &file, const QString &statement)
{
    QStringList all;
    {
        QSqlDatabase c = QSqlDatabase::addDatabase("QSQLITE", "rows");
        c.setDatabaseName(file);
        c.open();
        QSqlQuery q(c);
        if (!q.exec(statement))
            qWarning() << statement << q.lastError().text();
        while (q.next()) {
            QStringList values;
            for (int i = 0; i < q.record().count(); ++i)
                values << q.value(i).toString();
            all << values.join('|');
        }
    }
    QSqlDatabase::removeDatabase("rows");
    return all;
}

// A forger who knows the form: the record's hash worked out again over
// what it now holds.
bool rehash(const QString &file, int id)
{
    const QStringList found =
        rows(file, QString("SELECT prev_hash FROM records WHERE id = %1").arg(id));
    if (found.size() != 1)
        return false;
    QVariantList content;
    {
        QSqlDatabase c = QSqlDatabase::addDatabase("QSQLITE", "rehash");
        c.setDatabaseName(file);
        c.open();
        QSqlQuery q(c);
        q.exec(QString("SELECT %1 FROM records WHERE id = %2").arg(TraceChain::columns()).arg(id));
        if (q.next())
            for (int i = 0; i < TraceChain::columnCount(); ++i)
                content << q.value(i);
    }
    QSqlDatabase::removeDatabase("rehash");
    return sql(file, {QString("UPDATE records SET hash = '%1' WHERE id = %2")
                          .arg(TraceChain::hash(found.first(), content))
                          .arg(id)});
}

// The statements a file of version 1, and then 2, was made with.
const QStringList Version1 = {
    "CREATE TABLE records (id INTEGER PRIMARY KEY, time_utc TEXT NOT NULL,"
    " station TEXT NOT NULL, programmer_path TEXT NOT NULL,"
    " programmer_serial TEXT NOT NULL, programmer_firmware TEXT NOT NULL,"
    " operation TEXT NOT NULL, model TEXT NOT NULL, image_name TEXT NOT NULL,"
    " image_size INTEGER NOT NULL, image_crc TEXT NOT NULL, burn_count TEXT NOT NULL,"
    " rolling_code TEXT NOT NULL, sn_written TEXT NOT NULL,"
    " outcome TEXT NOT NULL CHECK (outcome IN ('done', 'failed', 'refused')),"
    " result TEXT NOT NULL, duration_ms INTEGER NOT NULL)",
    "CREATE INDEX records_time ON records (time_utc)",
    "PRAGMA user_version = 1",
};
const QStringList Version2 = {
    "ALTER TABLE records ADD COLUMN value TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE records ADD COLUMN uid TEXT NOT NULL DEFAULT ''",
    "UPDATE records SET uid = lower(hex(randomblob(16))) WHERE uid = ''",
    "CREATE UNIQUE INDEX records_uid ON records (uid)",
    "PRAGMA user_version = 2",
};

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
                if (TraceLog::write(r).where != TraceWrite::Where::Database)
                    ++failed;
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    return failed.load() == 0 ? 0 : 1;
}

} // namespace

class TestTraceChain : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString db;

    ToolRun check() { return runTool(dir.path(), {"log", "check"}, {"KELVO_TRACE_DB=" + db}); }

    // "chain: broken at record 5 (<its time>, uid <its uid>): what", with
    // the record as it now is.
    QString brokenAt(int id, const QString &what)
    {
        const QStringList found =
            rows(db, QString("SELECT time_utc, uid FROM records WHERE id = %1").arg(id));
        if (found.size() != 1)
            return QString("no record %1").arg(id);
        return QString("chain: broken at record %1 (%2, uid %3): %4\n")
            .arg(id)
            .arg(found.first().section('|', 0, 0), found.first().section('|', 1), what);
    }

private slots:
    void init()
    {
        db = dir.filePath(QString("trace-%1-%2.sqlite")
                              .arg(QTest::currentTestFunction())
                              .arg(QTest::currentDataTag() ? QTest::currentDataTag() : "")
                              .replace(' ', '-'));
        qputenv("KELVO_TRACE_DB", db.toLocal8Bit());
        TraceLog::setSettingsFile(dir.filePath("updata.inf"));
    }

    // The hash is the documented form: these values were worked out from
    // it with a separate SHA-256 over the netstrings, so a change to the
    // form (which would break every chain already written) shows here.
    void documentedForm()
    {
        TraceRecord first = sample(0);
        first.ok = false;
        first.result = QStringLiteral("下载握手失败！");
        first.durationMs = 1500;
        first.uid = QStringLiteral("0123456789abcdef0123456789abcdef");
        TraceRecord second = first;
        second.programmerSerial = QStringLiteral("SN1");
        second.ok = true;
        second.result = QStringLiteral("done");
        second.uid = QStringLiteral("fedcba9876543210fedcba9876543210");
        QVERIFY(TraceLog::append(first));
        QVERIFY(TraceLog::append(second));
        const QString h1 = "9761474679a28c56b84ac6692bee1dfc7311b2dc2d9f875eea4cdb08b8b6d354";
        const QString h2 = "3866810a863c91b0eb92b0c43a2f147fe62a025e64b6a091f321c17ee8894ad7";
        QCOMPARE(rows(db, "SELECT prev_hash, hash FROM records ORDER BY id"),
                 QStringList({"|" + h1, h1 + "|" + h2}));
        const ToolRun run = check();
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains("\nchain: ok\n"), qPrintable(run.out));
    }

    // Eight records, then the file tampered with as a member of the group
    // could: each named at the right record, exit 1.
    void tampering_data()
    {
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<int>("rehashed"); // a record whose hash the forger recomputes
        QTest::addColumn<int>("named");    // 0: no record left to name
        QTest::addColumn<QString>("what"); // empty: the chain holds

        const QString changed = "its content was changed after it was written";
        const QString removed = "the record before it was removed";
        const QString rehashed = "the next record does not follow it: it was changed and its "
                                 "hash recomputed, or the record after it was removed";
        const QString noHash = "it has no hash: not written by this program";
        // Records 5 and on move up one: room for a record 5 of the forger's.
        const QStringList room = {"UPDATE records SET id = id + 100 WHERE id >= 5",
                                  "UPDATE records SET id = id - 99 WHERE id >= 100"};
        const QString forged =
            "INSERT INTO records (id, time_utc, station, programmer_path, programmer_serial, "
            "programmer_firmware, operation, model, image_name, image_size, image_crc, "
            "burn_count, rolling_code, sn_written, outcome, result, duration_ms, value, uid, "
            "code, prev_hash, hash) SELECT %1, time_utc, station, programmer_path, 'FORGED', "
            "programmer_firmware, operation, model, image_name, image_size, image_crc, "
            "burn_count, rolling_code, sn_written, 'failed', 'forged', duration_ms, value, "
            "'forged-uid', code, hash, '' FROM records WHERE id = %2";

        QTest::newRow("result edited")
            << QStringList{"UPDATE records SET result = 'forged' WHERE id = 5"} << 0 << 5
            << changed;
        QTest::newRow("outcome changed")
            << QStringList{"UPDATE records SET outcome = 'failed', result = 'forged' WHERE id = 3"}
            << 0 << 3 << changed;
        QTest::newRow("number edited")
            << QStringList{"UPDATE records SET duration_ms = 1 WHERE id = 8"} << 0 << 8 << changed;
        QTest::newRow("hash cleared")
            << QStringList{"UPDATE records SET hash = '' WHERE id = 6"} << 0 << 6 << noHash;
        QTest::newRow("edited and rehashed")
            << QStringList{"UPDATE records SET result = 'forged' WHERE id = 5"} << 5 << 5
            << rehashed;
        QTest::newRow("deleted in the middle")
            << QStringList{"DELETE FROM records WHERE id = 4"} << 0 << 5 << removed;
        QTest::newRow("first deleted")
            << QStringList{"DELETE FROM records WHERE id = 1"} << 0 << 2 << removed;
        QTest::newRow("deleted, ids closed up")
            << QStringList{"DELETE FROM records WHERE id = 4",
                           "UPDATE records SET id = id - 1 WHERE id > 4"}
            << 0 << 3 << rehashed;
        QTest::newRow("inserted with a hash")
            << (room + QStringList{forged.arg(5).arg(4)}) << 5 << 5
            << "it was inserted after the records around it were written";
        QTest::newRow("inserted without a hash")
            << (room + QStringList{forged.arg(5).arg(4)}) << 0 << 5 << noHash;
        QTest::newRow("appended without a hash")
            << QStringList{forged.arg(9).arg(8)} << 0 << 9 << noHash;
        QTest::newRow("two swapped") << QStringList{"UPDATE records SET id = 100 WHERE id = 3",
                                                    "UPDATE records SET id = 3 WHERE id = 4",
                                                    "UPDATE records SET id = 4 WHERE id = 100"}
                                     << 0 << 3 << "it does not follow the record before it";
        // What the chain alone cannot see: the last record gone leaves a
        // chain that holds and no hole in the ids. Only a copy elsewhere
        // tells, here how far the records were forwarded.
        QTest::newRow("last deleted, not forwarded")
            << QStringList{"DELETE FROM records WHERE id = 8"} << 0 << 0 << "";
        QTest::newRow("last deleted after forwarding")
            << QStringList{"INSERT INTO forwarded VALUES ('postgresql://line@server/trace', 8)",
                           "DELETE FROM records WHERE id = 8"}
            << 0 << 7 << "the records after it were removed (forwarded up to record 8)";
        QTest::newRow("all deleted after forwarding")
            << QStringList{"INSERT INTO forwarded VALUES ('postgresql://line@server/trace', 8)",
                           "DELETE FROM records"}
            << 0 << 0 << "every record was removed (forwarded up to record 8)";
    }
    void tampering()
    {
        QFETCH(QStringList, statements);
        QFETCH(int, rehashed);
        QFETCH(int, named);
        QFETCH(QString, what);
        for (int n = 0; n < 8; ++n)
            QVERIFY(TraceLog::append(sample(n)));
        QCOMPARE(check().exitCode, 0);
        QVERIFY(sql(db, statements));
        if (rehashed)
            QVERIFY(rehash(db, rehashed));
        const ToolRun run = check();
        if (what.isEmpty()) {
            QCOMPARE(run.exitCode, 0);
            QVERIFY2(run.out.contains("\nchain: ok\n"), qPrintable(run.out));
            return;
        }
        QCOMPARE(run.exitCode, 1);
        const QString line = named ? brokenAt(named, what) : "chain: broken: " + what + "\n";
        QVERIFY2(run.out.contains(line), qPrintable(run.out + "\nexpected: " + line));
        QVERIFY(run.out.endsWith("result: fault\n"));
        QCOMPARE(run.out.count("\nchain"), 1);
    }

    // Two processes of two threads each and three threads here write one
    // file at once: each record takes its place in one chain.
    void concurrentWriters()
    {
        constexpr int PerThread = 40;
        std::vector<std::unique_ptr<QProcess>> children;
        for (const char *tag : {"a", "b"}) {
            children.push_back(std::make_unique<QProcess>());
            children.back()->start(QCoreApplication::applicationFilePath(),
                                   {"--burst", db, tag, QString::number(PerThread)});
            QVERIFY(children.back()->waitForStarted());
        }
        std::atomic<int> notWritten{0};
        std::vector<std::thread> threads;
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
        for (auto &child : children) {
            QVERIFY(child->waitForFinished(60000));
            QCOMPARE(child->exitCode(), 0);
        }
        QCOMPARE(notWritten.load(), 0);
        TraceCheck result;
        QString error;
        QVERIFY2(TraceLog::check(result, error), qPrintable(error));
        QCOMPARE(result.records, qint64(7 * PerThread));
        QVERIFY(result.chained);
        QVERIFY(result.breaks.isEmpty());
        QVERIFY(result.ok());
        // One chain, not two that happen to verify: every record but the
        // first is the successor of exactly one.
        QCOMPARE(rows(db, "SELECT COUNT(DISTINCT prev_hash), COUNT(DISTINCT hash) FROM records"),
                 QStringList{QString("%1|%1").arg(7 * PerThread)});
    }

    // A file of version 1 or 2 is chained where it stands when it is next
    // written: its records in id order, then the new one after them. Until
    // then check says it is not chained yet, and is not a fault.
    void migrates_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("count");
        QTest::newRow("version 1") << 1 << 3;
        QTest::newRow("version 2") << 2 << 3;
        // Read and chained in parts: across their edges.
        QTest::newRow("version 2, 2500 records") << 2 << 2500;
    }
    void migrates()
    {
        QFETCH(int, version);
        QFETCH(int, count);
        const QString insert =
            QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                    "INSERT INTO records (time_utc, station, programmer_path, programmer_serial, "
                    "programmer_firmware, operation, model, image_name, image_size, image_crc, "
                    "burn_count, rolling_code, sn_written, outcome, result, duration_ms) SELECT "
                    "'2026-12-01T08:00:00.000Z', 'A', '/dev/hidraw0', 'OLD' || i, '215', "
                    "'program', 'KM2A41275', 'a \"b\", c.bin', 16 * i, '1A2B', '', '', '', "
                    "CASE WHEN i % 2 THEN 'done' ELSE 'failed' END, CASE WHEN i % 2 THEN 'done' "
                    "ELSE '下载器无应答！' END, 900 + i FROM n")
                .arg(count);
        QVERIFY(
            sql(db, Version1 + QStringList{insert} + (version == 2 ? Version2 : QStringList())));

        ToolRun run = check();
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains("\nchain: none yet"), qPrintable(run.out));

        QVERIFY(TraceLog::append(sample(0)));
        QCOMPARE(rows(db, "PRAGMA user_version"), QStringList{"3"});
        QCOMPARE(rows(db, "SELECT COUNT(*) FROM records WHERE hash = ''"), QStringList{"0"});
        QCOMPARE(rows(db, "SELECT prev_hash FROM records WHERE id = 1"), QStringList{""});
        // Each record follows the one before it by id, the new one too.
        QCOMPARE(rows(db, "SELECT COUNT(*) FROM records r JOIN records p ON p.id = r.id - 1 "
                          "WHERE r.prev_hash = p.hash"),
                 QStringList{QString::number(count)});
        run = check();
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains("\nchain: ok\n"), qPrintable(run.out));

        // And the old records are as protected as the new.
        QVERIFY(sql(db, {"UPDATE records SET result = 'done' WHERE id = 2"}));
        run = check();
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.out.contains(brokenAt(2, "its content was changed after it was written")),
                 qPrintable(run.out));
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 5 && QByteArray(argv[1]) == "--burst")
        return runBurst(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                        QByteArray(argv[4]).toInt());
    TestTraceChain test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tracechain.moc"
