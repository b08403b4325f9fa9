#include "tracestore.h"

#include "tracechain.h"
#include "tracefile.h"

#include <QFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <iterator>
#include <sys/stat.h>

namespace TraceStore {

namespace {

std::atomic<quint64> connectionCounter{0};

// Each version is a list of steps run once, in order, in one transaction; a
// new file runs them all, so it ends the same as one migrated in place. A
// later version adds its list and never edits these.
const char *const SchemaV1[] = {
    "CREATE TABLE records ("
    " id INTEGER PRIMARY KEY,"
    " time_utc TEXT NOT NULL,"
    " station TEXT NOT NULL,"
    " programmer_path TEXT NOT NULL,"
    " programmer_serial TEXT NOT NULL,"
    " programmer_firmware TEXT NOT NULL,"
    " operation TEXT NOT NULL,"
    " model TEXT NOT NULL,"
    " image_name TEXT NOT NULL,"
    " image_size INTEGER NOT NULL,"
    " image_crc TEXT NOT NULL,"
    " burn_count TEXT NOT NULL,"
    " rolling_code TEXT NOT NULL,"
    " sn_written TEXT NOT NULL,"
    " outcome TEXT NOT NULL CHECK (outcome IN ('done', 'failed', 'refused')),"
    " result TEXT NOT NULL,"
    " duration_ms INTEGER NOT NULL)",
    "CREATE INDEX records_time ON records (time_utc)",
    "PRAGMA user_version = 1",
};

// The value read back, and a uid so that a spooled record written twice is
// kept once. Records of version 1 get a random one.
const char *const SchemaV2[] = {
    "ALTER TABLE records ADD COLUMN value TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE records ADD COLUMN uid TEXT NOT NULL DEFAULT ''",
    "UPDATE records SET uid = lower(hex(randomblob(16))) WHERE uid = ''",
    "CREATE UNIQUE INDEX records_uid ON records (uid)",
    "PRAGMA user_version = 2",
};

// For a line of stations: the code a chip received, the hash chain that
// makes an edited record show, where a forwarded record came from (the
// local store's id and its row there), the code series and their leases,
// and how far the local records have been forwarded to each server.
const char *const SchemaV3[] = {
    "ALTER TABLE records ADD COLUMN code TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE records ADD COLUMN prev_hash TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE records ADD COLUMN hash TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE records ADD COLUMN source TEXT NOT NULL DEFAULT ''",
    "ALTER TABLE records ADD COLUMN source_id INTEGER NOT NULL DEFAULT 0",
    "CREATE TABLE store_info ("
    " key TEXT PRIMARY KEY,"
    " value TEXT NOT NULL)",
    "INSERT INTO store_info (key, value) VALUES ('source', lower(hex(randomblob(16))))",
    "CREATE TABLE series ("
    " name TEXT PRIMARY KEY,"
    " kind TEXT NOT NULL CHECK (kind IN ('rolling', 'sn')),"
    " first_value TEXT NOT NULL,"
    " step TEXT NOT NULL,"
    " last_value TEXT NOT NULL,"
    " next_value TEXT NOT NULL,"
    " created_utc TEXT NOT NULL)",
    "CREATE TABLE leases ("
    " id INTEGER PRIMARY KEY,"
    " uid TEXT NOT NULL UNIQUE,"
    " series TEXT NOT NULL REFERENCES series (name),"
    " time_utc TEXT NOT NULL,"
    " station TEXT NOT NULL,"
    " programmer_serial TEXT NOT NULL,"
    " first_value TEXT NOT NULL,"
    " last_value TEXT NOT NULL,"
    " count INTEGER NOT NULL,"
    " purpose TEXT NOT NULL)",
    "CREATE INDEX leases_series ON leases (series, id)",
    "CREATE TABLE forwarded ("
    " server TEXT PRIMARY KEY,"
    " last_id INTEGER NOT NULL)",
    "PRAGMA user_version = 3",
};

struct Step
{
    const char *const *statements;
    int count;
    // What SQL cannot do, run after the statements in the same transaction.
    bool (*then)(Connection &) = nullptr;
};
const Step Steps[] = {{SchemaV1, int(std::size(SchemaV1))},
                      {SchemaV2, int(std::size(SchemaV2))},
                      {SchemaV3, int(std::size(SchemaV3)), &TraceChain::chainExisting}};
static_assert(std::size(Steps) == TraceLog::SchemaVersion, "one list of steps a version");

const char *const Columns =
    "time_utc, station, programmer_path, programmer_serial, programmer_firmware, operation, "
    "model, image_name, image_size, image_crc, burn_count, rolling_code, sn_written, outcome, "
    "result, duration_ms, value, uid, code";

QString sqlError(const QSqlError &error)
{
    const QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("unknown SQLite error") : text;
}

QString newerText(int version)
{
    return QStringLiteral("the database has schema %1, newer than this program's %2")
        .arg(version)
        .arg(TraceLog::SchemaVersion);
}

} // namespace

Connection::Connection(const QString &path, int busyMs, bool readOnly)
    : name(QStringLiteral("kelvo-trace-%1").arg(++connectionCounter)), file(path)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyMs);
    if (readOnly) {
        const TraceFile::Reading reading = TraceFile::reading(path, db.driver());
        db.setDatabaseName(reading.name);
        options += QStringLiteral(";QSQLITE_OPEN_READONLY") + reading.options;
    }
    db.setConnectOptions(options);
    if (!db.isValid())
        failure = QStringLiteral("the SQLite driver (QSQLITE) is not installed");
    else if (!db.open())
        fail(db.lastError());
}

Connection::~Connection()
{
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void Connection::fail(const QSqlError &error)
{
    failure = sqlError(error);
    // SQLITE_BUSY (5) and SQLITE_LOCKED (6), extended codes included.
    const int code = error.nativeErrorCode().toInt() & 0xff;
    busy = code == 5 || code == 6;
}

bool Connection::exec(const QString &statement)
{
    QSqlQuery query(db());
    if (query.exec(statement))
        return true;
    fail(query.lastError());
    return false;
}

QVariant Connection::value(const QString &statement)
{
    QSqlQuery query(db());
    if (query.exec(statement) && query.next())
        return query.value(0);
    fail(query.lastError());
    return QVariant();
}

bool schemaReadable(Connection &c, int &version)
{
    const QVariant value = c.value(QStringLiteral("PRAGMA user_version"));
    if (!value.isValid())
        return false;
    version = value.toInt();
    if (version > TraceLog::SchemaVersion) {
        c.failure = newerText(version);
        return false;
    }
    return true;
}

// WAL keeps readers and the writer apart and a torn write out of the
// database; FULL syncs the log at every commit, so a committed record
// survives a power loss.
bool prepareForWriting(Connection &c)
{
    if (c.value(QStringLiteral("PRAGMA journal_mode = WAL")).toString() != QLatin1String("wal")) {
        if (c.ok())
            c.failure = QStringLiteral("the database does not take write-ahead logging");
        return false;
    }
    if (!c.exec(QStringLiteral("PRAGMA synchronous = FULL")))
        return false;
    int version = 0;
    if (!schemaReadable(c, version))
        return false;
    if (version == TraceLog::SchemaVersion)
        return true;
    // Another process may create or migrate it at the same moment: look
    // again once the write lock is ours.
    if (!begin(c))
        return false;
    if (!schemaReadable(c, version)) {
        rollback(c);
        return false;
    }
    for (int step = version; step < TraceLog::SchemaVersion; ++step) {
        for (int n = 0; n < Steps[step].count; ++n)
            if (!c.exec(QLatin1String(Steps[step].statements[n]))) {
                rollback(c);
                return false;
            }
        if (Steps[step].then && !Steps[step].then(c)) {
            rollback(c);
            return false;
        }
    }
    return commit(c);
}

bool begin(Connection &c)
{
    for (int attempt = 1;; ++attempt) {
        if (c.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
            c.failure.clear();
            c.busy = false;
            return true;
        }
        if (!c.busy || attempt == BeginTries)
            return false;
    }
}

void rollback(Connection &c)
{
    // The failure that led here is the one to tell.
    const QString failure = c.failure;
    const bool busy = c.busy;
    c.exec(QStringLiteral("ROLLBACK"));
    c.failure = failure;
    c.busy = busy;
}

bool commit(Connection &c)
{
    if (c.exec(QStringLiteral("COMMIT")))
        return true;
    rollback(c);
    return false;
}

bool insert(Connection &c, const TraceRecord &r, bool orIgnore)
{
    // The content is what the hash covers; the last hash is read under the
    // transaction's write lock, so no other writer takes the same place.
    const QVariantList content = TraceChain::content(r);
    QString prevHash;
    if (!TraceChain::lastHash(c, prevHash))
        return false;
    QStringList marks;
    for (int n = 0; n < content.size() + 2; ++n)
        marks << QStringLiteral("?");
    QSqlQuery query(c.db());
    query.prepare(QStringLiteral("INSERT %1 INTO records (%2, prev_hash, hash) VALUES (%3)")
                      .arg(orIgnore ? QStringLiteral("OR IGNORE") : QString(),
                           TraceChain::columns(), marks.join(QLatin1String(", "))));
    // Bound, never spliced: nothing in a record changes the statement.
    for (const QVariant &value : content)
        query.addBindValue(value);
    query.addBindValue(prevHash);
    query.addBindValue(TraceChain::hash(prevHash, content));
    if (!query.exec()) {
        c.fail(query.lastError());
        return false;
    }
    return true;
}

QString selectColumns(int version)
{
    QString columns = QLatin1String(Columns);
    if (version < 2)
        columns.replace(QStringLiteral("value, uid"), QStringLiteral("'', ''"));
    if (version < 3)
        columns.replace(QStringLiteral(", code"), QStringLiteral(", ''"));
    return QStringLiteral("SELECT ") + columns;
}

TraceRecord recordFrom(const QSqlQuery &q)
{
    TraceRecord r;
    r.timeUtc = QDateTime::fromString(q.value(0).toString(), Qt::ISODateWithMs).toUTC();
    r.station = q.value(1).toString();
    r.programmerPath = q.value(2).toString();
    r.programmerSerial = q.value(3).toString();
    r.programmerFirmware = q.value(4).toString();
    r.operation = q.value(5).toString();
    r.model = q.value(6).toString();
    r.imageName = q.value(7).toString();
    r.imageSize = q.value(8).toLongLong();
    r.imageCrc = q.value(9).toString();
    r.burnCount = q.value(10).toString();
    r.rollingCode = q.value(11).toString();
    r.snWritten = q.value(12).toString();
    const QString outcome = q.value(13).toString();
    r.ok = outcome == QLatin1String("done");
    r.refused = outcome == QLatin1String("refused");
    r.result = q.value(14).toString();
    r.durationMs = q.value(15).toLongLong();
    r.value = q.value(16).toString();
    r.uid = q.value(17).toString();
    r.code = q.value(18).toString();
    return r;
}

QByteArray fileIdentity(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return QByteArray();
    return QByteArray::number(qulonglong(info.st_dev)) + ':' +
           QByteArray::number(qulonglong(info.st_ino));
}

QString timeText(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

} // namespace TraceStore
