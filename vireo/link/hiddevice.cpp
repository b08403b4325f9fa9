/*
 * Wraps one hidapi handle, with a single process-wide mutex held around each open, read, write and
 * close, so calls on two devices also wait for each other.
 */
#include "hiddevice.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <hidapi/hidapi.h>

QMutex &HidDevice::lock()
{
    static QMutex mutex;
    return mutex;
}

std::shared_ptr<HidDevice> HidDevice::open(uint16_t vendorId, uint16_t productId)
{
    QMutexLocker locker(&lock());
    hid_init();
    hid_device *handle = hid_open(vendorId, productId, nullptr);
    if (!handle)
        return nullptr;
    hid_set_nonblocking(handle, 1);
    return std::shared_ptr<HidDevice>(new HidDevice(handle));
}

HidDevice::~HidDevice()
{
    QMutexLocker locker(&lock());
    hid_close(handle);
}

int HidDevice::write(const uint8_t *report, size_t length)
{
    QMutexLocker locker(&lock());
    return hid_write(handle, report, length);
}

int HidDevice::readNow(uint8_t *buffer, size_t length)
{
    QMutexLocker locker(&lock());
    return hid_read(handle, buffer, length);
}

int HidDevice::read(uint8_t *buffer, size_t length, int timeoutMs, const std::atomic<bool> *abort)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Slicing bounds how long other threads wait for the lock: 50 ms runs as about 20, 20 and
        // 10.
        const int slice = int(qMin<qint64>(ReadSliceMs, qMax<qint64>(0, deadline.remainingTime())));
        int result;
        {
            QMutexLocker locker(&lock());
            result = hid_read_timeout(handle, buffer, length, slice);
        }
        // The lock is free here, which is where another thread can get in; a received report wins
        // over abort.
        if (result != 0 || deadline.hasExpired() || (abort && abort->load()))
            return result;
    }
}
