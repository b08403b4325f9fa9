// Records per second into the line's PostgreSQL server from 16 concurrent
// writers: 16 connections of one process, each a station's forwarder,
// writing one record a transaction (a station forwarding as each chip
// ends) and 100 a transaction (a station catching up after the server was
// away); then one station's forwarder sending 10,000 local records.
//
// bench_tracestore_pg [URL]: the server (default: KELVO_BENCH_PG, else a
// private one started with scripts/pg-test-server.sh, syncs on). Each run
// makes a database of its own there and leaves it.
#include "station/tracelog.h"
#include "station/tracestore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int Writers = 16;

TraceRecord sample(int n)
{
    TraceRecord r;
    r.timeUtc = QDateTime::currentDateTimeUtc();
    r.station = QStringLiteral("line-%1").arg(n % Writers);
    r.programmerPath = QStringLiteral("/dev/hidraw%1").arg(n % 16);
    r.programmerSerial = QStringLiteral("SN%1").arg(n);
    r.programmerFirmware = QStringLiteral("215");
    r.operation = QStringLiteral("program");
    r.model = QStringLiteral("KM2A4X659");
    r.imageName = QStringLiteral("app.bin");
    r.imageSize = 63472;
    r.imageCrc = QStringLiteral("1A2B");
    r.ok = true;
    r.result = QStringLiteral("done");
    r.durationMs = 1250;
    r.uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return r;
}

// perWriter records from each of the writers, batch a transaction: records
// per second, or -1.
double concurrent(const QString &url, int perWriter, int batch)
{
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    // A forwarded record carries its two links of the station's hash chain.
    const QString Links(64, QLatin1Char('a'));
    QElapsedTimer timer;
    timer.start();
    for (int w = 0; w < Writers; ++w)
        threads.emplace_back([&, w] {
            TraceStore::Connection c(url, 10000, false);
            if (!c.ok()) {
                fprintf(stderr, "%s\n", qPrintable(c.failure));
                ++failed;
                return;
            }
            for (int n = 0; n < perWriter; n += batch) {
                bool ok = TraceStore::begin(c);
                for (int k = 0; ok && k < batch; ++k)
                    ok = TraceStore::insert(c, sample(w * perWriter + n + k), true,
                                            {QStringLiteral("bench-%1").arg(w), n + k + 1,
                                             Links, Links});
                if (!ok || !TraceStore::commit(c)) {
                    fprintf(stderr, "%s\n", qPrintable(c.failure));
                    ++failed;
                    return;
                }
            }
        });
    for (std::thread &t : threads)
        t.join();
    return failed ? -1 : Writers * perWriter * 1000.0 / timer.elapsed();
}

// One station's forwarder sending count local records: records per second.
double forwarding(const QString &url, const QString &folder, int count)
{
    qputenv("XDG_DATA_HOME", folder.toLocal8Bit());
    qputenv("KELVO_TRACE_DB", url.toLocal8Bit());
    {
        QDir().mkpath(QFileInfo(TraceLog::databasePath()).path());
        TraceStore::Connection local(TraceLog::databasePath(), 10000, false);
        if (!TraceStore::prepareForWriting(local) || !TraceStore::begin(local))
            return -1;
        for (int n = 0; n < count; ++n)
            if (!TraceStore::insert(local, sample(n), false))
                return -1;
        if (!TraceStore::commit(local))
            return -1;
    }
    QElapsedTimer timer;
    timer.start();
    qint64 forwarded = 0;
    QString error;
    if (!TraceLog::sync(forwarded, error) || forwarded != count) {
        fprintf(stderr, "%s\n", qPrintable(error));
        return -1;
    }
    return count * 1000.0 / timer.elapsed();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QString server =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : qEnvironmentVariable("KELVO_BENCH_PG");
    const QString script = QStringLiteral(KELVO_SOURCE_DIR "/scripts/pg-test-server.sh");
    const QString serverDir = dir.filePath(QStringLiteral("server"));
    const bool own = server.isEmpty();
    if (own) {
        QProcess start;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KELVO_PG_DURABLE"), QStringLiteral("1"));
        start.setProcessEnvironment(env);
        start.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        start.start(script, {QStringLiteral("start"), serverDir});
        if (!start.waitForFinished(60000) || start.exitCode() != 0) {
            fprintf(stderr, "bench_tracestore_pg: the private server did not start\n");
            return 1;
        }
        server = QString::fromUtf8(start.readAllStandardOutput()).trimmed();
    }
    int status = 0;
    {
        const QString name = QStringLiteral("bench_%1").arg(QCoreApplication::applicationPid());
        TraceStore::Connection admin(server, 10000, false);
        QUrl url(server);
        url.setPath(QLatin1Char('/') + name);
        const QString database = url.toString();
        if (!admin.ok() || !admin.exec(QStringLiteral("CREATE DATABASE ") + name)) {
            fprintf(stderr, "bench_tracestore_pg: %s\n", qPrintable(admin.failure));
            status = 1;
        } else {
            TraceStore::Connection c(database, 10000, false);
            TraceStore::prepareForWriting(c);
            printf("server: %s%s\n", qPrintable(server), own ? " (private, syncs on)" : "");
            printf("16 writers (16 connections), 1 record a transaction:   %8.0f records/s\n",
                   concurrent(database, 500, 1));
            printf("16 writers (16 connections), 100 records a transaction: %8.0f records/s\n",
                   concurrent(database, 5000, 100));
            printf("one forwarder, 10,000 local records:                  %8.0f records/s\n",
                   forwarding(database, dir.filePath(QStringLiteral("station")), 10000));
        }
    }
    TraceLog::shutdown();
    if (own)
        QProcess::execute(script, {QStringLiteral("stop"), serverDir});
    return status;
}
