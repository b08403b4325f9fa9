// The touch-key tuning exchange with the programmer: enter and leave touch
// mode, and read the key channels while in it. Payloads only (the frame
// layer adds flags, escaping and FCS); multi-byte numbers little-endian.
//
// All touch frames share the frame code 0xE4; byte 1 of a request is its
// sub-code, byte 2 of a reply repeats it.
//
// Requests, PC -> programmer:
//
//   | Bytes  | Meaning                  |
//   |--------|--------------------------|
//   | E4 01  | enter touch mode         |
//   | E4 02  | leave touch mode         |
//   | E4 03  | read the key channels    |
//
// Replies, programmer -> PC (st: status, 0 = done; a refusal may stop after
// the status byte):
//
//   | Bytes               | Meaning                                        |
//   |---------------------|------------------------------------------------|
//   | E4 st 01 n          | entered; n key channels, 1..16                 |
//   | E4 st 02            | left                                           |
//   | E4 st 03 n c1 .. cn | n channels, 1..16, each 4 bytes:               |
//   |                     |   raw count (2), baseline count (2)            |
//
// Example: E4 00 03 02 E8 03 E8 03 4A 06 4C 04 reads two channels: raw 1000
// on baseline 1000, raw 1610 on baseline 1100 (key 2 pressed).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace TouchFrames {

constexpr uint8_t Code = 0xE4;

enum Sub : uint8_t {
    SubEnter = 0x01,
    SubLeave = 0x02,
    SubReadChannels = 0x03,
};

constexpr int MaxChannels = 16;
constexpr int ChannelBytes = 4;
constexpr int RequestSize = 2;

using Request = std::array<uint8_t, RequestSize>;
inline Request enterRequest()
{
    return {Code, SubEnter};
}
inline Request leaveRequest()
{
    return {Code, SubLeave};
}
inline Request readChannelsRequest()
{
    return {Code, SubReadChannels};
}

enum class ReplyState {
    Ok,
    Refused,   // a well-formed reply with a status other than 0
    Malformed, // another code or sub-code, a wrong length, a count out of range
};

struct ModeReply
{
    ReplyState state = ReplyState::Malformed;
    int channels = 0; // enter replies only
};

struct ChannelSample
{
    uint16_t raw = 0;
    uint16_t baseline = 0;
    // What a finger adds to the count; negative while the count drifts below.
    int difference() const { return int(raw) - int(baseline); }
};

struct ChannelsReply
{
    ReplyState state = ReplyState::Malformed;
    int count = 0;
    std::array<ChannelSample, MaxChannels> channels{};
};

// Each takes the decoded payload without its FCS. A length that does not
// fit the table is Malformed; nothing is read past `length`.
ModeReply decodeEnterReply(const uint8_t *payload, size_t length);
ModeReply decodeLeaveReply(const uint8_t *payload, size_t length);
ChannelsReply decodeChannelsReply(const uint8_t *payload, size_t length);

} // namespace TouchFrames
