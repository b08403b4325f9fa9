// The debug print reader's report handling: any bytes, cut into input
// reports of any length. Reports are never read past their length, and
// every payload handed on is debug output (not an acknowledgement) no longer
// than the reader promises.
#include "vireo/debugframes.h"

#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    DebugFrames frames;
    QList<QByteArray> payloads;
    // Each report is a length byte and that many bytes (what is left, if
    // less), copied to a buffer of exactly that size. The length is the
    // byte modulo 65; a byte of 195 or more also stands for a device change
    // after the report.
    for (size_t at = 0; at < size;) {
        const size_t want = data[at] % 65;
        const bool deviceChange = data[at] >= 195;
        const size_t take = std::min(want, size - at - 1);
        std::unique_ptr<uint8_t[]> report(new uint8_t[take ? take : 1]);
        std::memcpy(report.get(), data + at + 1, take);
        frames.takeReport(report.get(), int(take), payloads);
        if (deviceChange)
            frames.reset();
        at += 1 + take;
    }
    for (const QByteArray &payload : payloads) {
        if (payload.isEmpty() || payload.size() > DebugFrames::MaxPayload)
            std::abort();
        const uint8_t code = uint8_t(payload[0]);
        if (code == 0xFA || code == 0xFB)
            std::abort();
    }
    return 0;
}
