/*
 * Answers the hidapi C calls from programmers emulated inside the process. Each hid_* function
 * that works on a device finds its HidTransport by handle, path or scan, takes that device's mutex
 * and hands over to the member function, which relies on the lock being held. A written report is
 * fed byte by byte to the frame reader; a frame that passes its check goes to the model, and the
 * replies are queued as input reports with a time from which they may be read. Readers sleep on a
 * condition variable until a report is due or their handle dies. The attached count is shared by
 * all devices and is atomic, as it is read outside their locks.
 */
#include "hidtransport.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <thread>

// What a hidapi handle is for the emulator: the device generation it was
// opened in. Pulling the device (or a reset) starts a new generation, so
// every older handle is dead from then on even after a replug.
struct hid_device_
{
    // Set once in open() and left alone after that, so the hid_* functions can follow it to the
    // mutex before they hold any lock.
    emu::HidTransport *device = nullptr;
    uint64_t generation = 0;
    bool nonBlocking = false;
};

namespace emu {

namespace {

constexpr uint16_t VendorId = 0x0483;
constexpr uint16_t ProductId = 0x5750;
// A split reply of 12 encoded bytes goes out as reports of 5, 5 and 2 bytes.
constexpr int SplitReportBytes = 5;

constexpr std::chrono::milliseconds PacedSlot{1};

// Unset or not a number gives 1; numbers are clamped, so 40 becomes MaxDevices (16) and -3 becomes
// 0.
int attachedFromEnvironment()
{
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("KELVO_EMULATED_VIREOS", &ok);
    return ok ? qBound(0, count, HidTransport::MaxDevices) : 1;
}

bool pacedFromEnvironment()
{
    return qEnvironmentVariableIntValue("KELVO_EMULATED_VIREO_PACING") == 1;
}

// A function-local static, so the environment is read at the first call, whichever function makes
// it, and later changes to the variable have no effect.
std::atomic<int> &attachedCount()
{
    static std::atomic<int> count{attachedFromEnvironment()};
    return count;
}

// "silence", "status", ... -> the fault; false for an unknown name.
bool faultNamed(const QString &name, Fault &fault)
{
    // Names match exactly, case included. An unknown name leaves the caller's fault as it was.
    static const struct
    {
        const char *name;
        Fault fault;
    } names[] = {{"silence", Fault::NoReply},     {"badfcs", Fault::BadFcs},
                 {"wrongcode", Fault::WrongCode}, {"status", Fault::BadStatus},
                 {"split", Fault::SplitReply},    {"late", Fault::DelayedReply},
                 {"short", Fault::ShortReply},    {"garbage", Fault::Garbage}};
    for (const auto &n : names)
        if (name == QLatin1String(n.name)) {
            fault = n.fault;
            return true;
        }
    return false;
}

} // namespace

// "2:40,3:7" -> the number after programmer n's colon, -1 when n is not named.
int numberFor(const char *variable, int index)
{
    // An unset variable splits into one empty item, whose number reads as 0. That matches no
    // programmer, since index + 1 is at least 1.
    const QStringList items = qEnvironmentVariable(variable).split(QLatin1Char(','));
    for (const QString &item : items) {
        const QStringList pair = item.trimmed().split(QLatin1Char(':'));
        if (pair.value(0).toInt() != index + 1)
            continue;
        // A bare "2" yields 0, not -1. The on/off knobs count that as named, while the knobs that
        // need a number ignore it because they ask for more than 0. The first item for a
        // programmer wins.
        return pair.size() > 1 ? pair.at(1).toInt() : 0;
    }
    return -1;
}

// Runs inside the call_once of device(), so nothing called from here may call device() again: it
// would wait for itself.
HidTransport::HidTransport(int index) : index(index)
{
    present = index < attached();
    applyEnvironment();
}

// The demo's knobs, so that a run of kelvo-tool-demo can meet a programmer
// this user may not open, one that fails in the middle of a transfer, or one
// pulled out during it:
//   KELVO_EMULATED_VIREO_PACING=1       one report per millisecond each way
//   KELVO_EMULATED_VIREO_DENIED=2       programmer 2 cannot be opened (EACCES)
//   KELVO_EMULATED_VIREO_FAIL=1:20      request frame 20 of programmer 1 is refused
//   KELVO_EMULATED_VIREO_PULL=3:60      programmer 3 is pulled after 60 output reports
//   KELVO_EMULATED_VIREO_FAULT=1:20:late:3000
//                                       request frame 20 of programmer 1 meets the
//                                       fault: silence, badfcs, wrongcode, status,
//                                       split, late:MS, short or garbage
//   KELVO_EMULATED_VIREO_STORE_DIFFERS=2
//                                       programmer 2 keeps a stored image that differs
// A fault of these is announced on stderr when it strikes, so a script (or a
// test) knows the programmer is in the middle of its transfer.
void HidTransport::applyEnvironment()
{
    // The constructor and reset() both come through here. Fault and pull settings are written only
    // when the environment names them, so reset() has to clear the old ones first.
    paced = pacedFromEnvironment();
    openable = numberFor("KELVO_EMULATED_VIREO_DENIED", index) < 0;
    const int failAt = numberFor("KELVO_EMULATED_VIREO_FAIL", index);
    if (failAt > 0)
        faultAtFrame(failAt, Fault::BadStatus, 0, QStringLiteral("status"));
    // There is one announced fault per programmer: a matching entry here replaces the one set by
    // the FAIL knob, and a later entry replaces an earlier one.
    const QStringList faults =
        qEnvironmentVariable("KELVO_EMULATED_VIREO_FAULT").split(QLatin1Char(','));
    for (const QString &item : faults) {
        const QStringList parts = item.trimmed().split(QLatin1Char(':'));
        Fault fault = Fault::NoReply;
        // For "1:20:late:3000" the parts are programmer 1, frame 20, the fault and argument 3000.
        // Without a fourth part the argument is 0, and entries with a bad frame number or name are
        // skipped.
        if (parts.size() >= 3 && parts.at(0).toInt() == index + 1 && parts.at(1).toInt() > 0 &&
            faultNamed(parts.at(2), fault))
            faultAtFrame(parts.at(1).toInt(), fault, parts.value(3).toInt(), parts.at(2));
    }
    model.setStoredImageDiffers(numberFor("KELVO_EMULATED_VIREO_STORE_DIFFERS", index) >= 0);
    const int pullAfter = numberFor("KELVO_EMULATED_VIREO_PULL", index);
    if (pullAfter > 0)
        removeCountdown = pullAfter;
}

HidTransport &HidTransport::instance()
{
    return device(0);
}

HidTransport &HidTransport::device(int index)
{
    static HidTransport *devices[MaxDevices] = {};
    static std::once_flag made;
    // All devices are made together, exactly once, even when several threads make the first call
    // at the same time.
    std::call_once(made, [] {
        for (int i = 0; i < MaxDevices; ++i)
            devices[i] = new HidTransport(i);
    });
    return *devices[qBound(0, index, MaxDevices - 1)];
}

int HidTransport::attached()
{
    return attachedCount().load();
}

void HidTransport::setAttached(int count)
{
    // The count is stored before the loop because the first device() call builds the devices, and
    // their constructors read it.
    attachedCount() = qBound(0, count, MaxDevices);
    for (int i = 0; i < MaxDevices; ++i) {
        HidTransport &t = device(i);
        // One device is locked at a time, so a thread waiting in one programmer does not hold up
        // changes to those before it.
        std::lock_guard<std::mutex> lock(t.mutex);
        if (i < attached())
            t.plug();
        else
            t.pull();
    }
}

HidTransport *HidTransport::byPath(const char *path)
{
    if (!path)
        return nullptr;
    // Needs no lock, since a path depends only on the constant index. A programmer that is
    // attached but pulled is still found; open() then refuses it with ENOENT.
    for (int i = 0; i < attached(); ++i)
        if (device(i).path() == path)
            return &device(i);
    return nullptr;
}

QByteArray HidTransport::path() const
{
    return "emulated-vireo-" + QByteArray::number(index + 1);
}

QString HidTransport::serial() const
{
    // Padded with zeros to four digits: index 0 gives EMU0001 and index 11 gives EMU0012.
    return QStringLiteral("EMU%1").arg(index + 1, 4, 10, QLatin1Char('0'));
}

void HidTransport::reset()
{
    present = index < attached();
    faultCountdown = -1;
    nextOutput = nextInput = Clock::time_point{};
    // Handles opened before the reset die here. They are only forgotten, not deleted, because
    // callers still hold the pointers; close() frees them later.
    ++generation;
    handles.clear();
    model = ProgrammerModel();
    reader.clear();
    input.clear();
    reportsIn = 0;
    reportsOut = 0;
    removeCountdown = -1;
    framesHeard = 0;
    announcedFault = AnnouncedFault();
    // Comes after the fields are cleared and the model is replaced, or the environment's settings
    // would be wiped again.
    applyEnvironment();
    readable.notify_all();
}

void HidTransport::pull()
{
    // Pulling an absent programmer changes nothing, so the generation moves only when a present
    // one goes.
    if (!present)
        return;
    present = false;
    ++generation;
    removeCountdown = -1;
    reader.clear();
    input.clear();
    model.unplug();
    // Wakes blocked readers, which find their handle dead and return -1 instead of sleeping on.
    readable.notify_all();
}

void HidTransport::removeAfterReports(int reports)
{
    // Zero or less pulls at once. Otherwise write() counts down the reports it accepts, and on an
    // absent programmer the call does nothing.
    if (reports <= 0)
        pull();
    else if (present)
        removeCountdown = reports;
}

void HidTransport::faultAfterRequests(int requests, Fault fault, int argument)
{
    if (requests <= 0) {
        model.injectFault(fault, argument);
        return;
    }
    // One more than the frames to let pass, as write() counts down before it handles a frame. With
    // requests = 2 the count goes 3, 2, 1, 0 and the third frame meets the fault.
    faultCountdown = requests + 1;
    pendingFault = fault;
    pendingArgument = argument;
}

void HidTransport::faultAtFrame(int frame, Fault fault, int argument, const QString &name)
{
    announcedFault = {frame, fault, argument, name};
}

HidTransport::Clock::time_point HidTransport::inputSlot(Clock::time_point readyAt)
{
    if (!paced)
        return readyAt;
    // Three reports ready at the same time t get t, t + 1 ms and t + 2 ms. A report ready later
    // than the next free slot keeps its own time and moves the following slots behind it.
    const Clock::time_point slot = qMax(readyAt, nextInput);
    nextInput = slot + PacedSlot;
    return slot;
}

void HidTransport::send(const QList<Reply> &replies)
{
    // Each delay counts from this one moment and not from the reply before: delays of 10 and 20 ms
    // are due at +10 and +20, not at +10 and +30.
    const Clock::time_point now = Clock::now();
    for (const Reply &reply : replies) {
        if (reply.garbage) {
            sendNoise(now + reply.delay);
            continue;
        }
        // One flipped bit in the FCS makes the receiver's check fail while the payload and framing
        // stay intact.
        const QByteArray encoded = reply.badFcs
                                       ? encodeFrame(reply.payload, fcs16(reply.payload) ^ 0x0001)
                                       : encodeFrame(reply.payload);
        queueFrame(encoded, reply.split ? SplitReportBytes : MaxReportBytes, now + reply.delay);
    }
    readable.notify_all();
}

// A full report of bytes in no order, flags among them: what a confused
// device or a foreign report would put on the line.
void HidTransport::sendNoise(Clock::time_point readyAt)
{
    InputReport noise;
    noise.bytes[0] = uint8_t(MaxReportBytes);
    for (int i = 1; i <= MaxReportBytes; ++i)
        noise.bytes[size_t(i)] = uint8_t(i * 37 + 11);
    noise.bytes[1] = noise.bytes[40] = FrameFlag; // a "frame" whose FCS cannot match
    noise.readyAt = inputSlot(readyAt);
    input.push_back(noise);
}

void HidTransport::sendRawReport(const QByteArray &report)
{
    InputReport raw;
    // No count byte is added, so the caller supplies it as the first byte. Anything past 64 bytes
    // is cut off.
    std::memcpy(raw.bytes.data(), report.constData(), size_t(qMin(report.size(), InputReportSize)));
    raw.readyAt = inputSlot(Clock::now());
    input.push_back(raw);
    readable.notify_all();
}

void HidTransport::queueFrame(const QByteArray &encoded, int perReport, Clock::time_point readyAt)
{
    // An encoded frame of 130 bytes at 63 a report becomes reports of 63, 63 and 4. The first byte
    // of each holds its count, which tells the reader where the zero padding starts.
    for (int at = 0; at < encoded.size(); at += perReport) {
        const int n = qMin(perReport, encoded.size() - at);
        InputReport report;
        report.bytes[0] = uint8_t(n);
        std::memcpy(report.bytes.data() + 1, encoded.constData() + at, size_t(n));
        report.readyAt = inputSlot(readyAt);
        input.push_back(report);
    }
}

bool HidTransport::alive(const hid_device *handle) const
{
    // Reads through the handle, so it must not have been closed yet. plug() leaves the generation
    // alone; the comparison is what keeps handles from before a pull dead.
    return handle && present && handle->device == this && handle->generation == generation;
}

hid_device *HidTransport::open()
{
    if (!present) {
        errno = ENOENT;
        return nullptr;
    }
    if (!openable) {
        errno = EACCES;
        return nullptr;
    }
    auto *handle = new hid_device;
    handle->device = this;
    handle->generation = generation;
    handles.insert(handle);
    return handle;
}

void HidTransport::close(hid_device *handle)
{
    // Also right for a dead handle or one reset() forgot: erasing an absent entry does nothing,
    // and the memory is freed either way.
    handles.erase(handle);
    delete handle;
}

int HidTransport::setNonBlocking(hid_device *handle, bool nonBlocking)
{
    if (!handle)
        return -1;
    handle->nonBlocking = nonBlocking;
    return 0;
}

bool HidTransport::isNonBlocking(const hid_device *handle) const
{
    return handle && handle->nonBlocking;
}

// A real device takes only whole output reports with report id 0, and its
// firmware ignores a count outside 1..63; refusing them makes a tool that
// sends them fail its tests.
int HidTransport::write(std::unique_lock<std::mutex> &lock, hid_device *handle,
                        const unsigned char *data, size_t length)
{
    if (!alive(handle) || !data || length != size_t(OutputReportSize) || data[0] != 0)
        return -1;
    const int n = data[1];
    if (n < 1 || n > MaxReportBytes)
        return -1;
    // The slot is reserved before the lock is released, so two writers that wait together get
    // different slots.
    if (paced) {
        // The report waits for its slot on the bus, the device free for others meanwhile.
        const Clock::time_point slot = qMax(Clock::now(), nextOutput);
        nextOutput = slot + PacedSlot;
        lock.unlock();
        std::this_thread::sleep_until(slot);
        lock.lock();
        // The programmer may have been pulled or reset while the lock was free, so the check from
        // the top is repeated.
        if (!alive(handle))
            return -1;
    }
    ++reportsIn;
    for (int i = 0; i < n; ++i) {
        // The reader keeps its state between calls, so a frame may span several reports, and one
        // report may end more than one frame. The highest index is 2 + 62 = 64, the last byte of
        // the report.
        const std::optional<QByteArray> frame = reader.feed(data[2 + i]);
        if (!frame)
            continue;
        const std::optional<QByteArray> payload = checkedPayload(*frame);
        // A frame that fails its check gets no reply and does not count towards either fault.
        if (!payload)
            continue;
        // Faults are injected before receive() below, so the frame that reaches the count is the
        // one that meets them.
        if (faultCountdown > 0 && --faultCountdown == 0)
            model.injectFault(pendingFault, pendingArgument);
        // Counted up before comparing, so the first frame is 1 and a fault frame of 0, meaning
        // none, cannot match.
        if (++framesHeard == announcedFault.frame) {
            model.injectFault(announcedFault.fault, announcedFault.argument);
            std::fprintf(stderr, "%s: %s at request %d\n", path().constData(),
                         qPrintable(announcedFault.name), framesHeard);
            std::fflush(stderr);
        }
        printTarget(Clock::now()); // before the request may switch forwarding
        send(model.receive(*payload));
    }
    // Done after the report is handled: with a count of 60 the 60th report still returns success,
    // but replies it queued are thrown away by the pull, and the next write fails.
    if (removeCountdown > 0 && --removeCountdown == 0)
        pull();
    return int(length);
}

void HidTransport::printTarget(Clock::time_point now)
{
    // The target's output is made on demand, when someone reads or a request arrives. It wakes
    // nobody: read() looks at the queue right after, and write() goes on to send(), which
    // notifies.
    for (const QByteArray &printed : target.due(model.memory().debugForwarding, now))
        queueFrame(encodeFrame(printed), MaxReportBytes, now);
}

int HidTransport::read(std::unique_lock<std::mutex> &lock, hid_device *handle, unsigned char *data,
                       size_t length, int ms)
{
    // Zero makes the deadline now, so the loop runs once: it hands over a report that is due or
    // returns 0 without sleeping.
    const Clock::time_point deadline =
        ms < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (!alive(handle))
            return -1;
        const Clock::time_point now = Clock::now();
        printTarget(now);
        // Only the front is looked at, so reports keep their order and a delayed reply holds back
        // those queued behind it.
        if (!input.empty() && input.front().readyAt <= now) {
            const size_t n = qMin(length, size_t(InputReportSize));
            if (data && n)
                std::memcpy(data, input.front().bytes.data(), n);
            // The whole report is dropped even if the caller's buffer was shorter; the rest cannot
            // be read later.
            input.pop_front();
            ++reportsOut;
            return int(n);
        }
        if (now >= deadline)
            return 0;
        Clock::time_point wake = deadline;
        if (!input.empty() && input.front().readyAt < wake)
            wake = input.front().readyAt;
        // Sleeps until the earliest event. With the deadline 100 ms off, the front report due in
        // 30 and target output in 12, it wakes after 12 and looks again. A notify or a chance
        // wake-up just repeats the checks.
        wake = std::min(wake, target.nextDue(model.memory().debugForwarding));
        if (wake == Clock::time_point::max())
            readable.wait(lock);
        else
            readable.wait_until(lock, wake);
    }
}

} // namespace emu

using emu::HidTransport;

extern "C" {

int HID_API_EXPORT HID_API_CALL hid_init(void)
{
    return 0;
}

int HID_API_EXPORT HID_API_CALL hid_exit(void)
{
    return 0;
}

// The attached, plugged programmers in bus order.
struct hid_device_info HID_API_EXPORT *HID_API_CALL hid_enumerate(unsigned short vendor_id,
                                                                  unsigned short product_id)
{
    // A zero id matches anything here, unlike in hid_open() below, which wants both ids exact.
    if ((vendor_id && vendor_id != emu::VendorId) || (product_id && product_id != emu::ProductId))
        return nullptr;
    hid_device_info *first = nullptr;
    hid_device_info **tail = &first;
    for (int i = 0; i < HidTransport::attached(); ++i) {
        HidTransport &t = HidTransport::device(i);
        std::lock_guard<std::mutex> lock(t.mutex);
        if (!t.isPresent())
            continue;
        // Zeroed memory leaves the next pointer null, so the list is ended after each append, and
        // fields not set below read as zero or null.
        auto *info = static_cast<hid_device_info *>(std::calloc(1, sizeof(hid_device_info)));
        info->path = strdup(t.path().constData());
        info->vendor_id = emu::VendorId;
        info->product_id = emu::ProductId;
        const std::wstring serial = t.serial().toStdWString();
        info->serial_number = wcsdup(serial.c_str());
        info->product_string = wcsdup(L"Vireo");
        info->manufacturer_string = wcsdup(L"Emulated");
        info->interface_number = 0;
        info->bus_type = HID_API_BUS_USB;
        *tail = info;
        tail = &info->next;
    }
    return first;
}

void HID_API_EXPORT HID_API_CALL hid_free_enumeration(struct hid_device_info *devs)
{
    while (devs) {
        hid_device_info *next = devs->next;
        // Strings and nodes came from strdup, wcsdup and calloc, hence free and not delete. The
        // next pointer is saved first because the node holding it goes too.
        std::free(devs->path);
        std::free(devs->serial_number);
        std::free(devs->product_string);
        std::free(devs->manufacturer_string);
        std::free(devs);
        devs = next;
    }
}

// Like hidapi: the first attached programmer, whether or not it may be opened.
HID_API_EXPORT hid_device *HID_API_CALL hid_open(unsigned short vendor_id,
                                                 unsigned short product_id,
                                                 const wchar_t * /*serial_number*/)
{
    if (vendor_id != emu::VendorId || product_id != emu::ProductId)
        return nullptr;
    for (int i = 0; i < HidTransport::attached(); ++i) {
        HidTransport &t = HidTransport::device(i);
        std::lock_guard<std::mutex> lock(t.mutex);
        // The search ends at the first plugged programmer even if open() refuses it; the caller
        // then sees EACCES and no other is tried.
        if (t.isPresent())
            return t.open();
    }
    errno = ENOENT;
    return nullptr;
}

HID_API_EXPORT hid_device *HID_API_CALL hid_open_path(const char *path)
{
    HidTransport *t = HidTransport::byPath(path);
    if (!t) {
        errno = ENOENT;
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(t->mutex);
    return t->open();
}

void HID_API_EXPORT HID_API_CALL hid_close(hid_device *handle)
{
    if (!handle)
        return;
    // Taken before close() deletes the handle. The device outlives it, so the lock can still be
    // released afterwards.
    HidTransport &t = *handle->device;
    std::lock_guard<std::mutex> lock(t.mutex);
    t.close(handle);
}

int HID_API_EXPORT HID_API_CALL hid_set_nonblocking(hid_device *handle, int nonblock)
{
    if (!handle)
        return -1;
    HidTransport &t = *handle->device;
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.setNonBlocking(handle, nonblock != 0);
}

int HID_API_EXPORT HID_API_CALL hid_write(hid_device *handle, const unsigned char *data,
                                          size_t length)
{
    if (!handle)
        return -1;
    HidTransport &t = *handle->device;
    // A unique_lock, as write() gives it up while it waits for a paced slot.
    std::unique_lock<std::mutex> lock(t.mutex);
    return t.write(lock, handle, data, length);
}

int HID_API_EXPORT HID_API_CALL hid_read_timeout(hid_device *handle, unsigned char *data,
                                                 size_t length, int milliseconds)
{
    if (!handle)
        return -1;
    HidTransport &t = *handle->device;
    std::unique_lock<std::mutex> lock(t.mutex);
    // The timeout passes straight through; the handle's non-blocking flag matters only to
    // hid_read().
    return t.read(lock, handle, data, length, milliseconds);
}

int HID_API_EXPORT HID_API_CALL hid_read(hid_device *handle, unsigned char *data, size_t length)
{
    if (!handle)
        return -1;
    HidTransport &t = *handle->device;
    std::unique_lock<std::mutex> lock(t.mutex);
    // Non-blocking becomes a timeout of 0, blocking becomes -1, which waits until a report is due
    // or the handle dies.
    return t.read(lock, handle, data, length, t.isNonBlocking(handle) ? 0 : -1);
}

HID_API_EXPORT const wchar_t *HID_API_CALL hid_error(hid_device *handle)
{
    if (!handle)
        return L"Success";
    HidTransport &t = *handle->device;
    std::lock_guard<std::mutex> lock(t.mutex);
    // The answer depends only on whether the handle is alive now; no error is kept from earlier
    // calls. The texts are literals, so the caller must not free them.
    if (!t.alive(handle))
        return L"Device disconnected";
    return L"Success";
}

} // extern "C"
