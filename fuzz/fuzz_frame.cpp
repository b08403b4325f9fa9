// The Vireo frame codec. Any byte stream fed to the decoder keeps it within
// its buffer; any payload encoded and decoded again comes back whole with a
// matching FCS, however the stream is cut.
#include "vireo/frame.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    static frame::FrameDecoder decoder;
    decoder.reset();

    if (data[0] & 1) {
        // Received bytes: the decoder never runs past its capacity.
        for (size_t i = 1; i < size; ++i) {
            const int done = decoder.feedByte(data[i]);
            if (decoder.length < 0 || decoder.length > frame::FrameDecoder::Capacity)
                std::abort();
            if (done) {
                decoder.fcsMatches();
                decoder.reset();
            }
        }
        return 0;
    }

    // Round trip of the rest as a payload.
    const uint8_t *payload = data + 1;
    const size_t length = size - 1;
    if (length == 0 || length + 2 > size_t(frame::FrameDecoder::Capacity))
        return 0;
    static uint8_t encoded[2 * frame::FrameDecoder::Capacity + 6];
    const size_t n = frame::encodeFrame(payload, length, encoded);
    if (n > 2 * length + 6 || encoded[0] != frame::Flag || encoded[n - 1] != frame::Flag)
        std::abort();
    int frames = 0;
    for (size_t i = 0; i < n; ++i) {
        // Only the closing flag ends the frame: no flag inside it.
        if (decoder.feedByte(encoded[i]) && ++frames && i != n - 1)
            std::abort();
    }
    if (frames != 1 || decoder.length != int(length) + 2 || !decoder.fcsMatches() ||
        std::memcmp(decoder.buffer, payload, length) != 0)
        std::abort();
    return 0;
}
