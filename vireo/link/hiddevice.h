// One opened Vireo programmer. Every hidapi call of the program goes through
// this class and holds the one process-wide lock, because hidapi's calls on a
// handle are not safe from two threads at once. Reads hold the lock only for
// short slices so that writers from other threads get their turn.
//
// Contracts (hidapi): write returns the length passed (65) or -1; read returns
// the report length (64, no report id), 0 on time-out, -1 when the device is
// gone. A handle is closed when the last shared owner lets go of it, so a
// thread that still holds a copy never uses a closed handle.
#pragma once

#include <QMutex>
#include <atomic>
#include <cstdint>
#include <memory>

struct hid_device_;

class HidDevice
{
public:
    static constexpr uint16_t VendorId = 0x0483;
    static constexpr uint16_t ProductId = 0x5750;
    static constexpr int ReadSliceMs = 20;

    // hid_init + hid_open(vid, pid, NULL) + non-blocking mode; null on failure.
    static std::shared_ptr<HidDevice> open(uint16_t vendorId = VendorId,
                                           uint16_t productId = ProductId);
    ~HidDevice();

    HidDevice(const HidDevice &) = delete;
    HidDevice &operator=(const HidDevice &) = delete;

    // One output report: report[0] is the report id.
    int write(const uint8_t *report, size_t length);
    // Waits up to timeoutMs for one input report. Returns early with 0 when
    // abort is given and becomes true.
    int read(uint8_t *buffer, size_t length, int timeoutMs,
             const std::atomic<bool> *abort = nullptr);
    // One non-blocking read.
    int readNow(uint8_t *buffer, size_t length);

    static QMutex &lock();

private:
    explicit HidDevice(hid_device_ *handle) : handle(handle) {}
    hid_device_ *handle;
};

using HidHandle = std::shared_ptr<HidDevice>;
