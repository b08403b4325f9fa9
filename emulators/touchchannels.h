// The emulated programmer's touch-key mode: a few key channels whose counts
// move as if a finger pressed key 2 every few seconds. Its own reading of
// the touch frames (code 0xE4, sub-code in byte 1; replies code, status,
// sub-code, data), independent of the tool's.
#pragma once

#include <QByteArray>
#include <chrono>
#include <cstdint>

namespace emu {

class TouchChannels
{
public:
    static constexpr uint8_t FrameCode = 0xE4;
    static constexpr int Channels = 4;
    static constexpr int PressedKey = 2; // 1-based, as the panel numbers them
    // Key 2 is pressed from PressStartMs to PressEndMs of every PeriodMs after
    // touch mode was entered.
    static constexpr int PeriodMs = 3000;
    static constexpr int PressStartMs = 1500;
    static constexpr int PressEndMs = 2500;
    static constexpr int PressCounts = 600; // what the finger adds to the raw count

    // The reply to one touch request (its code first).
    QByteArray receive(const QByteArray &request);
    // Out of touch mode, as after a power cycle.
    void reset() { active = false; }
    bool inTouchMode() const { return active; }

    // Counts of channel (0-based) at `sinceEnter` ms after touch mode began.
    static uint16_t baseline(int channel);
    static uint16_t raw(int channel, int sinceEnter);

private:
    int sinceEnter() const;

    bool active = false;
    std::chrono::steady_clock::time_point enteredAt;
};

// Holds the channels' clock at `ms` after entering touch mode, so a test
// sees a chosen moment; a negative value lets it run with the real clock.
void setTouchTime(int ms);

} // namespace emu
