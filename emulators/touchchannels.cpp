/*
 * Answers the enter, leave and read requests and computes the counts from the channel and the time
 * since entering alone, so a given moment yields the same numbers each time. A read works only
 * between enter and leave. setTouchTime puts a fixed time in place of the clock for every instance
 * at once.
 */
#include "touchchannels.h"

#include <atomic>

namespace emu {

namespace {

enum : uint8_t { Enter = 0x01, Leave = 0x02, Read = 0x03 };

std::atomic<int> heldTime{-1};

QByteArray reply(uint8_t status, uint8_t sub)
{
    QByteArray out;
    out.append(char(TouchChannels::FrameCode));
    out.append(char(status));
    out.append(char(sub));
    return out;
}

void appendLe16(QByteArray &out, uint16_t value)
{
    out.append(char(value & 0xFF));
    out.append(char(value >> 8));
}

} // namespace

void setTouchTime(int ms)
{
    heldTime = ms;
}

uint16_t TouchChannels::baseline(int channel)
{
    return uint16_t(1000 + 100 * channel);
}

// A small wobble on every channel, and the finger on key 2 with a short
// rise and fall so the bar moves the way a real press does.
uint16_t TouchChannels::raw(int channel, int sinceEnter)
{
    // Stays within -3 and 3 and steps every 100 ms; 3 * channel keeps the channels out of step.
    const int wobble = (sinceEnter / 100 + 3 * channel) % 7 - 3;
    int count = baseline(channel) + wobble;
    if (channel == PressedKey - 1) {
        const int t = sinceEnter % PeriodMs;
        const int ramp = 150;
        if (t >= PressStartMs && t < PressEndMs) {
            // Distance to the nearer end of the press, so rise and fall mirror each other: at 1500
            // and 2499 ms it is 0 and adds 600 * 1 / 151 = 3 counts, from 1650 ms the full 600.
            const int in = qMin(t - PressStartMs, PressEndMs - 1 - t);
            count += in >= ramp ? PressCounts : PressCounts * (in + 1) / (ramp + 1);
        }
    }
    return uint16_t(count);
}

int TouchChannels::sinceEnter() const
{
    // Read once, since another thread may set it between test and return.
    const int held = heldTime;
    if (held >= 0)
        return held;
    using namespace std::chrono;
    return int(duration_cast<milliseconds>(steady_clock::now() - enteredAt).count());
}

QByteArray TouchChannels::receive(const QByteArray &request)
{
    if (request.size() != 2)
        return reply(0x01, request.size() > 1 ? uint8_t(request[1]) : 0x00);
    const uint8_t sub = uint8_t(request[1]);
    switch (sub) {
    case Enter: {
        active = true;
        enteredAt = std::chrono::steady_clock::now();
        QByteArray out = reply(0x00, Enter);
        out.append(char(Channels));
        return out;
    }
    case Leave:
        // Leaving when not in touch mode is no error: the PC may ask twice.
        active = false;
        return reply(0x00, Leave);
    case Read: {
        if (!active)
            return reply(0x01, Read);
        QByteArray out = reply(0x00, Read);
        out.append(char(Channels));
        // One time for all channels, so a reply shows a single moment.
        const int now = sinceEnter();
        for (int channel = 0; channel < Channels; ++channel) {
            appendLe16(out, raw(channel, now));
            appendLe16(out, baseline(channel));
        }
        return out;
    }
    default:
        return reply(0x01, sub);
    }
}

} // namespace emu
