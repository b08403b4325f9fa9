#include "debugassistant.h"
#include "operations.h"

#include <QMutexLocker>
#include <cstring>

DebugAssistant::DebugAssistant(QObject *parent) : QThread(parent) {}

DebugAssistant::~DebugAssistant()
{
    quitting = true;
    runFlag = false;
    wait();
}

void DebugAssistant::setHidHandle(HidHandle handle)
{
    QMutexLocker locker(&handleMutex);
    hidHandle = std::move(handle);
}

HidHandle DebugAssistant::currentHandle()
{
    QMutexLocker locker(&handleMutex);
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

void DebugAssistant::deliver(const QByteArray &payload)
{
    const uint8_t code = uint8_t(payload.at(0));
    if (code == CodeDebugStart || code == CodeDebugStop)
        return; // acknowledgements of start / stop
    emit sendDataToMain(payload, unsigned(payload.size()));
}

// Payloads are handed on whole up to what the decoder holds (2046 bytes);
// a longer frame loses its FCS to the decoder's cap and is dropped as bad.
void DebugAssistant::run()
{
    decoder.reset();
    HidHandle device;
    uint8_t report[frame::OutReportSize];
    while (runFlag && !quitting) {
        HidHandle latest = currentHandle();
        if (latest != device) {
            // Half a frame from another device means nothing.
            device = std::move(latest);
            decoder.reset();
        }
        if (!device) {
            msleep(ReadSliceMs);
            continue;
        }
        const int got = device->read(report, sizeof report, ReadSliceMs, &quitting);
        if (got < 0) {
            // Gone: wait for a new handle instead of spinning on the dead one.
            decoder.reset();
            msleep(ReadSliceMs);
            continue;
        }
        const int count = got > 0 ? report[0] : 0;
        if (count < 1 || count > frame::MaxReportPayload || count >= got)
            continue;
        for (int i = 1; i <= count; ++i) {
            if (!decoder.feedByte(report[i]))
                continue;
            if (decoder.fcsMatches()) {
                const QByteArray payload(reinterpret_cast<const char *>(decoder.buffer),
                                         decoder.length - 2);
                decoder.reset();
                // One frame per report: whatever follows in it is dropped.
                deliver(payload);
                break;
            }
            decoder.reset();
        }
    }
}
