// The emulated programmers' USB side: what the hid_* functions (defined in
// hidtransport.cpp) reach. One HidTransport is one programmer on the bus,
// with its own path, serial number, model and lock: it opens and closes
// handles, takes output reports and reassembles the frames they carry for
// the programmer model, queues the model's replies as input reports, and is
// plugged or pulled. How many are attached is a setting of the bus (the
// environment variable KELVO_EMULATED_VIREOS, default 1, or setAttached).
#pragma once

#include "emulatedtarget.h"
#include "programmermodel.h"
#include "vireowire.h"

#include <hidapi/hidapi.h>

#include <QString>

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

    static constexpr int MaxDevices = 16;

    // The first programmer.
    static HidTransport &instance();
    // Programmer `index` (0 .. MaxDevices-1, clamped); never destroyed, as
    // threads of the tool may still call in during exit.
    static HidTransport &device(int index);
    // How many are attached: the first `count` are plugged, the others
    // pulled. Read from KELVO_EMULATED_VIREOS on first use.
    static int attached();
    static void setAttached(int count);
    // The one a path names among the attached ones; null for none.
    static HidTransport *byPath(const char *path);

    // Guards everything of this programmer, the model included. Every
    // member function below expects it held; read() and write() may release
    // it while they wait.
    std::mutex mutex;
    ProgrammerModel model;

    const int index;
    QByteArray path() const; // "emulated-vireo-<index + 1>"
    QString serial() const;  // "EMU000<index + 1>"

    // Factory state: present when attached, openable, unpaced, nothing
    // queued, counters zero, a fresh model.
    void reset();
    bool isPresent() const { return present; }
    void plug() { present = true; }
    // A pulled programmer loses what it held in RAM, and every handle opened
    // before dies, even after a replug.
    void pull();
    void removeAfterReports(int reports);
    // The next `requests` frames are answered; the one after them meets fault.
    void faultAfterRequests(int requests, Fault fault, int argument);

    // Listed but not openable, as a node this user may not open (EACCES).
    bool openable = true;
    // USB-like pacing: at most one output and one input report per
    // millisecond each way.
    bool paced = false;

    // Queues frames to be read, each cut into input reports.
    void send(const QList<Reply> &replies);
    // Queues one input report as it is, zero-padded.
    void sendRawReport(const QByteArray &report);

    int reportsWritten() const { return reportsIn; }
    int reportsRead() const { return reportsOut; }
    int openHandles() const { return int(handles.size()); }

    // What the hid_* functions do.
    // Null with errno set: ENOENT when absent, EACCES when not openable.
    hid_device *open();
    void close(hid_device *handle);
    int setNonBlocking(hid_device *handle, bool nonBlocking);
    bool isNonBlocking(const hid_device *handle) const;
    int write(std::unique_lock<std::mutex> &lock, hid_device *handle, const unsigned char *data,
              size_t length);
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

    explicit HidTransport(int index);
    void applyEnvironment();
    void queueFrame(const QByteArray &encoded, int perReport, Clock::time_point readyAt);
    void sendNoise(Clock::time_point readyAt);
    // The environment's fault: at request frame `frame` (from 1), told on stderr.
    void faultAtFrame(int frame, Fault fault, int argument, const QString &name);
    // Queues what the emulated target printed up to now while forwarding was on.
    void printTarget(Clock::time_point now);
    // The time the next input report may be read at, at the earliest.
    Clock::time_point inputSlot(Clock::time_point readyAt);

    std::condition_variable readable;
    bool present = true;
    uint64_t generation = 1;
    std::set<hid_device *> handles;
    FrameReader reader;
    EmulatedTarget target; // debug output of the target behind the programmer
    std::deque<InputReport> input;
    int reportsIn = 0;  // output reports taken
    int reportsOut = 0; // input reports handed out
    int removeCountdown = -1;
    int faultCountdown = -1; // frames still answered before pendingFault
    Fault pendingFault = Fault::NoReply;
    int pendingArgument = 0;
    struct AnnouncedFault
    {
        int frame = 0; // 0: none
        Fault fault = Fault::NoReply;
        int argument = 0;
        QString name;
    };
    AnnouncedFault announcedFault;
    int framesHeard = 0;            // good request frames since reset
    Clock::time_point nextOutput{}; // pacing: the next output report's slot
    Clock::time_point nextInput{};  // pacing: the next input report's slot
};

} // namespace emu
