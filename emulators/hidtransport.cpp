#include "hidtransport.h"

#include <cstring>

// What a hidapi handle is for the emulator: the device generation it was
// opened in. Pulling the device (or a reset) starts a new generation, so
// every older handle is dead from then on even after a replug.
struct hid_device_
{
    uint64_t generation = 0;
    bool nonBlocking = false;
};

namespace emu {

namespace {

constexpr uint16_t VendorId = 0x0483;
constexpr uint16_t ProductId = 0x5750;
constexpr int SplitReportBytes = 5;

} // namespace

HidTransport &HidTransport::instance()
{
    static HidTransport *transport = new HidTransport;
    return *transport;
}

void HidTransport::reset()
{
    present = true;
    ++generation;
    handles.clear();
    model = ProgrammerModel();
    reader.clear();
    input.clear();
    reportsIn = 0;
    reportsOut = 0;
    removeCountdown = -1;
    readable.notify_all();
}

void HidTransport::pull()
{
    if (!present)
        return;
    present = false;
    ++generation;
    removeCountdown = -1;
    reader.clear();
    input.clear();
    model.unplug();
    readable.notify_all();
}

void HidTransport::removeAfterReports(int reports)
{
    if (reports <= 0)
        pull();
    else if (present)
        removeCountdown = reports;
}

void HidTransport::send(const QList<Reply> &replies)
{
    const Clock::time_point now = Clock::now();
    for (const Reply &reply : replies) {
        const QByteArray encoded = reply.badFcs
                                       ? encodeFrame(reply.payload, fcs16(reply.payload) ^ 0x0001)
                                       : encodeFrame(reply.payload);
        queueFrame(encoded, reply.split ? SplitReportBytes : MaxReportBytes, now + reply.delay);
    }
    readable.notify_all();
}

void HidTransport::sendRawReport(const QByteArray &report)
{
    InputReport raw;
    std::memcpy(raw.bytes.data(), report.constData(), size_t(qMin(report.size(), InputReportSize)));
    raw.readyAt = Clock::now();
    input.push_back(raw);
    readable.notify_all();
}

void HidTransport::queueFrame(const QByteArray &encoded, int perReport, Clock::time_point readyAt)
{
    for (int at = 0; at < encoded.size(); at += perReport) {
        const int n = qMin(perReport, encoded.size() - at);
        InputReport report;
        report.bytes[0] = uint8_t(n);
        std::memcpy(report.bytes.data() + 1, encoded.constData() + at, size_t(n));
        report.readyAt = readyAt;
        input.push_back(report);
    }
}

bool HidTransport::alive(const hid_device *handle) const
{
    return handle && present && handle->generation == generation;
}

hid_device *HidTransport::open(uint16_t vendorId, uint16_t productId)
{
    if (vendorId != VendorId || productId != ProductId || !present)
        return nullptr;
    auto *handle = new hid_device;
    handle->generation = generation;
    handles.insert(handle);
    return handle;
}

void HidTransport::close(hid_device *handle)
{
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
int HidTransport::write(hid_device *handle, const unsigned char *data, size_t length)
{
    if (!alive(handle) || !data || length != size_t(OutputReportSize) || data[0] != 0)
        return -1;
    const int n = data[1];
    if (n < 1 || n > MaxReportBytes)
        return -1;
    ++reportsIn;
    for (int i = 0; i < n; ++i) {
        const std::optional<QByteArray> frame = reader.feed(data[2 + i]);
        if (!frame)
            continue;
        if (const std::optional<QByteArray> payload = checkedPayload(*frame))
            send(model.receive(*payload));
    }
    if (removeCountdown > 0 && --removeCountdown == 0)
        pull();
    return int(length);
}

int HidTransport::read(std::unique_lock<std::mutex> &lock, hid_device *handle, unsigned char *data,
                       size_t length, int ms)
{
    const Clock::time_point deadline =
        ms < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (!alive(handle))
            return -1;
        const Clock::time_point now = Clock::now();
        if (!input.empty() && input.front().readyAt <= now) {
            const size_t n = qMin(length, size_t(InputReportSize));
            if (data && n)
                std::memcpy(data, input.front().bytes.data(), n);
            input.pop_front();
            ++reportsOut;
            return int(n);
        }
        if (now >= deadline)
            return 0;
        Clock::time_point wake = deadline;
        if (!input.empty() && input.front().readyAt < wake)
            wake = input.front().readyAt;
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

HID_API_EXPORT hid_device *HID_API_CALL hid_open(unsigned short vendor_id,
                                                 unsigned short product_id,
                                                 const wchar_t * /*serial_number*/)
{
    HidTransport &t = HidTransport::instance();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.open(vendor_id, product_id);
}

void HID_API_EXPORT HID_API_CALL hid_close(hid_device *handle)
{
    if (!handle)
        return;
    HidTransport &t = HidTransport::instance();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.close(handle);
}

int HID_API_EXPORT HID_API_CALL hid_set_nonblocking(hid_device *handle, int nonblock)
{
    HidTransport &t = HidTransport::instance();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.setNonBlocking(handle, nonblock != 0);
}

int HID_API_EXPORT HID_API_CALL hid_write(hid_device *handle, const unsigned char *data,
                                          size_t length)
{
    HidTransport &t = HidTransport::instance();
    std::lock_guard<std::mutex> lock(t.mutex);
    return t.write(handle, data, length);
}

int HID_API_EXPORT HID_API_CALL hid_read_timeout(hid_device *handle, unsigned char *data,
                                                 size_t length, int milliseconds)
{
    HidTransport &t = HidTransport::instance();
    std::unique_lock<std::mutex> lock(t.mutex);
    return t.read(lock, handle, data, length, milliseconds);
}

int HID_API_EXPORT HID_API_CALL hid_read(hid_device *handle, unsigned char *data, size_t length)
{
    HidTransport &t = HidTransport::instance();
    std::unique_lock<std::mutex> lock(t.mutex);
    return t.read(lock, handle, data, length, t.isNonBlocking(handle) ? 0 : -1);
}

HID_API_EXPORT const wchar_t *HID_API_CALL hid_error(hid_device *handle)
{
    HidTransport &t = HidTransport::instance();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (handle && !t.alive(handle))
        return L"Device disconnected";
    return L"Success";
}

} // extern "C"
