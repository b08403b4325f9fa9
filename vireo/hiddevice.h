// One opened Vireo programmer. Every hidapi call of the program goes through
// this class. Enumeration and opening share one process-wide lock (hidapi
// keeps global state for them); the calls on one handle hold that handle's
// own lock, because hidapi's calls on a handle are not safe from two threads
// at once, while two programmers never wait on each other. Reads hold the
// lock only for short slices so that writers from other threads get their
// turn.
//
// Contracts (hidapi): write returns the length passed (65) or -1; read returns
// the report length (64, no report id), 0 on time-out, -1 when the device is
// gone. A handle is closed when the last shared owner lets go of it, so a
// thread that still holds a copy never uses a closed handle.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

struct hid_device_;

// One attached programmer as the system lists it.
struct HidDeviceInfo
{
    QByteArray path; // e.g. /dev/hidraw3
    QString serial;  // USB serial number, empty when it has none
};

// Why no programmer was opened.
enum class HidOpenFailure {
    None,         // opened
    NotFound,     // no programmer is attached
    NoPermission, // one is attached but this user may not open it
    Failed,       // attached, and the open failed for another reason
};

class HidDevice
{
public:
    static constexpr uint16_t VendorId = 0x0483;
    static constexpr uint16_t ProductId = 0x5750;
    static constexpr int ReadSliceMs = 20;

    // hid_init + hid_open(vid, pid, NULL) + non-blocking mode; null on failure.
    static std::shared_ptr<HidDevice> open(uint16_t vendorId = VendorId,
                                           uint16_t productId = ProductId);
    // hid_open_path + non-blocking mode; null on failure, with the reason.
    static std::shared_ptr<HidDevice> openPath(const QByteArray &path,
                                               HidOpenFailure *failure = nullptr);
    // The attached programmers, in the system's order.
    static QList<HidDeviceInfo> enumerate(uint16_t vendorId = VendorId,
                                          uint16_t productId = ProductId);
    // After open() failed: is there no programmer, or one this user may not
    // open? Tries each attached one.
    static HidOpenFailure whyNotOpened(uint16_t vendorId = VendorId,
                                       uint16_t productId = ProductId);

    ~HidDevice();

    HidDevice(const HidDevice &) = delete;
    HidDevice &operator=(const HidDevice &) = delete;

    // Its path and USB serial number (empty when it has none).
    const QByteArray &path() const { return devicePath; }
    const QString &serial() const { return serialNumber; }

    // One output report: report[0] is the report id.
    int write(const uint8_t *report, size_t length);
    // Waits up to timeoutMs for one input report. Returns early with 0 when
    // abort is given and becomes true.
    int read(uint8_t *buffer, size_t length, int timeoutMs,
             const std::atomic<bool> *abort = nullptr);
    // One non-blocking read.
    int readNow(uint8_t *buffer, size_t length);

private:
    HidDevice(hid_device_ *handle, QByteArray path, QString serial)
        : handle(handle), devicePath(std::move(path)), serialNumber(std::move(serial))
    {
    }
    static std::mutex &globalLock();
    class ShortCall;

    hid_device_ *const handle;
    const QByteArray devicePath;
    const QString serialNumber;
    std::mutex callLock;              // every call on handle
    std::atomic<int> waitingCalls{0}; // short calls waiting for callLock
};

using HidHandle = std::shared_ptr<HidDevice>;
