#include "debugframes.h"
#include "operations.h"

void DebugFrames::reset()
{
    decoder.reset();
    overflowed = false;
}

bool DebugFrames::takeReport(const uint8_t *report, int length, QList<QByteArray> &out)
{
    if (!report || length < 1)
        return false;
    const int count = report[0];
    if (count < 1 || count > frame::MaxReportPayload || count >= length)
        return false;
    for (int i = 1; i <= count; ++i) {
        const uint8_t byte = report[i];
        // The decoder keeps the first Capacity bytes and drops the rest
        // silently; such a frame must not pass as a shorter one.
        if (decoder.length == frame::FrameDecoder::Capacity && byte != frame::Flag &&
            byte != frame::Escape)
            overflowed = true;
        if (!decoder.feedByte(byte))
            continue;
        const bool good = !overflowed && decoder.fcsMatches();
        if (good) {
            const uint8_t code = decoder.buffer[0];
            if (code != CodeDebugStart && code != CodeDebugStop)
                out.append(
                    QByteArray(reinterpret_cast<const char *>(decoder.buffer), decoder.length - 2));
        }
        reset();
    }
    return true;
}
