// The hash chain's one-off and recurring costs on a big record file: a
// version-2 file of N records chained by its migration (the first record
// written), then kelvo-tool log check's walk over it, with the process's
// peak memory after each.
//
// bench_tracechain [N] [FOLDER]: N records (default 300000); the file goes
// to FOLDER (default: a temporary folder).
#include "station/tracelog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

namespace {

// Builds an old-format database with plain SQL, then times TraceLog as it appends one record to it
// and checks the result. The steps must keep this order: KELVO_TRACE_DB is set before TraceLog is
// first used, and the append comes before the check because it brings the file to the chained
// form. Peak memory is a high-water mark of the whole process that never falls, so each figure
// includes what earlier steps reached.
long peakKb()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A file as a station of the previous version left it.
bool makeVersion2(const QString &path, int records)
{
    bool ok = true;
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("v2"));
        c.setDatabaseName(path);
        ok = c.open();
        QSqlQuery q(c);
        // Run in order, with the version number set last, once the rows are in. The INSERT names
        // no columns, so its SELECT must follow the table's order; the NULL id lets SQLite number
        // the rows. Row i is i seconds after midnight, so 300000 records end at
        // 2026-12-04T11:20:00.000Z. The random uid keeps the unique index satisfied. arg()
        // replaces only %1 and leaves the strftime codes alone.
        const QStringList statements = {
            QStringLiteral(
                "CREATE TABLE records (id INTEGER PRIMARY KEY, time_utc TEXT NOT NULL, station "
                "TEXT NOT NULL, programmer_path TEXT NOT NULL, programmer_serial TEXT NOT NULL, "
                "programmer_firmware TEXT NOT NULL, operation TEXT NOT NULL, model TEXT NOT "
                "NULL, image_name TEXT NOT NULL, image_size INTEGER NOT NULL, image_crc TEXT NOT "
                "NULL, burn_count TEXT NOT NULL, rolling_code TEXT NOT NULL, sn_written TEXT NOT "
                "NULL, outcome TEXT NOT NULL, result TEXT NOT NULL, duration_ms INTEGER NOT NULL, "
                "value TEXT NOT NULL DEFAULT '', uid TEXT NOT NULL DEFAULT '')"),
            QStringLiteral("CREATE INDEX records_time ON records (time_utc)"),
            QStringLiteral("CREATE UNIQUE INDEX records_uid ON records (uid)"),
            QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                "INSERT INTO records SELECT NULL, strftime('%Y-%m-%dT%H:%M:%fZ', "
                "'2026-12-01', '+' || i || ' seconds'), 'line-3', '/dev/hidraw' || (i % 16), "
                "'SN' || i, '215', 'program', 'KM2A4X659', 'app.bin', 63472, '1A2B', '1000', "
                "'12345678,1', '', 'done', 'done', 1250, 'E134', lower(hex(randomblob(16))) "
                "FROM n")
                .arg(records),
            QStringLiteral("PRAGMA user_version = 2"),
        };
        // Once ok is false, from the open or from a statement, the remaining statements are
        // skipped.
        for (const QString &statement : statements)
            if (ok && !q.exec(statement)) {
                std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
                ok = false;
            }
    }
    // Done after the block has destroyed the connection and its query, so the file is closed
    // before TraceLog opens it.
    QSqlDatabase::removeDatabase(QStringLiteral("v2"));
    return ok;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const int records = arguments.size() > 1 ? arguments.at(1).toInt() : 300000;
    QTemporaryDir temporary(arguments.size() > 2 ? arguments.at(2) + QStringLiteral("/c-XXXXXX")
                                                 : QString());
    const QString db = temporary.filePath(QStringLiteral("trace.sqlite"));
    qputenv("KELVO_TRACE_DB", db.toLocal8Bit());
    // The recursion in makeVersion2() yields row 1 whatever the limit, so zero and negative
    // counts, and text read as 0, are turned away first.
    if (records <= 0 || !makeVersion2(db, records))
        return 1;
    const long before = peakKb();

    QElapsedTimer clock;
    clock.start();
    // The fields not set here keep their defaults; one record is enough to set off the migration.
    TraceRecord r;
    r.operation = QStringLiteral("program");
    r.ok = true;
    r.result = QStringLiteral("done");
    if (!TraceLog::append(r)) {
        std::fprintf(stderr, "the migration failed\n");
        return 1;
    }
    // Includes opening the file and writing the new record, besides the migration itself.
    const qint64 migrateMs = clock.elapsed();
    const long afterMigration = peakKb();

    clock.restart();
    TraceCheck check;
    QString error;
    // Fails both when the check could not be carried out and when it ran but its result is not ok.
    if (!TraceLog::check(check, error) || !check.ok()) {
        std::fprintf(stderr, "check failed: %s\n", qPrintable(error));
        return 1;
    }
    const qint64 checkMs = clock.elapsed();

    std::printf("hash chain, %d records, database in %s\n", records, qPrintable(temporary.path()));
    // Milliseconds times 1000 over the record count: 1500 ms for 300000 records is 5.0 us each.
    std::printf("  migration to the chain: %lld ms (%.1f us a record), peak memory %ld kB "
                "(%ld kB before)\n",
                migrateMs, migrateMs * 1000.0 / records, afterMigration, before);
    std::printf("  log check, chain walked: %lld ms (%.1f us a record), peak memory %ld kB\n",
                checkMs, checkMs * 1000.0 / records, peakKb());
    return 0;
}
