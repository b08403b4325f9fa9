/*
 * Opens, lists and closes programmers through hidapi and serialises the calls made on them.
 * Opening and enumerating run under one process-wide mutex; the helpers ending in Locked expect it
 * to be held already, so a method can open and enumerate under one lock. An open device uses its
 * own callLock instead. write() and readNow() announce themselves in waitingCalls before taking
 * it, and read() gives way to them between its short slices.
 */
#include "hiddevice.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <cerrno>
#include <hidapi/hidapi.h>
#include <thread>
#include <unistd.h>

namespace {

using Lock = std::lock_guard<std::mutex>;

// A failed open: EACCES from the open itself, or a device node this user may
// not read and write (hidapi does not keep errno intact on every path).
HidOpenFailure failureOf(int error, const QByteArray &path)
{
    if (error == EACCES || error == EPERM)
        return HidOpenFailure::NoPermission;
    if (QFileInfo::exists(QString::fromLocal8Bit(path)) &&
        ::access(path.constData(), R_OK | W_OK) != 0 && (errno == EACCES || errno == EPERM))
        return HidOpenFailure::NoPermission;
    return HidOpenFailure::Failed;
}

// With the global lock held.
hid_device *openLocked(const QByteArray &path, HidOpenFailure &failure)
{
    hid_init();
    // A failed open may leave errno untouched; a leftover EACCES would then be reported as a
    // permission problem.
    errno = 0;
    hid_device *handle = hid_open_path(path.constData());
    failure = handle ? HidOpenFailure::None : failureOf(errno, path);
    return handle;
}

// With the global lock held.
QList<HidDeviceInfo> enumerateLocked(uint16_t vendorId, uint16_t productId)
{
    hid_init();
    QList<HidDeviceInfo> found;
    hid_device_info *list = hid_enumerate(vendorId, productId);
    for (const hid_device_info *info = list; info; info = info->next) {
        HidDeviceInfo device;
        device.path = QByteArray(info->path ? info->path : "");
        if (info->serial_number)
            device.serial = QString::fromWCharArray(info->serial_number).trimmed();
        found.append(device);
    }
    // The path and serial were copied out above because the strings belong to the list and go with
    // it.
    hid_free_enumeration(list);
    return found;
}

} // namespace

std::mutex &HidDevice::globalLock()
{
    static std::mutex mutex;
    return mutex;
}

// hid_open takes the first device the enumeration lists: that one's path
// and serial number describe it.
std::shared_ptr<HidDevice> HidDevice::open(uint16_t vendorId, uint16_t productId)
{
    Lock locker(globalLock());
    hid_init();
    hid_device *handle = hid_open(vendorId, productId, nullptr);
    if (!handle)
        return nullptr;
    hid_set_nonblocking(handle, 1);
    const QList<HidDeviceInfo> listed = enumerateLocked(vendorId, productId);
    // value(0) yields an empty path and serial if the device has left the list since it was
    // opened.
    const HidDeviceInfo first = listed.value(0);
    return std::shared_ptr<HidDevice>(new HidDevice(handle, first.path, first.serial));
}

std::shared_ptr<HidDevice> HidDevice::openPath(const QByteArray &path, HidOpenFailure *failure)
{
    Lock locker(globalLock());
    // Stays NotFound for an empty path, which is not tried; otherwise openLocked overwrites it.
    HidOpenFailure why = HidOpenFailure::NotFound;
    hid_device *handle = path.isEmpty() ? nullptr : openLocked(path, why);
    if (failure)
        *failure = why;
    if (!handle)
        return nullptr;
    hid_set_nonblocking(handle, 1);
    QString serial;
    for (const HidDeviceInfo &listed : enumerateLocked(VendorId, ProductId))
        if (listed.path == path)
            serial = listed.serial;
    return std::shared_ptr<HidDevice>(new HidDevice(handle, path, serial));
}

QList<HidDeviceInfo> HidDevice::enumerate(uint16_t vendorId, uint16_t productId)
{
    Lock locker(globalLock());
    return enumerateLocked(vendorId, productId);
}

HidOpenFailure HidDevice::whyNotOpened(uint16_t vendorId, uint16_t productId)
{
    // enumerate() has released the global lock again before openPath() takes it; holding it across
    // the loop would deadlock.
    const QList<HidDeviceInfo> attached = enumerate(vendorId, productId);
    if (attached.isEmpty())
        return HidOpenFailure::NotFound;
    HidOpenFailure why = HidOpenFailure::Failed;
    for (const HidDeviceInfo &device : attached) {
        HidOpenFailure failure;
        if (openPath(device.path, &failure))
            return HidOpenFailure::None; // it has come free since
        // A permission problem on one device outweighs other failures, whatever order they come
        // in.
        if (failure == HidOpenFailure::NoPermission)
            why = failure;
    }
    return why;
}

HidDevice::~HidDevice()
{
    Lock locker(callLock);
    hid_close(handle);
}

// A short call says it is waiting, so that a reader going round its slices
// lets it in: a mutex alone gives no such turn.
class HidDevice::ShortCall
{
public:
    explicit ShortCall(HidDevice &device) : device(device)
    {
        // Counted before locking and uncounted once the lock is held, so the count covers just the
        // wait.
        ++device.waitingCalls;
        device.callLock.lock();
        --device.waitingCalls;
    }
    ~ShortCall() { device.callLock.unlock(); }

private:
    HidDevice &device;
};

int HidDevice::write(const uint8_t *report, size_t length)
{
    ShortCall call(*this);
    return hid_write(handle, report, length);
}

int HidDevice::readNow(uint8_t *buffer, size_t length)
{
    ShortCall call(*this);
    return hid_read(handle, buffer, length);
}

int HidDevice::read(uint8_t *buffer, size_t length, int timeoutMs, const std::atomic<bool> *abort)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // A 50 ms wait becomes slices of about 20, 20 and 10 ms; a time-out of 0 still makes one
        // read.
        const int slice = int(qMin<qint64>(ReadSliceMs, qMax<qint64>(0, deadline.remainingTime())));
        // Without this the loop could retake callLock before a waiting writer wakes up.
        while (waitingCalls.load() > 0)
            std::this_thread::yield();
        int result;
        {
            Lock locker(callLock);
            result = hid_read_timeout(handle, buffer, length, slice);
        }
        // A report or an error is returned even if abort is set; otherwise abort is noticed once
        // the current slice ends.
        if (result != 0 || deadline.hasExpired() || (abort && abort->load()))
            return result;
    }
}
