#include "emulatedvireo.h"

#include "vireo/link/frame.h"
#include "vireo/link/operations.h"

#include <hidapi/hidapi.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <set>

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

using Clock = std::chrono::steady_clock;

constexpr uint16_t VendorId = 0x0483;
constexpr uint16_t ProductId = 0x5750;
constexpr int SplitChunk = 5;
constexpr int DefaultFlashReadLength = 0x300;

constexpr int InfoRecordSize = 52;
constexpr int UpdateRecordSize = 23;
constexpr int EepromSize = 256;
constexpr int MaxImage = 1 << 20; // bounds what a runaway sender can make us hold

VireoMemory factoryMemory()
{
    VireoMemory m;
    m.eeprom = QByteArray(EepromSize, char(0xFF));
    m.serialNumber = QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    m.rollingCode = 0x12345678;
    m.firmwareVersion = 0x0142;
    return m;
}

int eraseStepsForModel(int model)
{
    static const int steps[] = {16, 16, 64, 64, 32, 64, 64, 64, 256};
    return (model >= 1 && model <= 9) ? steps[model - 1] : 16;
}

uint16_t le16(const QByteArray &bytes, int at)
{
    return uint16_t(uint8_t(bytes[at]) | (uint8_t(bytes[at + 1]) << 8));
}

uint32_t le32(const QByteArray &bytes, int at)
{
    return uint32_t(le16(bytes, at)) | uint32_t(le16(bytes, at + 2)) << 16;
}

void appendLe16(QByteArray &out, uint16_t value)
{
    out.append(char(value & 0xFF));
    out.append(char(value >> 8));
}

uint16_t xmodem(const QByteArray &bytes, int from = 0, int count = -1)
{
    if (count < 0)
        count = bytes.size() - from;
    return frame::crc16Xmodem(reinterpret_cast<const uint8_t *>(bytes.constData()) + from,
                              size_t(count));
}

bool isBlank(const QByteArray &flash)
{
    for (char c : flash)
        if (uint8_t(c) != 0xFF)
            return false;
    return true;
}

QByteArray reply(uint8_t code, uint8_t status, const QByteArray &data = {})
{
    QByteArray out;
    out.reserve(2 + data.size());
    out.append(char(code));
    out.append(char(status));
    out.append(data);
    return out;
}

void appendEscaped(QByteArray &out, uint8_t byte)
{
    if (byte == frame::Flag || byte == frame::Escape) {
        out.append(char(frame::Escape));
        out.append(char(byte ^ 0x20));
    } else {
        out.append(char(byte));
    }
}

QByteArray encodeReply(const QByteArray &payload, bool corruptFcs)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(payload.constData());
    if (!corruptFcs) {
        QByteArray out(payload.size() * 2 + 6, Qt::Uninitialized);
        out.resize(int(frame::encodeFrame(bytes, size_t(payload.size()),
                                          reinterpret_cast<uint8_t *>(out.data()))));
        return out;
    }
    const uint16_t fcs = frame::fcs16(bytes, size_t(payload.size())) ^ 0x0001;
    QByteArray out;
    out.append(char(frame::Flag));
    for (char c : payload)
        appendEscaped(out, uint8_t(c));
    appendEscaped(out, uint8_t(fcs & 0xFF));
    appendEscaped(out, uint8_t(fcs >> 8));
    out.append(char(frame::Flag));
    return out;
}

struct InputReport
{
    std::array<uint8_t, frame::ReportSize> bytes{};
    Clock::time_point readyAt;
};

struct PendingFault
{
    Fault fault;
    int argument;
};

// An image transfer (or EEPROM update / check-mode entry) in progress.
struct Transfer
{
    // Finished: stored after a record with sequence 0xFF, which may also
    // have been the 256th record of a longer image (the sequence byte is the
    // record number's low byte), so a following record 0x00 carries on.
    enum Stage { Idle, AwaitInfo, AwaitUpdate, AwaitData, Finished, AwaitEeprom, AwaitCheckInfo };
    Stage stage = Idle;
    int op = 0;
    uint8_t dataCode = 0;
    int chunk = 0;
    int length = 0;
    QByteArray header; // information or update record
    QByteArray data;
};

// Everything a request can change; copied aside when a request may be lost.
struct ProgrammerState
{
    VireoMemory memory = factoryMemory();
    Transfer transfer;
    int flashBlock = 0;
};

class Device
{
public:
    std::mutex mutex;
    std::condition_variable readable;

    bool present = true;
    uint64_t generation = 1;
    std::set<hid_device_ *> handles;

    ProgrammerState state;
    frame::FrameDecoder decoder;
    std::deque<InputReport> input;
    std::deque<PendingFault> faults;
    QList<QByteArray> requests;
    int reportsWritten = 0;
    int reportsRead = 0;
    int removeCountdown = -1;
    int eraseReplies = -1;
    int flashReadLength = DefaultFlashReadLength;

    bool alive(const hid_device_ *dev) const
    {
        return dev && present && dev->generation == generation;
    }

    void resetLocked()
    {
        present = true;
        ++generation;
        handles.clear();
        state = ProgrammerState();
        decoder.reset();
        input.clear();
        faults.clear();
        requests.clear();
        reportsWritten = 0;
        reportsRead = 0;
        removeCountdown = -1;
        eraseReplies = -1;
        flashReadLength = DefaultFlashReadLength;
        readable.notify_all();
    }

    // A pulled programmer loses what it held in RAM: the half-received frame,
    // the transfer in progress, its output queue and debug forwarding.
    void pullLocked()
    {
        if (!present)
            return;
        present = false;
        ++generation;
        removeCountdown = -1;
        decoder.reset();
        input.clear();
        state.transfer = Transfer();
        state.flashBlock = 0;
        state.memory.debugForwarding = false;
        readable.notify_all();
    }

    void queueFrame(const QByteArray &encoded, int chunk, Clock::time_point readyAt)
    {
        for (int at = 0; at < encoded.size(); at += chunk) {
            const int n = qMin(chunk, encoded.size() - at);
            InputReport report;
            report.bytes[0] = uint8_t(n);
            std::memcpy(report.bytes.data() + 1, encoded.constData() + at, size_t(n));
            report.readyAt = readyAt;
            input.push_back(report);
        }
    }

    void queueReplies(QList<QByteArray> replies)
    {
        PendingFault fault{Fault::NoReply, 0};
        bool faulted = false;
        if (!faults.empty()) {
            fault = faults.front();
            faults.pop_front();
            faulted = true;
        }
        const Clock::time_point now = Clock::now();
        for (int i = 0; i < replies.size(); ++i) {
            QByteArray &payload = replies[i];
            const bool hit = faulted && i == 0;
            Clock::time_point readyAt = now;
            int chunk = frame::MaxReportPayload;
            bool corruptFcs = false;
            if (hit) {
                switch (fault.fault) {
                case Fault::NoReply:
                    break; // handled before the request is applied
                case Fault::BadFcs:
                    corruptFcs = true;
                    break;
                case Fault::WrongCode:
                    queueFrame(encodeReply(reply(0x55, 0x00), false), chunk, now);
                    break;
                case Fault::BadStatus:
                    if (payload.size() >= 2)
                        payload[1] = char(0x01);
                    break;
                case Fault::SplitReply:
                    chunk = SplitChunk;
                    break;
                case Fault::DelayedReply:
                    readyAt = now + std::chrono::milliseconds(qMax(0, fault.argument));
                    break;
                case Fault::ShortReply:
                    payload.truncate(2);
                    break;
                }
            }
            queueFrame(encodeReply(payload, corruptFcs), chunk, readyAt);
        }
        readable.notify_all();
    }

    void frameReceived(const QByteArray &payload)
    {
        requests.append(payload);
        const std::optional<Fault> next =
            faults.empty() ? std::nullopt : std::optional<Fault>(faults.front().fault);
        const bool lose = next == Fault::NoReply;
        // A request that never arrives, or that the programmer refuses,
        // changes nothing it keeps.
        std::optional<ProgrammerState> saved;
        if (lose || next == Fault::BadStatus)
            saved = state;
        QList<QByteArray> replies = handle(payload);
        if (replies.isEmpty())
            return;
        if (saved)
            state = std::move(*saved);
        if (lose) {
            faults.pop_front();
            return;
        }
        queueReplies(std::move(replies));
    }

    void feed(const uint8_t *bytes, int count)
    {
        for (int i = 0; i < count; ++i) {
            if (!decoder.feedByte(bytes[i]))
                continue;
            if (decoder.fcsMatches())
                frameReceived(
                    QByteArray(reinterpret_cast<const char *>(decoder.buffer), decoder.length - 2));
            decoder.reset();
        }
    }

    QList<QByteArray> handle(const QByteArray &p)
    {
        const uint8_t code = uint8_t(p[0]);
        const bool flashRead = code == 0x1E && p.size() > 2 && uint8_t(p[2]) == OpFlashRead;
        if (!flashRead)
            state.flashBlock = 0;

        switch (code) {
        case 0x1E:
            return command(p);
        case 0x1F:
            return infoRecord(p);
        case 0xF1:
            return updateRecord(p);
        case 0x20:
        case 0xF2:
            return dataRecord(p);
        case 0xFC:
            return eepromRecord(p);
        case 0xFD:
            if (p.size() != 1)
                return {reply(0xFD, 0x01)};
            return {reply(0xFD, 0x00, state.memory.serialNumber)};
        case 0x1D: {
            if (p.size() != 1)
                return {reply(0x1D, 0x01)};
            QByteArray version;
            appendLe16(version, state.memory.firmwareVersion);
            return {reply(0x1D, 0x00, version)};
        }
        case 0xFA:
        case 0xFB:
            if (p.size() != 2 || uint8_t(p[1]) != 0x07)
                return {};
            state.memory.debugForwarding = code == 0xFA;
            return {reply(code, 0x00)};
        default:
            return {};
        }
    }

    QList<QByteArray> command(const QByteArray &p)
    {
        // Nine bytes with the separators in place: code, 0x26, operation,
        // 0x26, model, 0x26, clock, two flags.
        if (p.size() != 9 || p[1] != 0x26 || p[3] != 0x26 || p[5] != 0x26)
            return {reply(0x1E, 0x01)};
        VireoMemory &m = state.memory;
        Transfer &t = state.transfer;
        const int op = uint8_t(p[2]);
        m.lastModel = uint8_t(p[4]);
        m.lastRate = uint8_t(p[6]);
        // A new command abandons whatever transfer was under way.
        t = Transfer();

        switch (op) {
        case OpBlankCheck: {
            QByteArray result(1, isBlank(m.flash) ? char(0) : char(1));
            return {reply(0x1E, 0x00, result)};
        }
        case OpErase: {
            const int steps = eraseReplies >= 0 ? eraseReplies : eraseStepsForModel(m.lastModel);
            QList<QByteArray> replies;
            replies.reserve(steps + 1);
            for (int i = 0; i < steps; ++i)
                replies.append(reply(0x1E, 0x00, QByteArray(1, char(i % 0xFF))));
            replies.append(reply(0x1E, 0x00, QByteArray(1, char(0xFF))));
            m.flash.clear();
            return replies;
        }
        case OpOnline:
        case 2:
        case 3:
        case 4:
        case OpOfflineLast:
            t.stage = Transfer::AwaitInfo;
            t.dataCode = 0x20;
            t.chunk = 256;
            break;
        case OpIapOnline:
        case OpIapOffline:
            t.stage = Transfer::AwaitInfo;
            t.dataCode = 0x20;
            t.chunk = 64;
            break;
        case OpFirmwareUpdate:
            t.stage = Transfer::AwaitUpdate;
            t.dataCode = 0xF2;
            t.chunk = 1024;
            break;
        case OpRollingCode: {
            QByteArray value;
            appendLe16(value, uint16_t(m.rollingCode & 0xFFFF));
            appendLe16(value, uint16_t(m.rollingCode >> 16));
            return {reply(0x1E, 0x00, value)};
        }
        case OpChecksum: {
            QByteArray value;
            appendLe16(value, xmodem(m.offlineImage));
            return {reply(0x1E, 0x00, value)};
        }
        case OpEepromUpdate:
            t.stage = Transfer::AwaitEeprom;
            break;
        case OpEepromRead:
            return {reply(0xFC, 0x02, m.eeprom)};
        case OpFlashRead: {
            const int block = state.flashBlock++;
            // The next read starts again once this block passes the area.
            if ((block + 1) * 256 > flashReadLength)
                state.flashBlock = 0;
            QByteArray data(256, char(0xFF));
            const int from = block * 256;
            if (from < m.flash.size())
                std::memcpy(data.data(), m.flash.constData() + from,
                            size_t(qMin(256, m.flash.size() - from)));
            QByteArray out;
            out.reserve(5 + 256);
            out.append(char(0x0E));
            out.append(char(0x02));
            out.append(char(block & 0xFF));
            appendLe16(out, uint16_t(flashReadLength));
            out.append(data);
            return {out};
        }
        case OpOfflineCheck:
            t.stage = Transfer::AwaitCheckInfo;
            break;
        default:
            return {reply(0x1E, 0x01)};
        }
        t.op = op;
        return {reply(0x1E, 0x00)};
    }

    QList<QByteArray> infoRecord(const QByteArray &p)
    {
        Transfer &t = state.transfer;
        if (p.size() != InfoRecordSize ||
            (t.stage != Transfer::AwaitInfo && t.stage != Transfer::AwaitCheckInfo))
            return {reply(0x1F, 0x01)};
        state.memory.lastInfo = p;
        if (t.stage == Transfer::AwaitCheckInfo) {
            state.memory.offlineCheckMode = true;
            t = Transfer();
        } else {
            t.header = p;
            t.length = le16(p, 19);
            t.stage = Transfer::AwaitData;
        }
        return {reply(0x1F, 0x00)};
    }

    QList<QByteArray> updateRecord(const QByteArray &p)
    {
        Transfer &t = state.transfer;
        if (p.size() != UpdateRecordSize || t.stage != Transfer::AwaitUpdate)
            return {reply(0xF1, 0x01)};
        t.header = p;
        t.length = le16(p, 19);
        t.stage = Transfer::AwaitData;
        return {reply(0xF1, 0x00)};
    }

    QList<QByteArray> dataRecord(const QByteArray &p)
    {
        const uint8_t code = uint8_t(p[0]);
        if (p.size() < 2)
            return {reply(code, 0x01)};
        const uint8_t sequence = uint8_t(p[1]);
        Transfer &t = state.transfer;
        const bool carriesOn = t.stage == Transfer::Finished && sequence == 0x00;
        if ((t.stage != Transfer::AwaitData && !carriesOn) || code != t.dataCode ||
            p.size() != t.chunk + 4 || le16(p, t.chunk + 2) != xmodem(p, 2, t.chunk))
            return {reply(code, 0x01)};

        t.stage = Transfer::AwaitData;
        if (t.data.size() < MaxImage)
            t.data.append(p.constData() + 2, t.chunk);
        if (sequence == 0xFF && !finishTransfer())
            return {reply(code, 0x01)};
        return {reply(code, 0x00)};
    }

    // The header holds only the low 16 bits of the length, and the tool may
    // send a padded or repeated record after the image: the image is the
    // longest prefix of what came whose length matches those 16 bits.
    static int imageLength(int length16, int received)
    {
        if (received < length16)
            return received;
        return length16 + (received - length16) / 0x10000 * 0x10000;
    }

    // False, keeping nothing, when the image is shorter than its header
    // says or its CRC (header bytes 21..22) does not match. Past 64 KiB the
    // 16-bit length cannot tell where the image ends, so a longer transfer
    // (programmer firmware) is taken as it comes.
    bool finishTransfer()
    {
        VireoMemory &m = state.memory;
        Transfer &t = state.transfer;
        const QByteArray image = t.data.left(imageLength(t.length, t.data.size()));
        const bool checkable = t.data.size() < 0x10000;
        if (checkable && (image.size() < t.length || xmodem(image) != le16(t.header, 21))) {
            t = Transfer();
            return false;
        }
        switch (t.op) {
        case OpOnline:
            m.flash = image;
            break;
        case OpIapOnline:
        case OpIapOffline:
            m.iapImage = image;
            m.iapOperation = t.op;
            break;
        case OpFirmwareUpdate:
            m.firmware = image;
            m.firmwareName = t.header.mid(2, qMin(16, int(uint8_t(t.header[18]))));
            break;
        default: // offline downloads
            m.offlineImage = image;
            m.offlineInfo = t.header;
            m.lastOfflineOperation = t.op;
            m.offlineCheckMode = false;
            if (t.op == 3 || t.op == 5) // rolling code on: it starts at the record's value
                m.rollingCode = le32(t.header, 27);
            break;
        }
        t.stage = Transfer::Finished;
        return true;
    }

    QList<QByteArray> eepromRecord(const QByteArray &p)
    {
        Transfer &t = state.transfer;
        if (t.stage != Transfer::AwaitEeprom || p.size() != EepromSize + 4 ||
            uint8_t(p[1]) != 0x01 || le16(p, EepromSize + 2) != xmodem(p, 2, EepromSize))
            return {reply(0xFC, 0x01)};
        state.memory.eeprom = p.mid(2, EepromSize);
        t = Transfer();
        return {reply(0xFC, 0x00)};
    }

    int write(hid_device_ *dev, const unsigned char *data, size_t length)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!alive(dev) || !data)
            return -1;
        ++reportsWritten;
        if (length >= 2) {
            const size_t n = data[1];
            if (n >= 1 && n <= size_t(frame::MaxReportPayload) && n + 2 <= length)
                feed(data + 2, int(n));
        }
        if (removeCountdown > 0 && --removeCountdown == 0)
            pullLocked();
        return int(length);
    }

    // ms < 0 waits until a report is ready or the device goes.
    int read(hid_device_ *dev, unsigned char *data, size_t length, int ms)
    {
        std::unique_lock<std::mutex> lock(mutex);
        const Clock::time_point deadline =
            ms < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            if (!alive(dev))
                return -1;
            const Clock::time_point now = Clock::now();
            if (!input.empty() && input.front().readyAt <= now) {
                const size_t n = qMin(length, size_t(frame::ReportSize));
                if (data && n)
                    std::memcpy(data, input.front().bytes.data(), n);
                input.pop_front();
                ++reportsRead;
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
};

Device &device()
{
    // Never destroyed: threads of the tool may still call in during exit.
    static Device *instance = new Device;
    return *instance;
}

} // namespace

struct EmulatedVireo::Impl
{
    Device &dev = device();
};

EmulatedVireo::EmulatedVireo() : d(new Impl) {}

EmulatedVireo &EmulatedVireo::instance()
{
    static EmulatedVireo vireo;
    return vireo;
}

void EmulatedVireo::reset()
{
    std::lock_guard<std::mutex> lock(d->dev.mutex);
    d->dev.resetLocked();
}

void EmulatedVireo::setPresent(bool present)
{
    std::lock_guard<std::mutex> lock(d->dev.mutex);
    if (present)
        d->dev.present = true;
    else
        d->dev.pullLocked();
}

bool EmulatedVireo::isPresent() const
{
    std::lock_guard<std::mutex> lock(d->dev.mutex);
    return d->dev.present;
}

void EmulatedVireo::removeAfterReports(int reports)
{
    std::lock_guard<std::mutex> lock(d->dev.mutex);
    if (reports <= 0)
        d->dev.pullLocked();
    else if (d->dev.present)
        d->dev.removeCountdown = reports;
}

void EmulatedVireo::injectFault(Fault fault, int argument)
{
    std::lock_guard<std::mutex> lock(d->dev.mutex);
    d->dev.faults.push_back({fault, argument});
}

void EmulatedVireo::clearFaults()
{
    std::lock_guard<std::mutex> lock(d->dev.mutex);
    d->dev.faults.clear();
}

void EmulatedVireo::setEraseProgressReplies(int count)
{
    std::lock_guard<std::mutex> lock(d->dev.mutex);
    d->dev.eraseReplies = count;
}

void EmulatedVireo::setFlashReadLength(int length)
{
    std::lock_guard<std::mutex> lock(d->dev.mutex);
    d->dev.flashReadLength = length;
}

void EmulatedVireo::sendDebugOutput(const QByteArray &payload)
{
    std::lock_guard<std::mutex> lock(d->dev.mutex);
    Device &dev = d->dev;
    if (!dev.present || !dev.state.memory.debugForwarding || payload.isEmpty())
        return;
    dev.queueFrame(encodeReply(payload, false), frame::MaxReportPayload, Clock::now());
    dev.readable.notify_all();
}

void EmulatedVireo::sendRawReport(const QByteArray &report)
{
    std::lock_guard<std::mutex> lock(d->dev.mutex);
    Device &dev = d->dev;
    if (!dev.present)
        return;
    InputReport input;
    std::memcpy(input.bytes.data(), report.constData(),
                size_t(qMin(report.size(), frame::ReportSize)));
    input.readyAt = Clock::now();
    dev.input.push_back(input);
    dev.readable.notify_all();
}

VireoMemory EmulatedVireo::memory() const
{
    std::lock_guard<std::mutex> lock(d->dev.mutex);
    return d->dev.state.memory;
}

void EmulatedVireo::setMemory(const VireoMemory &memory)
{
    std::lock_guard<std::mutex> lock(d->dev.mutex);
    d->dev.state.memory = memory;
}

QList<QByteArray> EmulatedVireo::requests() const
{
    std::lock_guard<std::mutex> lock(d->dev.mutex);
    return d->dev.requests;
}

int EmulatedVireo::reportsWritten() const
{
    std::lock_guard<std::mutex> lock(d->dev.mutex);
    return d->dev.reportsWritten;
}

int EmulatedVireo::reportsRead() const
{
    std::lock_guard<std::mutex> lock(d->dev.mutex);
    return d->dev.reportsRead;
}

int EmulatedVireo::openHandles() const
{
    std::lock_guard<std::mutex> lock(d->dev.mutex);
    return int(d->dev.handles.size());
}

} // namespace emu

using emu::device;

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
    auto &dev = device();
    std::lock_guard<std::mutex> lock(dev.mutex);
    if (vendor_id != emu::VendorId || product_id != emu::ProductId || !dev.present)
        return nullptr;
    auto *handle = new hid_device_;
    handle->generation = dev.generation;
    dev.handles.insert(handle);
    return handle;
}

void HID_API_EXPORT HID_API_CALL hid_close(hid_device *handle)
{
    if (!handle)
        return;
    auto &dev = device();
    {
        std::lock_guard<std::mutex> lock(dev.mutex);
        dev.handles.erase(handle);
    }
    delete handle;
}

int HID_API_EXPORT HID_API_CALL hid_set_nonblocking(hid_device *handle, int nonblock)
{
    if (!handle)
        return -1;
    auto &dev = device();
    std::lock_guard<std::mutex> lock(dev.mutex);
    handle->nonBlocking = nonblock != 0;
    return 0;
}

int HID_API_EXPORT HID_API_CALL hid_write(hid_device *handle, const unsigned char *data,
                                          size_t length)
{
    return device().write(handle, data, length);
}

int HID_API_EXPORT HID_API_CALL hid_read_timeout(hid_device *handle, unsigned char *data,
                                                 size_t length, int milliseconds)
{
    return device().read(handle, data, length, milliseconds);
}

int HID_API_EXPORT HID_API_CALL hid_read(hid_device *handle, unsigned char *data, size_t length)
{
    bool nonBlocking = false;
    {
        auto &dev = device();
        std::lock_guard<std::mutex> lock(dev.mutex);
        nonBlocking = handle && handle->nonBlocking;
    }
    return device().read(handle, data, length, nonBlocking ? 0 : -1);
}

HID_API_EXPORT const wchar_t *HID_API_CALL hid_error(hid_device *handle)
{
    auto &dev = device();
    std::lock_guard<std::mutex> lock(dev.mutex);
    if (handle && !dev.alive(handle))
        return L"Device disconnected";
    return L"Success";
}

} // extern "C"
