// The Zelko's chunk dispatch and version parsing: any bytes, cut into any
// chunks, in any awaited state. Every frame written is whole and numbered
// with its complement, the image is never read past its end, and the dump
// counter stays within one dump.
#include "zelko/zelkoprotocol.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const int length = data[1] & 1 ? 64 : 256;
    bool frameBroken = false;
    ZelkoProtocol protocol([&](const QByteArray &bytes) {
        const bool frame = bytes.size() > 1;
        // Download blocks carry `length` bytes, the EEPROM block always 256.
        const bool sized = bytes.size() == length + 5 || bytes.size() == 256 + 5;
        if (frame && (!sized || uint8_t(bytes[0]) != 0xA6 ||
                      uint8_t(bytes[2]) != uint8_t(255 - uint8_t(bytes[1]))))
            frameBroken = true;
        return true;
    });
    ZelkoTransfer transfer;
    transfer.image = QByteArray(1000, '\x5A');
    transfer.header = QByteArray(256, '\x01');
    transfer.blockLength = length;
    transfer.eepromFollows = true;
    transfer.eeprom = QByteArray(256, '\x02');
    transfer.eraseSteps = 63;
    protocol.begin(ZelkoProtocol::State(data[0] % 10), transfer);

    // Each chunk is a length byte and that many bytes (what is left, if less).
    for (size_t at = 2; at < size;) {
        const size_t want = size_t(data[at]) + 1;
        const size_t take = std::min(want, size - at - 1);
        if (take == 0)
            break;
        protocol.handleChunk(QByteArray(reinterpret_cast<const char *>(data + at + 1), int(take)));
        at += 1 + take;
        if (frameBroken || protocol.imageBytesSent() < 0 ||
            protocol.imageBytesSent() > transfer.image.size() || protocol.dumpedBytes() < 0 ||
            protocol.dumpedBytes() >= 128)
            std::abort();
    }
    return 0;
}
