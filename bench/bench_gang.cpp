// Gang programming: 1, 2, 4 and 16 emulated programmers paced like a USB
// full-speed link (one report per millisecond each way per programmer), each
// with its own worker, programming the largest image (KM2A4X659) at once.
// Prints the wall time of each gang, from the start until every programmer's
// result and traceability record are in, against one programmer alone.
//
// bench_gang [--busy] [FOLDER]: the records go to a database in FOLDER
// (default: a temporary folder; with KELVO_BENCH_PG=URL, to that server
// through a local file there); --busy keeps the disk there busy meanwhile
// (another thread writing and syncing 4 MiB at a time). Built a second time
// as bench_gang_norecords, with the records left out at link time
// (tracelog_off.cpp); bench_gang_records.sh compares the two.
#include "busydisk.h"
#include "emulators/emulatedvireo.h"
#include "production/models.h"
#include "station/headlessvireo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using Station::HeadlessVireo;

namespace {

constexpr int Runs = 5;

// Wall time of one gang, ms; -1 when a programmer failed.
double gangOnce(int programmers, Station::Job job)
{
    std::vector<std::unique_ptr<HeadlessVireo>> gang;
    for (int i = 0; i < programmers; ++i) {
        emu::EmulatedVireo::device(i).reset();
        emu::EmulatedVireo::device(i).setPaced(true);
        gang.push_back(std::make_unique<HeadlessVireo>(
            HidDevice::openPath(emu::EmulatedVireo::device(i).path())));
    }
    // The version query each run starts with is not part of the measure.
    QEventLoop loop;
    int waiting = programmers;
    bool ok = true;
    for (auto &run : gang)
        QObject::connect(run.get(), &HeadlessVireo::ended, &loop,
                         [&](const Station::Result &result) {
                             ok = ok && result.ok();
                             if (--waiting == 0)
                                 loop.quit();
                         });
    job.operation = Station::Operation::Version;
    for (auto &run : gang)
        run->start(job);
    loop.exec();

    waiting = programmers;
    QElapsedTimer clock;
    clock.start();
    job.operation = Station::Operation::Program;
    for (auto &run : gang)
        run->start(job);
    loop.exec();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    return ok ? ms : -1.0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const bool busy = arguments.removeAll(QStringLiteral("--busy")) > 0;
    // The records of these runs go to a scratch database.
    QTemporaryDir dir(arguments.isEmpty() ? QString()
                                          : arguments.first() + QStringLiteral("/gang-XXXXXX"));
    // KELVO_BENCH_PG: the line's server as the store, the local file in
    // the scratch folder (forwarded from there, as on a station).
    const QString server = qEnvironmentVariable("KELVO_BENCH_PG");
    qputenv("XDG_DATA_HOME", dir.path().toLocal8Bit());
    qputenv("KELVO_TRACE_DB",
            server.isEmpty() ? dir.filePath("trace.sqlite").toLocal8Bit() : server.toLocal8Bit());
    emu::EmulatedVireo::setAttached(16);

    const QString imagePath = dir.filePath("image.bin");
    QFile file(imagePath);
    file.open(QIODevice::WriteOnly);
    QByteArray image(63472, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char(i * 31 + 7);
    file.write(image);
    file.close();

    Station::Job job;
    job.model = Production::modelNamed(QStringLiteral("KM2A4X659"));
    job.imagePath = imagePath;

#ifdef KELVO_RECORDS_OFF
    const char *records = "records off";
#else
    const char *records = "records on";
#endif
    std::printf("gang programming, %d-byte image (%d records), USB-like pacing, median of %d, "
                "%s%s\n",
                int(image.size()), int((image.size() + 255) / 256), Runs, records,
                busy ? ", disk busy" : "");
    std::unique_ptr<BusyDisk> load;
    if (busy)
        load = std::make_unique<BusyDisk>(dir.path());
    double alone = 0.0;
    for (int programmers : {1, 2, 4, 16}) {
        std::vector<double> times;
        for (int run = 0; run < Runs; ++run) {
            const double ms = gangOnce(programmers, job);
            if (ms < 0) {
                std::printf("  %d programmer(s): a programmer failed\n", programmers);
                return 1;
            }
            times.push_back(ms);
        }
        const double ms = median(times);
        if (programmers == 1)
            alone = ms;
        std::printf("  %d programmer(s): %7.1f ms  (%.3f x one alone)\n", programmers, ms,
                    ms / alone);
    }
    return 0;
}
