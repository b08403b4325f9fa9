// BLX reading with any bytes and any destination size, and the write/read
// round trip of whatever header and body the input holds.
#include "images/blx.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first byte picks the destination size, so short destinations are hit.
    const size_t capacity = size > 0 ? size_t(data[0]) * 3 : 0;
    std::vector<uint8_t> dest(capacity);
    BlxHeader header;
    const size_t body = parseBlx(data, size, header, dest.data(), capacity);
    if (body != (size > BlxHeaderSize ? size - BlxHeaderSize : 0))
        std::abort();
    for (size_t i = 0; i < BlxHeaderSize; ++i) {
        const uint8_t expected = i < size ? data[i] : 0;
        const uint8_t got = i < 4 ? header.burnCount[i] : header.snCode[i - 4];
        if (got != expected)
            std::abort();
    }
    const size_t copied = std::min(body, capacity);
    if (copied > 0 && std::memcmp(dest.data(), data + BlxHeaderSize, copied) != 0)
        std::abort();

    if (size >= BlxHeaderSize) {
        const QByteArray packed = packBlx(header, data + BlxHeaderSize, body);
        if (size_t(packed.size()) != size || std::memcmp(packed.constData(), data, size) != 0)
            std::abort();
    }
    return 0;
}
