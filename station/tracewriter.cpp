#include "tracewriter.h"

#include "tracefile.h"
#include "traceforwarder.h"
#include "tracespool.h"
#include "tracestore.h"

#include "platform/translate.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace TraceWriter {

namespace {

Q_LOGGING_CATEGORY(writerLog, "kelvo.trace", QtWarningMsg)

// How long one try of the write lock waits for another process's
// transaction; TraceStore tries a few times before the record is spooled.
constexpr int BusyMs = 2000;

// Records at most in one transaction.
constexpr size_t MaxBatch = 256;

std::atomic<bool> failureTold{false};

std::mutex lostMutex;
QVector<TraceRecord> lostRecords; // guarded by lostMutex

// The operator hears of it once a process (and from the counts); the rest
// is a diagnostic (QT_LOGGING_RULES="kelvo.trace.info=true").
QString noticeFor(const TraceWrite &write, const QString &database, const QString &failure)
{
    if (failureTold.exchange(true))
        return QString();
    const QString native = QDir::toNativeSeparators(database);
    if (write.where == TraceWrite::Where::Spool)
        return translate("TraceLog", "追溯记录无法写入数据库 %1（%2），已暂存于 %3，"
                                     "恢复后自动补写。烧录不受影响，本次运行不再提示。")
            .arg(native, failure, QDir::toNativeSeparators(TraceSpool::pathFor(database)));
    return translate("TraceLog", "追溯记录无法写入数据库 %1（%2），也无法暂存，记录已丢失！"
                                 "烧录不受影响，本次运行不再提示。")
        .arg(native, failure);
}

// The writer's side: the open connection and what to do with records.
class Store
{
public:
    // The records that were waiting together go in one transaction: one
    // sync for all of them, each committed before it is reported.
    TraceWrite write(const QVector<TraceRecord> &records, const QString &database)
    {
        QString failure;
        if (toDatabase(records, database, failure))
            return {TraceWrite::Where::Database, QString()};
        connection.reset(); // opened afresh for the next record
        TraceWrite result;
        TraceSpool::Locked spool(TraceSpool::pathFor(database), true);
        if (spool.append(records)) {
            result.where = TraceWrite::Where::Spool;
            qCInfo(writerLog).noquote() << records.size() << "record(s) spooled, not written to"
                                        << database << ":" << failure;
        } else {
            result.where = TraceWrite::Where::Lost;
            qCInfo(writerLog).noquote()
                << records.size() << "record(s) lost: not written to" << database << ":" << failure
                << "; spool:" << spool.failure;
            std::lock_guard<std::mutex> lock(lostMutex);
            lostRecords += records;
        }
        result.noticeOnce = noticeFor(result, database, failure);
        return result;
    }

private:
    bool toDatabase(const QVector<TraceRecord> &records, const QString &database, QString &failure)
    {
        // Twice at most: once more when the file was removed or replaced
        // while the records went in, so that they are not only in a file gone.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!open(database, failure))
                return false;
            TraceStore::Connection &c = *connection;
            const QString spool = TraceSpool::pathFor(database);
            if (TraceSpool::waiting(spool) && !replay(spool)) {
                failure = c.failure;
                return false;
            }
            if (!TraceStore::begin(c)) {
                failure = c.failure;
                return false;
            }
            for (const TraceRecord &record : records)
                if (!TraceStore::insert(c, record, false)) {
                    TraceStore::rollback(c);
                    failure = c.failure;
                    return false;
                }
            if (!TraceStore::commit(c)) {
                failure = c.failure;
                return false;
            }
            if (TraceStore::fileIdentity(database) == identity)
                return true;
            connection.reset();
        }
        failure = QStringLiteral("the database file was removed while it was written");
        return false;
    }

    // Pragmas and the schema once a connection, not once a record.
    bool open(const QString &database, QString &failure)
    {
        if (connection && connection->path() == database &&
            TraceStore::fileIdentity(database) == identity)
            return true;
        connection.reset();
        if (!QDir().mkpath(QFileInfo(database).absolutePath())) {
            failure = QStringLiteral("cannot create the folder");
            return false;
        }
        if (!TraceFile::create(database, failure))
            return false;
        // Two processes making the file at once: switching it to WAL, one
        // may be refused at once, without the busy time-out; it tries again.
        QDeadlineTimer deadline(BusyMs * TraceStore::BeginTries);
        for (;;) {
            auto c = std::make_unique<TraceStore::Connection>(database, BusyMs, false);
            if (c->ok() && TraceStore::prepareForWriting(*c)) {
                TraceFile::keepLogFiles(c->db());
                connection = std::move(c);
                break;
            }
            if (!c->busy || deadline.hasExpired()) {
                failure = c->failure;
                return false;
            }
            c.reset();
            QThread::msleep(10);
        }
        identity = TraceStore::fileIdentity(database);
        return true;
    }

    // The spool's records in one transaction; the spool is cut only once
    // they are committed, and a record already in (a replay cut short
    // before its cut) is not written twice. False only when the database
    // failed; a spool that cannot be opened waits for the next record.
    bool replay(const QString &path)
    {
        TraceStore::Connection &c = *connection;
        TraceSpool::Locked spool(path, false);
        if (!spool.ok()) {
            qCWarning(writerLog).noquote() << "spool not replayed:" << path << ":" << spool.failure;
            return true;
        }
        const QVector<TraceRecord> records = spool.records();
        if (!TraceStore::begin(c))
            return false;
        for (const TraceRecord &record : records)
            if (!TraceStore::insert(c, record, true)) {
                TraceStore::rollback(c);
                return false;
            }
        if (!TraceStore::commit(c))
            return false;
        if (!spool.cut())
            qCWarning(writerLog).noquote() << "spool not cut:" << path << ":" << spool.failure;
        qCInfo(writerLog).noquote() << records.size() << "spooled records written to" << c.path();
        return true;
    }

    std::unique_ptr<TraceStore::Connection> connection;
    QByteArray identity; // of the file connection was opened on
};

struct Request
{
    TraceRecord record;
    QString database;
    QString server;
    std::function<void(const TraceWrite &)> done;
};

class Writer
{
public:
    void post(Request request)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (!closed) {
                if (!thread.joinable()) {
                    // Qt SQL drops every connection in a post routine of
                    // its own; added after it, ours runs first.
                    QSqlDatabase::drivers();
                    qAddPostRoutine(&TraceWriter::shutdown);
                    thread = std::thread([this] { run(); });
                }
                queue.push_back(std::move(request));
                wake.notify_one();
                return;
            }
        }
        Store store;
        request.done(store.write({request.record}, request.database));
    }

    // Records written: the forwarder takes them to the server; a failure
    // to reach it is told with the next result, once a process.
    static void written(TraceWrite &result, const Request &first)
    {
        if (first.server.isEmpty())
            return;
        if (result.where == TraceWrite::Where::Database)
            TraceForwarder::wake(first.database, first.server);
        if (result.noticeOnce.isEmpty())
            result.noticeOnce = TraceForwarder::takeNotice();
    }

    void shutdown()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (closed)
                return;
            closed = true;
            wake.notify_one();
        }
        if (thread.joinable())
            thread.join();
    }

private:
    void run()
    {
        Store store;
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return !queue.empty() || closed; });
            if (queue.empty())
                return; // closed, and everything before it written
            // What waits for the same database goes in together.
            std::vector<Request> batch;
            QVector<TraceRecord> records;
            while (!queue.empty() && batch.size() < MaxBatch &&
                   (batch.empty() || (queue.front().database == batch.front().database &&
                                      queue.front().server == batch.front().server))) {
                batch.push_back(std::move(queue.front()));
                queue.pop_front();
                records.append(batch.back().record);
            }
            lock.unlock();
            TraceWrite result = store.write(records, batch.front().database);
            written(result, batch.front());
            for (Request &request : batch) {
                request.done(result);
                result.noticeOnce.clear(); // told with the first
            }
            lock.lock();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Request> queue; // guarded by mutex
    bool closed = false;       // guarded by mutex
    std::thread thread;
};

// Never destroyed: the thread ends in shutdown(), while Qt is still whole,
// not among the static destructors.
Writer &writer()
{
    static Writer *const instance = new Writer;
    return *instance;
}

} // namespace

void post(const TraceRecord &record, const QString &database, const QString &server,
          std::function<void(const TraceWrite &)> done)
{
    writer().post({record, database, server, std::move(done)});
}

void shutdown()
{
    writer().shutdown();
    TraceForwarder::shutdown();
}

QVector<TraceRecord> lost()
{
    std::lock_guard<std::mutex> lock(lostMutex);
    return lostRecords;
}

} // namespace TraceWriter
