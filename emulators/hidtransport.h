// The emulated programmer's USB side: what the hid_* functions (defined in
// hidtransport.cpp) reach. It opens and closes handles, takes output
// reports and reassembles the frames they carry for the programmer model,
// queues the model's replies as input reports, and is plugged or pulled.
#pragma once

#include "programmermodel.h"
#include "vireowire.h"

#include <hidapi/hidapi.h>

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>

namespace emu {

class HidTransport
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int InputReportSize = 64;  // no report id
    static constexpr int OutputReportSize = 65; // report id 0 first
    static constexpr int MaxReportBytes = 63;   // frame bytes one report carries

    // The one device; never destroyed, as threads of the tool may still call
    // in during exit.
    static HidTransport &instance();

    // Guards everything here, the model included. Every member function
    // expects it held; read() may release it while it waits.
    std::mutex mutex;
    ProgrammerModel model;

    // Factory state: present, nothing queued, counters zero, a fresh model.
    void reset();
    bool isPresent() const { return present; }
    void plug() { present = true; }
    // A pulled programmer loses what it held in RAM, and every handle opened
    // before dies, even after a replug.
    void pull();
    void removeAfterReports(int reports);

    // Queues frames to be read, each cut into input reports.
    void send(const QList<Reply> &replies);
    // Queues one input report as it is, zero-padded.
    void sendRawReport(const QByteArray &report);

    int reportsWritten() const { return reportsIn; }
    int reportsRead() const { return reportsOut; }
    int openHandles() const { return int(handles.size()); }

    // What the hid_* functions do.
    hid_device *open(uint16_t vendorId, uint16_t productId);
    void close(hid_device *handle);
    int setNonBlocking(hid_device *handle, bool nonBlocking);
    bool isNonBlocking(const hid_device *handle) const;
    int write(hid_device *handle, const unsigned char *data, size_t length);
    // ms < 0 waits until a report is ready or the device goes.
    int read(std::unique_lock<std::mutex> &lock, hid_device *handle, unsigned char *data,
             size_t length, int ms);
    bool alive(const hid_device *handle) const;

private:
    struct InputReport
    {
        std::array<uint8_t, InputReportSize> bytes{};
        Clock::time_point readyAt;
    };

    HidTransport() = default;
    void queueFrame(const QByteArray &encoded, int perReport, Clock::time_point readyAt);

    std::condition_variable readable;
    bool present = true;
    uint64_t generation = 1;
    std::set<hid_device *> handles;
    FrameReader reader;
    std::deque<InputReport> input;
    int reportsIn = 0;  // output reports taken
    int reportsOut = 0; // input reports handed out
    int removeCountdown = -1;
};

} // namespace emu
