// What the debug print reader makes of the input reports it reads, without
// threads or devices: every frame a report completes is checked, and the
// payloads of the debug-output frames are handed back in order.
//
// Input report (64 bytes, no report id):
//   byte 0      count N of frame bytes that follow, 1..63
//   bytes 1..N  frame bytes (7E, escaped payload, FCS low, FCS high, 7E);
//               a frame may run over several reports, and one report may end
//               one frame and hold further ones
//
// Frame payloads from the programmer:
//   FA ...  acknowledgement of "start forwarding"   not handed on
//   FB ...  acknowledgement of "stop forwarding"    not handed on
//   other   debug output of the target              handed on whole
//
// Every frame a report completes is handed on, not only the first, so no
// debug output is lost when the programmer packs frames together.
#pragma once

#include "frame.h"

#include <QByteArray>
#include <QList>

class DebugFrames
{
public:
    // The longest payload handed on: what the decoder holds, less the FCS.
    // A longer frame cannot be checked and is dropped whole.
    static constexpr int MaxPayload = frame::FrameDecoder::Capacity - 2;

    // Forgets any frame begun so far.
    void reset();

    // Takes one input report of `length` bytes and appends the debug-output
    // payloads of the frames it completes to `out`. A report whose count is
    // 0, over 63 or past its length is ignored and returns false.
    bool takeReport(const uint8_t *report, int length, QList<QByteArray> &out);

private:
    frame::FrameDecoder decoder;
    bool overflowed = false; // the frame being read lost bytes past the capacity
};
