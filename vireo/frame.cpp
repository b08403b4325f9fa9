/*
 * Turns payloads into flag-delimited, byte-stuffed frames with a trailing checksum, and back
 * again. The encoder works in one pass; the decoder keeps its state between bytes, so a frame may
 * arrive in pieces. Its bytes stay in the buffer after a closing flag, for fcsMatches() to check,
 * until reset() clears them.
 */
#include "frame.h"

#include <array>
#include <cstring>

namespace frame {

namespace {

std::array<uint16_t, 256> makeFcsTable()
{
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t v = uint16_t(i);
        // Eight shifts at once per entry, low bit first; 0x8408 is the polynomial 0x1021 with its
        // bits reversed.
        for (int bit = 0; bit < 8; ++bit)
            v = (v & 1) ? uint16_t((v >> 1) ^ 0x8408) : uint16_t(v >> 1);
        table[i] = v;
    }
    return table;
}

const std::array<uint16_t, 256> fcsTable = makeFcsTable();

size_t putEscaped(uint8_t byte, uint8_t *out)
{
    if (byte == Flag || byte == Escape) {
        out[0] = Escape;
        // 7E goes out as 7D 5E and 7D as 7D 5D, so a bare 7E can only be a flag.
        out[1] = byte ^ 0x20;
        return 2;
    }
    out[0] = byte;
    return 1;
}

} // namespace

uint16_t fcs16(const uint8_t *data, size_t len)
{
    if (len == 0)
        return 0;
    uint16_t fcs = 0xFFFF;
    for (size_t i = 0; i < len; ++i)
        fcs = uint16_t((fcs >> 8) ^ fcsTable[(fcs ^ data[i]) & 0xFF]);
    return uint16_t(~fcs);
}

size_t encodeFrame(const uint8_t *payload, size_t len, uint8_t *out)
{
    const uint16_t fcs = fcs16(payload, len);
    size_t n = 0;
    out[n++] = Flag;
    for (size_t i = 0; i < len; ++i)
        n += putEscaped(payload[i], out + n);
    // The checksum is stuffed too, since either of its bytes may equal a flag or escape.
    n += putEscaped(uint8_t(fcs & 0xFF), out + n);
    n += putEscaped(uint8_t(fcs >> 8), out + n);
    out[n++] = Flag;
    return n;
}

void FrameDecoder::reset()
{
    escaped = false;
    length = 0;
    std::memset(buffer, 0, sizeof buffer);
}

int FrameDecoder::feedByte(uint8_t byte)
{
    if (byte == Escape) {
        escaped = true;
        return 0;
    }
    if (byte == Flag) {
        // With two bytes or fewer the flag opens a frame instead of closing one.
        if (length > 2)
            return 1;
        escaped = false;
        length = 0;
        return 0;
    }
    if (escaped && (byte == 0x5D || byte == 0x5E)) {
        escaped = false;
        byte ^= 0x20;
    }
    if (length < Capacity)
        buffer[length++] = byte;
    return 0;
}

bool FrameDecoder::fcsMatches() const
{
    if (length < 3)
        return false;
    const uint16_t received = uint16_t(buffer[length - 2] | (buffer[length - 1] << 8));
    return received == fcs16(buffer, size_t(length - 2));
}

} // namespace frame
