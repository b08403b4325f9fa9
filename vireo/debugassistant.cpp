#include "debugassistant.h"
#include "operations.h"

#include <QList>

DebugAssistant::DebugAssistant(QObject *parent) : QThread(parent) {}

DebugAssistant::~DebugAssistant()
{
    quitting = true;
    runFlag = false;
    wait();
}

void DebugAssistant::setHidHandle(HidHandle handle)
{
    std::lock_guard<std::mutex> lock(handleMutex);
    hidHandle = std::move(handle);
}

HidHandle DebugAssistant::currentHandle()
{
    std::lock_guard<std::mutex> lock(handleMutex);
    return hidHandle;
}

bool DebugAssistant::startDebug()
{
    return writeFrame(CodeDebugStart);
}

bool DebugAssistant::stopDebug()
{
    return writeFrame(CodeDebugStop);
}

// Start frame 7E FA 07 80 FA 7E, stop frame 7E FB 07 58 E3 7E, each in one
// report: 00 (report id), count, frame bytes, zeros.
bool DebugAssistant::writeFrame(uint8_t code)
{
    const HidHandle device = currentHandle();
    if (!device)
        return false;
    const uint8_t payload[2] = {code, 0x07};
    uint8_t report[frame::OutReportSize] = {};
    // Two payload bytes encode to at most 10, well inside one report.
    report[1] = uint8_t(frame::encodeFrame(payload, sizeof payload, report + 2));
    return device->write(report, sizeof report) == frame::OutReportSize;
}

void DebugAssistant::run()
{
    DebugFrames frames;
    HidHandle device;
    uint8_t report[frame::ReportSize];
    QList<QByteArray> payloads;
    while (runFlag && !quitting) {
        HidHandle latest = currentHandle();
        if (latest != device) {
            // Half a frame from another device means nothing.
            device = std::move(latest);
            frames.reset();
        }
        if (!device) {
            msleep(ReadSliceMs);
            continue;
        }
        const int got = device->read(report, sizeof report, ReadSliceMs, &quitting);
        if (got < 0) {
            // Gone: wait for a new handle instead of spinning on the dead one.
            frames.reset();
            msleep(ReadSliceMs);
            continue;
        }
        if (got == 0)
            continue;
        payloads.clear();
        frames.takeReport(report, got, payloads);
        // Emitted outside any lock; the window's connection is queued.
        for (const QByteArray &payload : payloads)
            emit sendDataToMain(payload, unsigned(payload.size()));
    }
}
