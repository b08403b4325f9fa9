// Vireo frame codec: byte-stuffed frames (7E ... FCS 7E) carried in 64-byte
// HID reports. Pure functions and a decoder; no device access here.
#pragma once

#include "production/crc16.h"

#include <cstddef>
#include <cstdint>

namespace frame {

constexpr uint8_t Flag = 0x7E;
constexpr uint8_t Escape = 0x7D;
constexpr int ReportSize = 64;       // input report, no report id
constexpr int OutReportSize = 65;    // output report, report id 0 first
constexpr int MaxReportPayload = 63; // frame bytes one report carries

// CRC-16/XMODEM, the checksum inside payloads (shared with the Zelko).
inline uint16_t crc16Xmodem(const uint8_t *data, size_t len)
{
    return ::crc16Xmodem(data, len);
}

// FCS-16 of RFC 1662 (CRC-16/X-25). "123456789" -> 0x906E; empty -> 0x0000.
uint16_t fcs16(const uint8_t *data, size_t len);

// Encodes payload into out (capacity at least 2 * len + 6) and returns the
// encoded length: flag, escaped payload, escaped FCS low/high, flag.
size_t encodeFrame(const uint8_t *payload, size_t len, uint8_t *out);

// Receive side: one byte at a time. Holds up to Capacity decoded bytes; later
// bytes are dropped.
struct FrameDecoder
{
    static constexpr int Capacity = 2048;

    bool escaped = false;
    int length = 0;
    uint8_t buffer[Capacity] = {};

    void reset();
    // 1 when a closing flag ends a frame of more than two bytes, else 0.
    int feedByte(uint8_t byte);
    // The decoded bytes end with a matching FCS over what precedes it, and
    // hold at least a code byte.
    bool fcsMatches() const;
};

} // namespace frame
