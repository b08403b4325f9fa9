#include "touchlink.h"

#include "vireo/framelink.h"

#include <QDeadlineTimer>
#include <QtGlobal>

namespace Station {

TouchLink::TouchLink() : link(std::make_unique<FrameLink>()) {}

TouchLink::~TouchLink() = default;

void TouchLink::setDevice(HidHandle device)
{
    link->setDevice(std::move(device));
}

// Stale reports are drained first; a reply spread over several reports is
// gathered until it is whole or the time is up. Another frame (not a touch
// reply) is passed over; bytes that never made a good frame are Garbled.
TouchLink::Exchange TouchLink::exchange(const TouchFrames::Request &request, int timeoutMs)
{
    link->clearAccumulation();
    if (!link->writeShortFrame(request.data(), request.size(), true))
        return Exchange::SendFailed;
    const QDeadlineTimer deadline(timeoutMs);
    bool garbled = false;
    for (;;) {
        const ReplyResult result =
            link->readReplyAccumulated(TouchFrames::Code, int(deadline.remainingTime()));
        if (result == ReplyOk)
            return Exchange::Answered;
        garbled = garbled || result == ReplyCrcError;
        if (result == ReplyTimeout || deadline.hasExpired())
            return garbled ? Exchange::Garbled : Exchange::NoAnswer;
    }
}

// The decoded reply without its FCS.
const uint8_t *TouchLink::replyPayload() const
{
    return link->reply().buffer;
}

size_t TouchLink::replyLength() const
{
    return size_t(qMax(0, link->reply().length - 2));
}

TouchLink::Exchange TouchLink::enter(int timeoutMs, TouchModeReply &reply)
{
    const Exchange sent = exchange(TouchFrames::enterRequest(), timeoutMs);
    if (sent == Exchange::Answered)
        reply = TouchFrames::decodeEnterReply(replyPayload(), replyLength());
    return sent;
}

TouchLink::Exchange TouchLink::leave(int timeoutMs, TouchModeReply &reply)
{
    const Exchange sent = exchange(TouchFrames::leaveRequest(), timeoutMs);
    if (sent == Exchange::Answered)
        reply = TouchFrames::decodeLeaveReply(replyPayload(), replyLength());
    return sent;
}

TouchLink::Exchange TouchLink::readChannels(int timeoutMs, TouchChannels &reply)
{
    const Exchange sent = exchange(TouchFrames::readChannelsRequest(), timeoutMs);
    if (sent == Exchange::Answered)
        reply = TouchFrames::decodeChannelsReply(replyPayload(), replyLength());
    return sent;
}

} // namespace Station
