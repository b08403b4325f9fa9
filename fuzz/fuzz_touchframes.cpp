// The touch reply decoders on any bytes: nothing read past the input, and a
// reply taken as good holds exactly what its table says.
#include "vireo/touchframes.h"

#include <cstdlib>

using namespace TouchFrames;

namespace {

// Aborts by its own test, not through assert, so the checks still run in a build with NDEBUG.
void require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // In both decoded-reply checks the size comparison stands first, which keeps the data indexes
    // after it inside the input.
    const ModeReply enter = decodeEnterReply(data, size);
    if (enter.state == ReplyState::Ok)
        require(size == 4 && enter.channels >= 1 && enter.channels <= MaxChannels &&
                enter.channels == data[3]);
    else
        require(enter.channels == 0);

    const ModeReply leave = decodeLeaveReply(data, size);
    if (leave.state == ReplyState::Ok)
        require(size == 3 && data[0] == Code && data[1] == 0 && data[2] == SubLeave);

    const ChannelsReply channels = decodeChannelsReply(data, size);
    if (channels.state != ReplyState::Ok) {
        require(channels.count == 0);
        return 0;
    }
    // The exact size has to be settled before the loop, whose offsets into data grow with count.
    require(channels.count >= 1 && channels.count <= MaxChannels &&
            size == size_t(4 + ChannelBytes * channels.count));
    for (int i = 0; i < channels.count; ++i) {
        const uint8_t *at = data + 4 + ChannelBytes * i;
        const ChannelSample &sample = channels.channels[size_t(i)];
        // Both values are low byte first: bytes 34 12 must give 0x1234.
        require(sample.raw == (at[0] | at[1] << 8) && sample.baseline == (at[2] | at[3] << 8));
        // The difference is signed: raw 100 over baseline 130 gives -30.
        require(sample.difference() == int(sample.raw) - int(sample.baseline));
    }
    return 0;
}
