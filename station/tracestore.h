// The record table, in a SQLite file or on the line's PostgreSQL server,
// shared by the writer thread, the forwarder and the readers: one
// connection, the schema and its migration, one record in and out. A
// connection belongs to the thread that made it.
#pragma once

#include "tracelog.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

class QSqlError;
class QSqlQuery;

namespace TraceStore {

class Connection
{
public:
    // location: a file path, or a server's URL (TraceLog::isServer). busyMs:
    // how long a statement waits for another writer's lock.
    Connection(const QString &location, int busyMs, bool readOnly);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    QSqlDatabase db() const { return QSqlDatabase::database(name, false); }
    // A PostgreSQL server rather than a SQLite file.
    bool server() const { return onServer; }
    bool ok() const { return failure.isEmpty(); }
    QString path() const { return file; }

    // One statement without parameters; false with failure set.
    bool exec(const QString &statement);
    // The first column of the first row, or an invalid value.
    QVariant value(const QString &statement);
    // Sets failure and busy from a statement's error.
    void fail(const QSqlError &error);

    QString failure;
    bool busy = false; // the last failure: another connection held the lock

private:
    void openServer(int busyMs, bool readOnly);

    QString name;
    QString file;
    bool onServer = false;
};

// SQLite: WAL with synchronous=FULL; then the schema made or brought up to
// date, on a server under a lock that two stations starting at once share.
// False with c.failure set; a newer schema is left alone.
bool prepareForWriting(Connection &c);
// The schema can be read by this program (0: no table yet).
bool schemaReadable(Connection &c, int &version);

// BEGIN IMMEDIATE (on a server BEGIN), tried a few times while another
// process holds the lock.
constexpr int BeginTries = 3;
bool begin(Connection &c);
void rollback(Connection &c);
bool commit(Connection &c);
// Where a forwarded record came from: the local store's id and its row there.
// Where a forwarded record came from: the local store's id, its row there
// and its links in that store's hash chain. Empty for a record of this store.
struct Origin
{
    QString source;
    qint64 id = 0;
    QString prevHash;
    QString hash;
};
// Inside a transaction. orIgnore: a record whose uid is there already is
// skipped (a spool replayed twice, a record forwarded twice).
bool insert(Connection &c, const TraceRecord &record, bool orIgnore,
            const Origin &origin = Origin());


// "SELECT <columns>" in the order recordFrom reads them, for a file of
// version (an older one has no value or uid yet).
QString selectColumns(int version);
TraceRecord recordFrom(const QSqlQuery &query);

// Which file a path names now (device and inode), empty when none: a
// connection keeps writing into a file removed or replaced under it.
QByteArray fileIdentity(const QString &path);

// Fixed width, so that the text order is the time order.
QString timeText(const QDateTime &time);

} // namespace TraceStore
