// Worker cost on the PC side, against the emulated programmer answering at
// once: time per 256-byte image record of a download, and CPU use of an idle
// worker. Prints one line per figure.
#include "cpuclock.h"
#include "emulators/emulatedvireo.h"
#include "vireo/inforecord.h"
#include "vireo/operations.h"
#include "vireo/records.h"
#include "vireo/rwthread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

VireoCommandJob downloadJob(int size)
{
    VireoCommandJob job;
    job.command = RWthread::CmdDownload;
    const VireoRecords::CommandRecord record = VireoRecords::commandRecord(OpOnline, 3, 40);
    std::copy(record.begin(), record.end(), job.cmdRecord);
    job.image.resize(size);
    for (int i = 0; i < size; ++i)
        job.image[i] = char(i * 13);
    ProductionInfo::Record info{};
    ProductionInfo::packProductionFields(ProductionOptions{}, info);
    ProductionInfo::writeImageFields(reinterpret_cast<const uint8_t *>(job.image.constData()),
                                     quint32(size), info);
    std::copy(info, info + ProductionInfo::Size, job.infoRecord);
    job.totalSteps = (size + 255) / 256;
    return job;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    auto &vireo = emu::EmulatedVireo::instance();
    vireo.reset();

    RWthread worker;
    worker.start();
    worker.setHidHandle(HidDevice::open());

    // Download of the largest image buffer the worker holds, several times.
    const int size = 256 * 1000;
    const int records = size / 256 + 1;
    std::vector<double> perRecordUs;
    for (int run = 0; run < 7; ++run) {
        vireo.reset();
        worker.setHidHandle(HidDevice::open());
        const VireoCommandJob job = downloadJob(size);
        QElapsedTimer clock;
        clock.start();
        worker.startCommand(job);
        while (worker.isBusy())
            QThread::usleep(200);
        perRecordUs.push_back(double(clock.nsecsElapsed()) / 1000.0 / records);
    }
    std::sort(perRecordUs.begin(), perRecordUs.end());
    const int reports = vireo.reportsWritten() + vireo.reportsRead();
    std::printf("download record (256 bytes), PC side incl. emulator: median %.2f us, min %.2f us, "
                "max %.2f us"
                " (target < 20 us)\n",
                perRecordUs[perRecordUs.size() / 2], perRecordUs.front(), perRecordUs.back());
    std::printf("reports per record: %.2f written+read\n", double(reports) / records);

    // Online download of the largest model's image (KM2A4X659, 63,472 bytes):
    // command, handshake, information record, then the data records.
    {
        const int largest = 63472;
        std::vector<double> downloadMs;
        int largestRecords = 0;
        int reportsOut = 0;
        int reportsIn = 0;
        for (int run = 0; run < 7; ++run) {
            vireo.reset();
            worker.setHidHandle(HidDevice::open());
            VireoCommandJob job = downloadJob(largest);
            job.bigFlashModel = true;
            QElapsedTimer clock;
            clock.start();
            worker.startCommand(job);
            while (worker.isBusy())
                QThread::usleep(200);
            downloadMs.push_back(double(clock.nsecsElapsed()) / 1e6);
            largestRecords = 0;
            for (const QByteArray &request : vireo.requests())
                largestRecords += uint8_t(request[0]) == 0x20 ? 1 : 0;
            reportsOut = vireo.reportsWritten();
            reportsIn = vireo.reportsRead();
        }
        std::sort(downloadMs.begin(), downloadMs.end());
        // A 260-byte record stuffs to at least 264 bytes: 5 reports of 63, and one reply.
        std::printf(
            "online download of %d bytes (%d records): median %.2f ms, min %.2f ms, max %.2f ms\n",
            largest, largestRecords, downloadMs[downloadMs.size() / 2], downloadMs.front(),
            downloadMs.back());
        std::printf("per record: %.2f reports written, %.2f read (whole command, minimum 5 + 1)\n",
                    double(reportsOut) / largestRecords, double(reportsIn) / largestRecords);
    }

    // Idle: no command, for two seconds.
    QCoreApplication::processEvents();
    const double cpuBefore = cpuSeconds();
    QElapsedTimer idle;
    idle.start();
    QThread::sleep(2);
    const double cpu = (cpuSeconds() - cpuBefore) / (double(idle.nsecsElapsed()) / 1e9);
    std::printf("idle worker CPU: %.3f %% of one core (target < 1 %%)\n", cpu * 100.0);
    return 0;
}
