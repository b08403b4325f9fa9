/*
 * Checks the programmer's touch-mode replies and turns them into typed results. Each decoder
 * passes its payload through one shared header check, then adds the length and count rules of its
 * own reply; data fields are filled only after every check has passed, so a result that isn't Ok
 * keeps zero counts.
 */
#include "touchframes.h"

namespace TouchFrames {

namespace {

constexpr size_t HeaderSize = 3; // code, status, sub-code

// Ok or Refused when the payload is a reply to `sub` as far as its header
// goes; Malformed otherwise. A refusal may end after the status byte.
ReplyState header(const uint8_t *payload, size_t length, uint8_t sub)
{
    if (!payload || length < 2 || payload[0] != Code)
        return ReplyState::Malformed;
    // Length 2 is tested first, so payload[2] is read only when it exists: E4 05 is Refused, while
    // E4 05 02 is Malformed when `sub` is 1.
    if (payload[1] != 0)
        return length == 2 || payload[2] == sub ? ReplyState::Refused : ReplyState::Malformed;
    if (length < HeaderSize || payload[2] != sub)
        return ReplyState::Malformed;
    return ReplyState::Ok;
}

bool countInRange(int n)
{
    return n >= 1 && n <= MaxChannels;
}

uint16_t le16(const uint8_t *bytes)
{
    return uint16_t(bytes[0] | (bytes[1] << 8));
}

} // namespace

ModeReply decodeEnterReply(const uint8_t *payload, size_t length)
{
    ModeReply reply;
    reply.state = header(payload, length, SubEnter);
    if (reply.state != ReplyState::Ok)
        return reply;
    if (length != HeaderSize + 1 || !countInRange(payload[3])) {
        reply.state = ReplyState::Malformed;
        return reply;
    }
    reply.channels = payload[3];
    return reply;
}

ModeReply decodeLeaveReply(const uint8_t *payload, size_t length)
{
    ModeReply reply;
    reply.state = header(payload, length, SubLeave);
    if (reply.state == ReplyState::Ok && length != HeaderSize)
        reply.state = ReplyState::Malformed;
    return reply;
}

ChannelsReply decodeChannelsReply(const uint8_t *payload, size_t length)
{
    ChannelsReply reply;
    reply.state = header(payload, length, SubReadChannels);
    if (reply.state != ReplyState::Ok)
        return reply;
    // The first test guards the read of payload[3], and the range test keeps the loop within the
    // 16-entry array. With n = 2 the length must be exactly 3 + 1 + 2 * 4 = 12.
    if (length < HeaderSize + 1 || !countInRange(payload[3]) ||
        length != HeaderSize + 1 + size_t(payload[3]) * ChannelBytes) {
        reply.state = ReplyState::Malformed;
        return reply;
    }
    reply.count = payload[3];
    for (int i = 0; i < reply.count; ++i) {
        const uint8_t *at = payload + HeaderSize + 1 + i * ChannelBytes;
        reply.channels[size_t(i)] = {le16(at), le16(at + 2)};
    }
    return reply;
}

} // namespace TouchFrames
