// The emulated programmer's own reading of the Vireo frame format: checksums,
// byte stuffing and frame decoding. It deliberately shares no code with the
// tool's codec, so a mistake in either shows up against the other.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <optional>

namespace emu {

constexpr uint8_t FrameFlag = 0x7E;
constexpr uint8_t FrameEscape = 0x7D;

// CRC-16/XMODEM, used inside payloads. "123456789" -> 0x31C3.
uint16_t crc16Xmodem(const QByteArray &bytes);

// The frame check sequence, CRC-16/X-25. "123456789" -> 0x906E.
uint16_t fcs16(const QByteArray &payload);

// Flag, escaped payload, escaped FCS (low byte first), flag.
QByteArray encodeFrame(const QByteArray &payload);
// The same with the given FCS, right or not.
QByteArray encodeFrame(const QByteArray &payload, uint16_t fcs);

// Receive side, one byte at a time.
class FrameReader
{
public:
    // The frame's unescaped bytes (payload, then FCS) when this byte closes
    // one; nothing otherwise.
    std::optional<QByteArray> feed(uint8_t byte);
    void clear();

private:
    QByteArray held;
    bool escaped = false;
};

// The payload of a received frame whose last two bytes are its FCS; nothing
// when they do not match.
std::optional<QByteArray> checkedPayload(const QByteArray &frame);

} // namespace emu
