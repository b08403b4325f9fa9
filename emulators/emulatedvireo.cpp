// The test-facing controls: each takes the device lock and hands on to the
// transport (hidtransport.cpp) or the programmer model (programmermodel.cpp).
#include "emulatedvireo.h"

#include "hidtransport.h"

namespace emu {

using Lock = std::lock_guard<std::mutex>;

// Holds a reference, so this class is a thin front and the device state stays with the transport.
// The reference also lets the const getters lock the transport's mutex.
struct EmulatedVireo::Impl
{
    HidTransport &t;
};

EmulatedVireo::EmulatedVireo(int index) : d(new Impl{HidTransport::device(index)}) {}

EmulatedVireo &EmulatedVireo::instance()
{
    return device(0);
}

EmulatedVireo &EmulatedVireo::device(int index)
{
    static EmulatedVireo *devices[MaxDevices] = {};
    static std::once_flag made;
    // The whole table is filled on first use, once even when several threads ask together. The
    // entries are not deleted, so a returned reference stays good until the process ends.
    std::call_once(made, [] {
        for (int i = 0; i < MaxDevices; ++i)
            devices[i] = new EmulatedVireo(i);
    });
    // An index out of range is clamped, not refused: -1 gives the first programmer and 16 gives
    // the last, index 15.
    return *devices[qBound(0, index, MaxDevices - 1)];
}

void EmulatedVireo::setAttached(int count)
{
    HidTransport::setAttached(count);
}

int EmulatedVireo::attached()
{
    return HidTransport::attached();
}

QByteArray EmulatedVireo::path() const
{
    return d->t.path();
}

QString EmulatedVireo::serial() const
{
    return d->t.serial();
}

void EmulatedVireo::reset()
{
    Lock lock(d->t.mutex);
    d->t.reset();
}

void EmulatedVireo::setOpenable(bool openable)
{
    Lock lock(d->t.mutex);
    d->t.openable = openable;
}

void EmulatedVireo::setPaced(bool paced)
{
    Lock lock(d->t.mutex);
    d->t.paced = paced;
}

void EmulatedVireo::injectFaultAfter(int requests, Fault fault, int argument)
{
    Lock lock(d->t.mutex);
    // Goes to the transport, unlike injectFault, which hands its fault straight to the model.
    d->t.faultAfterRequests(requests, fault, argument);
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

void EmulatedVireo::setStoredImageDiffers(bool differs)
{
    Lock lock(d->t.mutex);
    d->t.model.setStoredImageDiffers(differs);
}

void EmulatedVireo::sendDebugOutput(const QByteArray &payload)
{
    Lock lock(d->t.mutex);
    // Presence and forwarding are tested under the same lock as the send, so neither can change in
    // between. A payload that fails a test is dropped without notice.
    if (d->t.isPresent() && d->t.model.memory().debugForwarding && !payload.isEmpty())
        d->t.send({Reply{payload}});
}

void EmulatedVireo::sendRawReport(const QByteArray &report)
{
    Lock lock(d->t.mutex);
    // Needs the device present but not forwarding, since the bytes need not be debug output.
    if (d->t.isPresent())
        d->t.sendRawReport(report);
}

VireoMemory EmulatedVireo::memory() const
{
    Lock lock(d->t.mutex);
    // The returned copy is made before the lock is released, so it shows one moment of the
    // programmer's state.
    return d->t.model.memory();
}

void EmulatedVireo::setMemory(const VireoMemory &memory)
{
    Lock lock(d->t.mutex);
    // Replaces everything kept. A caller that reads memory(), edits it and sets it back overwrites
    // whatever the programmer stored between the two calls.
    d->t.model.memory() = memory;
}

QList<QByteArray> EmulatedVireo::requests() const
{
    Lock lock(d->t.mutex);
    // A deep copy: an implicitly shared one would be detached later by the
    // programmer's thread while the caller reads it.
    QList<QByteArray> copy;
    copy.reserve(d->t.model.requests().size());
    // Building from pointer and length is what copies the bytes; appending the request itself
    // would share its buffer.
    for (const QByteArray &request : d->t.model.requests())
        copy.append(QByteArray(request.constData(), request.size()));
    return copy;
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
