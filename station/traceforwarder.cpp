/*
 * Copies records from the local database to the server's in id order, a batch per server
 * transaction, and keeps in the local forwarded table the last id each server has. A Pass does the
 * copying. Background runs passes on one thread of its own, woken by wake() and retrying while
 * they fail, and forward() runs a single pass in the caller's thread. The first background failure
 * leaves a notice for takeNotice(). After shutdown() a wake has no effect.
 */
#include "traceforwarder.h"

#include "tracelog.h"
#include "tracestore.h"

#include "platform/translate.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSqlError>
#include <QSqlQuery>
#include <QVector>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace TraceForwarder {

namespace {

// With warnings as the default level, the qCInfo line of each pass stays hidden until a logging
// rule enables this category.
Q_LOGGING_CATEGORY(forwarderLog, "kelvo.trace.forward", QtWarningMsg)

constexpr int BusyMs = 2000;
// Records a server transaction.
constexpr int Batch = 500;
// The first retry while the server is away, and the longest wait between two.
constexpr int FirstRetryMs = 500;
constexpr int LastRetryMs = 10000;

std::mutex noticeMutex;
bool noticeGiven = false; // guarded by noticeMutex
QString noticeText;       // guarded by noticeMutex

// noticeGiven is never cleared, so only the first failure in a run of the program leaves a text,
// even after takeNotice() has emptied it.
void noteFailure(const QString &database, const QString &failure)
{
    std::lock_guard<std::mutex> lock(noticeMutex);
    if (noticeGiven)
        return;
    noticeGiven = true;
    noticeText = translate("TraceLog", "追溯记录暂时无法转发到服务器（%1），已保存在本机 %2，"
                                       "服务器恢复后自动转发。烧录不受影响，本次运行不再提示。")
                     .arg(failure, QDir::toNativeSeparators(database));
}

QString failureOf(const QString &where, const TraceStore::Connection &c)
{
    return where + QStringLiteral(": ") + c.failure;
}

// How far the local file has been forwarded to server.
bool lastForwarded(TraceStore::Connection &local, const QString &server, qint64 &lastId)
{
    QSqlQuery query(local.db());
    query.prepare(QStringLiteral("SELECT last_id FROM forwarded WHERE server = ?"));
    query.addBindValue(server);
    if (!query.exec()) {
        local.fail(query.lastError());
        return false;
    }
    // No row means nothing was sent to this server yet; 0 then makes "id > ?" select from the
    // first record.
    lastId = query.next() ? query.value(0).toLongLong() : 0;
    return true;
}

// One forwarding of everything waiting, on connections kept open between
// passes by the background thread.
class Pass
{
public:
    // On failure, forwarded still holds the count of the batches that were both committed on the
    // server and marked here. A missing database counts as success with 0.
    bool run(const QString &database, const QString &server, qint64 &forwarded, QString &error)
    {
        forwarded = 0;
        if (!QFileInfo::exists(database))
            return true; // nothing written here yet
        if (!open(database, server, error))
            return false;
        // Both references dangle once fail() has reset the connections, so each failure path
        // returns at once.
        TraceStore::Connection &l = *local;
        TraceStore::Connection &r = *remote;
        const QString source =
            l.value(QStringLiteral("SELECT value FROM store_info WHERE key = 'source'")).toString();
        qint64 lastId = 0;
        // TraceChain takes an empty source for a store's own records, so nothing is sent without
        // one.
        if (source.isEmpty() || !lastForwarded(l, server, lastId))
            return fail(failureOf(database, l), error);
        // Runs until a read finds nothing: 1200 waiting records go as 500, 500 and 200, and a
        // fourth, empty read ends the pass. Records written meanwhile are picked up too.
        for (;;) {
            // Read first, so that the local file is not held open for
            // reading while the server is waited for.
            QVector<QPair<TraceStore::Origin, TraceRecord>> batch;
            QSqlQuery query(l.db());
            query.prepare(TraceStore::selectColumns(TraceLog::SchemaVersion) +
                          QStringLiteral(", prev_hash, hash, id FROM records WHERE id > ? ORDER "
                                         "BY id LIMIT %1")
                              .arg(Batch));
            query.addBindValue(lastId);
            if (!query.exec()) {
                l.fail(query.lastError());
                return fail(failureOf(database, l), error);
            }
            // A record keeps its links in this store's chain on the server.
            while (query.next())
                batch.append({{source, query.value(QStringLiteral("id")).toLongLong(),
                               query.value(QStringLiteral("prev_hash")).toString(),
                               query.value(QStringLiteral("hash")).toString()},
                              TraceStore::recordFrom(query)});
            query.finish();
            if (batch.isEmpty())
                return true;
            if (!TraceStore::begin(r))
                return fail(failureOf(server, r), error);
            for (const auto &row : batch)
                if (!TraceStore::insert(r, row.second, true, row.first)) {
                    // A batch arrives whole or not at all, so the mark never has to describe half
                    // of one.
                    TraceStore::rollback(r);
                    return fail(failureOf(server, r), error);
                }
            if (!TraceStore::commit(r))
                return fail(failureOf(server, r), error);
            lastId = batch.last().first.id;
            // Only now: a crash before this sends the batch again, and the
            // uids keep it once.
            QSqlQuery mark(l.db());
            // max() keeps the mark from going back when forward() and the background thread
            // overlap: with 900 stored, a pass that finishes a batch at 500 leaves 900.
            mark.prepare(QStringLiteral(
                "INSERT INTO forwarded (server, last_id) VALUES (?, ?) ON CONFLICT (server) DO "
                "UPDATE SET last_id = max(last_id, excluded.last_id)"));
            mark.addBindValue(server);
            mark.addBindValue(lastId);
            if (!mark.exec()) {
                l.fail(mark.lastError());
                return fail(failureOf(database, l), error);
            }
            forwarded += batch.size();
        }
    }

private:
    bool open(const QString &database, const QString &server, QString &error)
    {
        // A file removed or replaced since is opened afresh, as the writer does.
        const QByteArray now = TraceStore::fileIdentity(database);
        // The identity was read before opening, so a file swapped in between the two differs at
        // the next pass and is opened again.
        if (!local || local->path() != database || identity != now) {
            local = std::make_unique<TraceStore::Connection>(database, BusyMs, false);
            if (!local->ok() || !TraceStore::prepareForWriting(*local)) {
                // The text is taken first, as reset() destroys the connection that holds it.
                const QString failure = failureOf(database, *local);
                local.reset();
                return fail(failure, error);
            }
            identity = now;
        }
        if (!remote || remote->path() != server) {
            remote = std::make_unique<TraceStore::Connection>(server, BusyMs, false);
            if (!remote->ok() || !TraceStore::prepareForWriting(*remote)) {
                const QString failure = failureOf(server, *remote);
                remote.reset();
                return fail(failure, error);
            }
        }
        return true;
    }

    // Opened afresh next time: a server restarted drops its connections.
    bool fail(const QString &failure, QString &error)
    {
        error = failure;
        local.reset();
        remote.reset();
        return false;
    }

    std::unique_ptr<TraceStore::Connection> local;
    QByteArray identity; // of the file local was opened on
    std::unique_ptr<TraceStore::Connection> remote;
};

// The mutex is not held during a pass, so wake() does not wait for the server.
class Background
{
public:
    void wake(const QString &database, const QString &server)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (closed)
            return;
        // Only the latest pair is kept. Several wakes before the thread looks lead to one pass,
        // which takes everything waiting.
        target = {database, server};
        woken = true;
        if (!thread.joinable())
            thread = std::thread([this] { run(); });
        changed.notify_one();
    }

    void shutdown()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (closed)
                return;
            closed = true;
            changed.notify_one();
        }
        // Joined without the mutex, which run() needs in order to see closed. No wake() can start
        // a thread any more, as closed is set. A pass under way is waited for.
        if (thread.joinable())
            thread.join();
    }

private:
    void run()
    {
        // Lives on this thread's stack, since Qt lets a database connection be used only in the
        // thread that created it.
        Pass pass;
        int retryMs = 0; // while the server is away
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            // Only closed cuts a retry wait short. New records set woken but do not bring the next
            // attempt forward, and the attempt is made even if woken is false.
            if (retryMs > 0)
                changed.wait_for(lock, std::chrono::milliseconds(retryMs),
                                 [this] { return closed; });
            else
                changed.wait(lock, [this] { return woken || closed; });
            // At the end, what the last records left, unless the server
            // is away: the program's exit is not held up by it.
            if (closed && (retryMs > 0 || !woken))
                return;
            // Cleared before the pass, so that a wake during it stays set and brings another pass
            // for records the first may have missed.
            woken = false;
            const Target now = target;
            lock.unlock();
            qint64 forwarded = 0;
            QString error;
            const bool ok = pass.run(now.database, now.server, forwarded, error);
            if (ok) {
                qCInfo(forwarderLog).noquote()
                    << forwarded << "record(s) forwarded to" << now.server;
            } else {
                qCInfo(forwarderLog).noquote() << "not forwarded:" << error;
                noteFailure(now.database, error);
            }
            lock.lock();
            // Failures in a row wait 500, 1000, 2000, 4000, 8000 and then 10000 ms; one success
            // returns to waiting for a wake.
            retryMs = ok ? 0 : std::clamp(retryMs * 2, FirstRetryMs, LastRetryMs);
        }
    }

    struct Target
    {
        QString database;
        QString server;
    };

    std::mutex mutex;
    std::condition_variable changed;
    Target target;       // guarded by mutex
    bool woken = false;  // guarded by mutex
    bool closed = false; // guarded by mutex
    std::thread thread;
};

// Never destroyed, like the writer.
Background &background()
{
    // Destroying a std::thread that is still joinable would terminate the program, so exiting
    // without shutdown() must not run its destructor.
    static Background *const instance = new Background;
    return *instance;
}

} // namespace

void wake(const QString &database, const QString &server)
{
    background().wake(database, server);
}

// Uses connections of its own, closed on return, and blocks the caller. A failure is neither
// retried nor noted for takeNotice().
bool forward(const QString &database, const QString &server, qint64 &forwarded, QString &error)
{
    Pass pass;
    return pass.run(database, server, forwarded, error);
}

bool unforwarded(const QString &database, const QString &server, qint64 &count, QString &error)
{
    count = 0;
    if (!QFileInfo::exists(database))
        return true;
    TraceStore::Connection c(database, BusyMs, true);
    int version = 0;
    if (!c.ok() || !TraceStore::schemaReadable(c, version)) {
        error = failureOf(database, c);
        return false;
    }
    if (version == 0)
        return true;
    qint64 lastId = 0;
    // Below version 3 the mark is not looked up; lastId stays 0 and every record counts as
    // waiting.
    if (version >= 3 && !lastForwarded(c, server, lastId)) {
        error = failureOf(database, c);
        return false;
    }
    QSqlQuery query(c.db());
    query.prepare(QStringLiteral("SELECT COUNT(*) FROM records WHERE id > ?"));
    query.addBindValue(lastId);
    if (!query.exec() || !query.next()) {
        c.fail(query.lastError());
        error = failureOf(database, c);
        return false;
    }
    count = query.value(0).toLongLong();
    return true;
}

QString takeNotice()
{
    std::lock_guard<std::mutex> lock(noticeMutex);
    // Hands the text over once; later calls get an empty string.
    return std::exchange(noticeText, QString());
}

void shutdown()
{
    background().shutdown();
}

} // namespace TraceForwarder
