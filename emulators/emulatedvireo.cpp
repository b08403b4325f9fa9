// The test-facing controls: each takes the device lock and hands on to the
// transport (hidtransport.cpp) or the programmer model (programmermodel.cpp).
#include "emulatedvireo.h"

#include "hidtransport.h"

namespace emu {

using Lock = std::lock_guard<std::mutex>;

struct EmulatedVireo::Impl
{
    HidTransport &t = HidTransport::instance();
};

EmulatedVireo::EmulatedVireo() : d(new Impl) {}

EmulatedVireo &EmulatedVireo::instance()
{
    static EmulatedVireo vireo;
    return vireo;
}

void EmulatedVireo::reset()
{
    Lock lock(d->t.mutex);
    d->t.reset();
}

void EmulatedVireo::setPresent(bool present)
{
    Lock lock(d->t.mutex);
    if (present)
        d->t.plug();
    else
        d->t.pull();
}

bool EmulatedVireo::isPresent() const
{
    Lock lock(d->t.mutex);
    return d->t.isPresent();
}

void EmulatedVireo::removeAfterReports(int reports)
{
    Lock lock(d->t.mutex);
    d->t.removeAfterReports(reports);
}

void EmulatedVireo::injectFault(Fault fault, int argument)
{
    Lock lock(d->t.mutex);
    d->t.model.injectFault(fault, argument);
}

void EmulatedVireo::clearFaults()
{
    Lock lock(d->t.mutex);
    d->t.model.clearFaults();
}

void EmulatedVireo::setEraseProgressReplies(int count)
{
    Lock lock(d->t.mutex);
    d->t.model.setEraseProgressReplies(count);
}

void EmulatedVireo::setFlashReadLength(int length)
{
    Lock lock(d->t.mutex);
    d->t.model.setFlashReadLength(length);
}

void EmulatedVireo::sendDebugOutput(const QByteArray &payload)
{
    Lock lock(d->t.mutex);
    if (d->t.isPresent() && d->t.model.memory().debugForwarding && !payload.isEmpty())
        d->t.send({Reply{payload}});
}

void EmulatedVireo::sendRawReport(const QByteArray &report)
{
    Lock lock(d->t.mutex);
    if (d->t.isPresent())
        d->t.sendRawReport(report);
}

VireoMemory EmulatedVireo::memory() const
{
    Lock lock(d->t.mutex);
    return d->t.model.memory();
}

void EmulatedVireo::setMemory(const VireoMemory &memory)
{
    Lock lock(d->t.mutex);
    d->t.model.memory() = memory;
}

QList<QByteArray> EmulatedVireo::requests() const
{
    Lock lock(d->t.mutex);
    return d->t.model.requests();
}

int EmulatedVireo::reportsWritten() const
{
    Lock lock(d->t.mutex);
    return d->t.reportsWritten();
}

int EmulatedVireo::reportsRead() const
{
    Lock lock(d->t.mutex);
    return d->t.reportsRead();
}

int EmulatedVireo::openHandles() const
{
    Lock lock(d->t.mutex);
    return d->t.openHandles();
}

} // namespace emu
