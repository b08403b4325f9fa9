#include "emulatedtarget.h"

#include <atomic>

namespace emu {

namespace {

std::atomic<bool> enabled{false};

constexpr int MaxLinesAtOnce = 10;

} // namespace

void EmulatedTarget::setOutputEnabled(bool on)
{
    enabled = on;
}

bool EmulatedTarget::outputEnabled()
{
    return enabled;
}

QByteArray EmulatedTarget::line(unsigned n)
{
    return QByteArrayLiteral("target tick ") + QByteArray::number(n).rightJustified(6, '0') +
           QByteArrayLiteral("\r\n");
}

QByteArray EmulatedTarget::burst(unsigned n)
{
    QByteArray bytes(BurstBytes, '\0');
    for (int i = 0; i < BurstBytes; ++i)
        bytes[i] = char((n * 37 + unsigned(i) * 0x7D) & 0xFF);
    bytes[0] = char(0x01); // never taken for an acknowledgement (FA, FB)
    bytes[1] = char(0x7E);
    bytes[2] = char(0x7D);
    bytes[3] = 0;
    return bytes;
}

QList<QByteArray> EmulatedTarget::due(bool forwarding, Clock::time_point now)
{
    QList<QByteArray> out;
    if (!enabled)
        return out;
    if (!running) {
        running = true;
        next = now + LinePeriod;
        return out;
    }
    if (next > now)
        return out;
    const long long fallen = (now - next) / LinePeriod + 1;
    next += fallen * LinePeriod;
    // Lines printed while forwarding was off are lost; so are lines beyond
    // the last few after a long stall (a debugger break, a suspended test).
    const long long printed = forwarding ? qMin<long long>(fallen, MaxLinesAtOnce) : 0;
    lines += unsigned(fallen - printed);
    for (long long i = 0; i < printed; ++i) {
        ++lines;
        out << line(lines);
        if (lines % LinesPerBurst == 0)
            out << burst(lines / LinesPerBurst);
    }
    return out;
}

EmulatedTarget::Clock::time_point EmulatedTarget::nextDue(bool forwarding) const
{
    if (!forwarding || !enabled || !running)
        return Clock::time_point::max();
    return next;
}

} // namespace emu
