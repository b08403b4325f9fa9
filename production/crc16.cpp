/*
 * Folds the data into the checksum one byte at a time through a table filled once at start-up.
 */
#include "crc16.h"

#include <array>

namespace {

std::array<uint16_t, 256> makeTable()
{
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t v = uint16_t(i << 8);
        // Entry 1 starts as 0x0100, reaches 0x8000 after seven shifts, and the eighth drops that
        // bit and leaves 0x1021.
        for (int bit = 0; bit < 8; ++bit)
            v = (v & 0x8000) ? uint16_t((v << 1) ^ 0x1021) : uint16_t(v << 1);
        table[i] = v;
    }
    return table;
}

const std::array<uint16_t, 256> table = makeTable();

} // namespace

uint16_t crc16Xmodem(const uint8_t *data, size_t length)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < length; ++i)
        crc = uint16_t((crc << 8) ^ table[((crc >> 8) ^ data[i]) & 0xFF]);
    return crc;
}
