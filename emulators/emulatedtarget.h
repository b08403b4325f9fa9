// A target chip printing on its debug output, as the emulated programmer
// forwards it while forwarding is on: a counter line every 100 ms
// ("target tick 000042\r\n") and, with every 20th line, a burst of binary
// bytes (00..FF and back, flag and escape bytes and zeros included), each as
// a frame payload of its own.
//
// The output is off unless switched on (setOutputEnabled), so tests that
// assert exact frames see none of it; the demo program switches it on.
#pragma once

#include <QByteArray>
#include <QList>
#include <chrono>

namespace emu {

class EmulatedTarget
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds LinePeriod{100};
    static constexpr int LinesPerBurst = 20;
    static constexpr int BurstBytes = 48;

    // Process-wide switch, off at start.
    static void setOutputEnabled(bool on);
    static bool outputEnabled();

    // What the target has printed since the last call, as payloads in
    // order, when the output is switched on. The target counts on from its
    // first call whether forwarding is on or not; what it prints while
    // forwarding is off is lost, as a real programmer forwards only what
    // arrives while forwarding is on.
    QList<QByteArray> due(bool forwarding, Clock::time_point now);

    // When the next output is due; max() when none is coming.
    Clock::time_point nextDue(bool forwarding) const;

    // The text of counter line n and the bytes of burst n.
    static QByteArray line(unsigned n);
    static QByteArray burst(unsigned n);

private:
    bool running = false;
    unsigned lines = 0;
    Clock::time_point next;
};

} // namespace emu
