// The cost of one traceability record: the disk syncs it takes (fsync and
// fdatasync calls of the whole process, counted here by standing in for
// them) and its time, written one after the other and waited for, as a
// session does; then the time the caller's thread spends handing a record
// over, and how long a gang's end takes: 16 records handed over at once,
// until the last is committed.
//
// bench_tracelog [--busy] [FOLDER]: the database goes to FOLDER (default: a
// temporary folder), so that a disk and a memory file system can be
// compared; --busy keeps that disk busy meanwhile.
#include "busydisk.h"
#include "station/tracelog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <dlfcn.h>
#include <memory>
#include <vector>

namespace {

std::atomic<long> syncs{0};

template <typename F> F real(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

TraceRecord sample(int n)
{
    TraceRecord r;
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
    return r;
}

} // namespace

// Every sync of the process passes here first (the executable exports
// these, so SQLite's calls land on them).
extern "C" int fdatasync(int fd)
{
    ++syncs;
    static const auto next = real<int (*)(int)>("fdatasync");
    return next(fd);
}

extern "C" int fsync(int fd)
{
    ++syncs;
    static const auto next = real<int (*)(int)>("fsync");
    return next(fd);
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const bool busy = arguments.removeAll(QStringLiteral("--busy")) > 0;
    QTemporaryDir temporary(arguments.isEmpty() ? QString()
                                                : arguments.first() + QStringLiteral("/b-XXXXXX"));
    const QString db = temporary.filePath(QStringLiteral("trace.sqlite"));
    qputenv("KELVO_TRACE_DB", db.toLocal8Bit());
    constexpr int Records = 500;

    // The first record opens the database and makes the schema.
    TraceLog::write(sample(-1));
    std::unique_ptr<BusyDisk> load;
    if (busy)
        load = std::make_unique<BusyDisk>(temporary.path());

    long before = syncs;
    QElapsedTimer clock;
    clock.start();
    for (int n = 0; n < Records; ++n)
        if (TraceLog::write(sample(n)).where != TraceWrite::Where::Database) {
            std::fprintf(stderr, "record %d not written\n", n);
            return 1;
        }
    const double waitedUs = double(clock.nsecsElapsed()) / 1e3 / Records;
    const double syncsEach = double(syncs - before) / Records;

    QObject context;
    QEventLoop loop;
    int delivered = 0;
    before = syncs;
    clock.restart();
    qint64 handing = 0;
    for (int n = 0; n < Records; ++n) {
        QElapsedTimer one;
        one.start();
        TraceLog::submit(sample(n), &context, [&](const TraceWrite &) {
            if (++delivered == Records)
                loop.quit();
        });
        handing += one.nsecsElapsed();
    }
    loop.exec();
    const double burstUs = double(clock.nsecsElapsed()) / 1e3 / Records;
    const double burstSyncs = double(syncs - before) / Records;

    // A gang's end: 16 records at once, until the last is committed.
    constexpr int Gangs = 50;
    std::vector<double> gangMs;
    before = syncs;
    for (int gang = 0; gang < Gangs; ++gang) {
        delivered = 0;
        clock.restart();
        for (int n = 0; n < 16; ++n)
            TraceLog::submit(sample(n), &context, [&](const TraceWrite &) {
                if (++delivered == 16)
                    loop.quit();
            });
        loop.exec();
        gangMs.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(gangMs.begin(), gangMs.end());

    std::printf("traceability record, %d records, database in %s%s\n", Records,
                qPrintable(temporary.path()), busy ? ", disk busy" : "");
    std::printf("  written one by one, waited for: %.2f syncs, %.0f us a record\n", syncsEach,
                waitedUs);
    std::printf("  handed over (submit): %.1f us of the caller's thread a record\n",
                double(handing) / 1e3 / Records);
    std::printf("  a burst of %d handed over at once: %.0f us a record until committed, "
                "%.2f syncs a record\n",
                Records, burstUs, burstSyncs);
    std::printf("  16 handed over at once (a gang's end): %.2f ms until the last is committed "
                "(median of %d), %.2f syncs\n",
                gangMs[gangMs.size() / 2], Gangs, double(syncs - before) / Gangs);
    return 0;
}
