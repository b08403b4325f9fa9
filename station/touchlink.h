// The touch-key exchange over the programmer link, for the touch panel:
// enter and leave touch mode, read the key channels. Each exchange waits a
// bounded time in the caller's thread.
#pragma once

#include "vireo/hiddevice.h"
#include "vireo/touchframes.h"

#include <memory>

class FrameLink;

namespace Station {

// The touch replies as the panel shows them.
using TouchReplyState = TouchFrames::ReplyState;
using TouchModeReply = TouchFrames::ModeReply;
using TouchChannels = TouchFrames::ChannelsReply;
using TouchSample = TouchFrames::ChannelSample;

class TouchLink
{
public:
    // Why an exchange brought a reply or none.
    enum class Exchange { Answered, NoAnswer, Garbled, SendFailed };

    TouchLink();
    ~TouchLink();

    void setDevice(HidHandle device);

    Exchange enter(int timeoutMs, TouchModeReply &reply);
    Exchange leave(int timeoutMs, TouchModeReply &reply);
    Exchange readChannels(int timeoutMs, TouchChannels &reply);

private:
    Exchange exchange(const TouchFrames::Request &request, int timeoutMs);
    const uint8_t *replyPayload() const;
    size_t replyLength() const;

    std::unique_ptr<FrameLink> link;
};

} // namespace Station
