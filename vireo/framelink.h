// Frames over HID reports: one frame out as one or more 65-byte output
// reports, one reply in from one report or accumulated over several.
#pragma once

#include "frame.h"
#include "hiddevice.h"

#include <atomic>

enum ReplyResult { ReplyOk = 0, ReplyCrcError = 1, ReplyTimeout = 2, ReplyWrongCode = 3 };

class FrameLink
{
public:
    static constexpr int EncodeCapacity = 262144;
    static constexpr int AccumCapacity = 1024;

    // The device used by every call until the next setDevice; null makes
    // every write fail and every read time out.
    void setDevice(HidHandle device) { dev = std::move(device); }
    // Reads give up early (as a time-out) once this becomes true.
    void setAbortFlag(const std::atomic<bool> *flag) { abort = flag; }

    // Throws stale input reports away: 200 non-blocking reads.
    void drainInput();
    // A frame that fits one report goes out as one; a longer one (an
    // information record full of escaped bytes) is carried like a long frame.
    bool writeShortFrame(const uint8_t *payload, size_t length, bool drainFirst);
    bool writeLongFrame(const uint8_t *payload, size_t length);

    // One report must hold the whole reply.
    ReplyResult readReply(uint8_t code, int timeoutMs);
    // Appends the next report to the accumulation and judges all of it; a
    // CRC error means "not complete yet" and keeps what came so far.
    ReplyResult readReplyAccumulated(uint8_t code, int timeoutMs);
    void clearAccumulation() { accumCount = 0; }

    // The decoded reply after ReplyOk: code, status, data, FCS.
    const frame::FrameDecoder &reply() const { return decoder; }

private:
    bool readReport(int timeoutMs, int &count);
    ReplyResult judge(uint8_t code) const;

    HidHandle dev;
    const std::atomic<bool> *abort = nullptr;
    frame::FrameDecoder decoder;
    uint8_t rxReport[frame::OutReportSize] = {};
    uint8_t accumBuffer[AccumCapacity] = {};
    int accumCount = 0;
    uint8_t encodeBuffer[EncodeCapacity];
};
