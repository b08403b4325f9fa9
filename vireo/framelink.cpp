/*
 * Carries command frames to the programmer and its replies back over HID reports. Writing encodes
 * the payload once and cuts the result into reports; reading takes one report per call, decodes it
 * and judges checksum and code. The accumulating read keeps raw bytes between calls, so a reply
 * longer than one report can be put together.
 */
#include "framelink.h"

#include <cstring>

void FrameLink::drainInput()
{
    if (!dev)
        return;
    // Throws away what is read, so an old reply is not taken for the answer to the next command.
    // The fixed count ends the loop even if the device keeps sending.
    for (int round = 0; round < 100; ++round) {
        dev->readNow(rxReport, sizeof rxReport);
        dev->readNow(rxReport, sizeof rxReport);
    }
}

bool FrameLink::writeShortFrame(const uint8_t *payload, size_t length, bool drainFirst)
{
    if (drainFirst)
        drainInput();
    return writeLongFrame(payload, length);
}

bool FrameLink::writeLongFrame(const uint8_t *payload, size_t length)
{
    // The worst case is every payload and checksum byte escaped: 2 * length + 4, plus two flags.
    if (!dev || 2 * length + 6 > sizeof encodeBuffer)
        return false;
    std::memset(encodeBuffer, 0, 2 * length + 6);
    const size_t encoded = frame::encodeFrame(payload, length, encodeBuffer);
    for (size_t sent = 0; sent < encoded;) {
        // 100 encoded bytes go out as reports of 63 and 37, the second padded with zeros.
        const size_t n = qMin<size_t>(frame::MaxReportPayload, encoded - sent);
        uint8_t report[frame::OutReportSize] = {};
        report[1] = uint8_t(n);
        std::memcpy(report + 2, encodeBuffer + sent, n);
        if (dev->write(report, sizeof report) != frame::OutReportSize)
            return false;
        sent += n;
    }
    return true;
}

// False on time-out or a gone device. count is the report's frame-byte
// count, 0 when the report is malformed (a count of 0, above 63, or past
// the bytes that arrived).
bool FrameLink::readReport(int timeoutMs, int &count)
{
    const int got = dev ? dev->read(rxReport, sizeof rxReport, timeoutMs, abort) : 0;
    if (got <= 0)
        return false;
    count = rxReport[0];
    // Byte 0 is the count itself, so 64 bytes read hold at most 63 frame bytes. A malformed report
    // still returns true, and the caller then sees a checksum error, not a time-out.
    if (count > frame::MaxReportPayload || count >= got)
        count = 0;
    return true;
}

ReplyResult FrameLink::judge(uint8_t code) const
{
    // Every reply holds at least its code and status before the FCS.
    if (decoder.length < 4 || !decoder.fcsMatches())
        return ReplyCrcError;
    return decoder.buffer[0] == code ? ReplyOk : ReplyWrongCode;
}

ReplyResult FrameLink::readReply(uint8_t code, int timeoutMs)
{
    decoder.reset();
    int count = 0;
    if (!readReport(timeoutMs, count))
        return ReplyTimeout;
    for (int i = 1; i <= count; ++i)
        decoder.feedByte(rxReport[i]);
    return judge(code);
}

ReplyResult FrameLink::readReplyAccumulated(uint8_t code, int timeoutMs)
{
    decoder.reset();
    int count = 0;
    if (!readReport(timeoutMs, count))
        return ReplyTimeout;
    if (accumCount + count > AccumCapacity)
        accumCount = 0; // never completes within the buffer: start over
    std::memcpy(accumBuffer + accumCount, rxReport + 1, size_t(count));
    accumCount += count;
    // Decodes again from the first kept byte, because the decoder was reset on entry.
    for (int i = 0; i < accumCount; ++i)
        decoder.feedByte(accumBuffer[i]);
    const ReplyResult result = judge(code);
    // A checksum error may only mean that the frame is not complete yet, so the bytes stay for the
    // next call: an 80-byte frame gives 63 bytes first and 17 more on the second call. Any other
    // verdict ends the reply and empties the buffer.
    if (result != ReplyCrcError)
        accumCount = 0;
    return result;
}
