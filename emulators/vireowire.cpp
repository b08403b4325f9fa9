#include "vireowire.h"

namespace emu {

namespace {

// Bounds what a sender that never closes a frame can make us hold; the
// largest real request is a bit over 1 KiB.
constexpr int MaxHeld = 4096;

void appendEscaped(QByteArray &out, uint8_t byte)
{
    if (byte == FrameFlag || byte == FrameEscape) {
        out.append(char(FrameEscape));
        out.append(char(byte ^ 0x20));
    } else {
        out.append(char(byte));
    }
}

} // namespace

// Bit by bit on purpose: the tool uses a table.
uint16_t crc16Xmodem(const QByteArray &bytes)
{
    uint16_t crc = 0;
    for (char c : bytes) {
        crc ^= uint16_t(uint8_t(c) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

uint16_t fcs16(const QByteArray &payload)
{
    uint16_t crc = 0xFFFF;
    for (char c : payload) {
        crc ^= uint8_t(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0x8408) : uint16_t(crc >> 1);
    }
    return uint16_t(~crc);
}

QByteArray encodeFrame(const QByteArray &payload)
{
    return encodeFrame(payload, fcs16(payload));
}

QByteArray encodeFrame(const QByteArray &payload, uint16_t fcs)
{
    QByteArray out;
    out.reserve(payload.size() + 8);
    out.append(char(FrameFlag));
    for (char c : payload)
        appendEscaped(out, uint8_t(c));
    appendEscaped(out, uint8_t(fcs & 0xFF));
    appendEscaped(out, uint8_t(fcs >> 8));
    out.append(char(FrameFlag));
    return out;
}

std::optional<QByteArray> FrameReader::feed(uint8_t byte)
{
    if (byte == FrameEscape) {
        escaped = true;
        return std::nullopt;
    }
    if (byte == FrameFlag) {
        // Two bytes or fewer cannot be a frame: this flag opens the next one.
        std::optional<QByteArray> frame;
        if (held.size() > 2)
            frame = held;
        clear();
        return frame;
    }
    // An escape holds until a 0x5D or 0x5E takes it; any other byte is
    // stored as it is and leaves it pending.
    if (escaped && (byte == 0x5D || byte == 0x5E)) {
        byte ^= 0x20;
        escaped = false;
    }
    if (held.size() < MaxHeld)
        held.append(char(byte));
    return std::nullopt;
}

void FrameReader::clear()
{
    held.clear();
    escaped = false;
}

std::optional<QByteArray> checkedPayload(const QByteArray &frame)
{
    if (frame.size() < 3)
        return std::nullopt;
    const QByteArray payload = frame.left(frame.size() - 2);
    const uint16_t fcs = fcs16(payload);
    if (uint8_t(frame[frame.size() - 2]) != (fcs & 0xFF) ||
        uint8_t(frame[frame.size() - 1]) != (fcs >> 8))
        return std::nullopt;
    return payload;
}

} // namespace emu
