/*
 * Turns each request payload into the frames sent back, choosing a handler by the first byte and,
 * for code 0x1E, an operation by the third. A download runs over several requests and keeps its
 * place in state.transfer: a command sets the data code and chunk size, an information or update
 * record brings length and CRC, data records append chunks, and a record with sequence 0xFF has
 * the image checked and stored in state.memory. receive wraps this path, copying the state aside
 * for requests that must leave no trace, and applyFault then alters the first reply.
 */
#include "programmermodel.h"

#include "vireowire.h"

#include <cstring>
#include <optional>

namespace emu {

namespace {

// Byte 2 of a command record: what the programmer is asked to do.
enum Operation : uint8_t {
    OpOnline = 1,
    OpOfflineLast = 5, // 2..5: offline downloads
    OpChecksum = 6,
    OpRollingCode = 7,
    OpErase = 8,
    OpBlankCheck = 9,
    OpIapOnline = 10,
    OpIapOffline = 11,
    OpEepromRead = 12,
    OpEepromUpdate = 13,
    OpFlashRead = 14,
    OpOfflineCheck = 15,
    OpFirmwareUpdate = 254,
};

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

// Needs at + 1 inside the array, so callers check the record size first. The casts keep a byte of
// 0x80 or more from being sign-extended: 34 F2 gives 0xF234.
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

// The header holds only the low 16 bits of the length, and the tool may
// send a padded or repeated record after the image: the image is the
// longest prefix of what came whose length matches those 16 bits.
int imageLength(int length16, int received)
{
    // With length16 0x1000 and 0x11100 bytes received, 0x10100 bytes are left over, the division
    // keeps one whole 0x10000 and the image is 0x11000 long. A short transfer returns what came,
    // which finishTransfer compares with the header's length.
    if (received < length16)
        return received;
    return length16 + (received - length16) / 0x10000 * 0x10000;
}

} // namespace

ProgrammerModel::ProgrammerModel() : flashReadLength(DefaultFlashReadLength)
{
    state.memory = factoryMemory();
}

QList<Reply> ProgrammerModel::receive(const QByteArray &request)
{
    heard.append(request);
    // Only looked at here, not removed: a request that gets no answer anyway leaves the fault
    // queued for the next one that does.
    const std::optional<Fault> next =
        faults.empty() ? std::nullopt : std::optional<Fault>(faults.front().fault);
    const bool lose = next == Fault::NoReply;
    // A request that never arrives, or that the programmer refuses,
    // changes nothing it keeps.
    std::optional<State> saved;
    if (lose || next == Fault::BadStatus)
        saved = state;
    // Even a request to be lost is run, since its result tells whether it would have been answered
    // and so whether it uses up the fault.
    const QList<QByteArray> payloads = answer(request);
    if (payloads.isEmpty())
        return {};
    // Undoes the whole request, transfer progress included, so a data record sent again lands in
    // the same place instead of being appended twice.
    if (saved)
        state = std::move(*saved);
    if (lose) {
        faults.pop_front();
        return {};
    }
    return applyFault(payloads);
}

// The next fault, if any, bends the first reply only.
QList<Reply> ProgrammerModel::applyFault(const QList<QByteArray> &payloads)
{
    QList<Reply> replies;
    replies.reserve(payloads.size() + 1);
    for (const QByteArray &payload : payloads)
        replies.append(Reply{payload});
    if (faults.empty())
        return replies;
    const PendingFault fault = faults.front();
    faults.pop_front();
    Reply &first = replies.first();
    switch (fault.fault) {
    case Fault::NoReply:
        break; // handled before the request is applied
    case Fault::BadFcs:
        first.badFcs = true;
        break;
    case Fault::WrongCode:
        // The stray frame goes ahead of the real replies, which still follow. Prepending may move
        // the list's elements, so first must not be used after it.
        replies.prepend(Reply{reply(0x55, 0x00)});
        break;
    case Fault::BadStatus:
        if (first.payload.size() >= 2)
            first.payload[1] = char(0x01);
        break;
    case Fault::SplitReply:
        first.split = true;
        break;
    case Fault::DelayedReply:
        first.delay = std::chrono::milliseconds(qMax(0, fault.argument));
        break;
    case Fault::ShortReply:
        first.payload.truncate(2);
        break;
    case Fault::Garbage:
        first.garbage = true;
        break;
    }
    return replies;
}

// Stored images, EEPROM and rolling code survive, as do queued faults and the list of requests. An
// interrupted download has to start again from its command.
void ProgrammerModel::unplug()
{
    state.transfer = Transfer();
    state.flashBlock = 0;
    state.memory.debugForwarding = false;
    state.touch.reset();
}

void ProgrammerModel::injectFault(Fault fault, int argument)
{
    faults.push_back({fault, argument});
}

void ProgrammerModel::clearFaults()
{
    faults.clear();
}

// p must hold at least one byte. An empty list means silence, unlike a reply with status 0x01,
// which is a refusal.
QList<QByteArray> ProgrammerModel::answer(const QByteArray &p)
{
    const uint8_t code = uint8_t(p[0]);
    // Flash reads in a row walk through the blocks, and any other request in between sends the
    // next read back to block 0.
    const bool reading = code == 0x1E && p.size() > 2 && uint8_t(p[2]) == OpFlashRead;
    if (!reading)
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
    case TouchChannels::FrameCode:
        return {state.touch.receive(p)};
    default:
        return {};
    }
}

QList<QByteArray> ProgrammerModel::command(const QByteArray &p)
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
        // A count set by setEraseProgressReplies wins over the table, and 0 leaves only the
        // closing reply.
        const int steps = eraseReplies >= 0 ? eraseReplies : eraseStepsForModel(m.lastModel);
        QList<QByteArray> replies;
        replies.reserve(steps + 1);
        // 0xFF is reserved for the closing reply, so the progress value wraps before it: with 256
        // steps, step 254 sends 254 and step 255 sends 0.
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
        // Taken over the stored image, so a byte changed by setStoredImageDiffers shows up here.
        appendLe16(value, crc16Xmodem(m.offlineImage));
        return {reply(0x1E, 0x00, value)};
    }
    case OpEepromUpdate:
        t.stage = Transfer::AwaitEeprom;
        break;
    case OpEepromRead:
        return {reply(0xFC, 0x02, m.eeprom)};
    case OpFlashRead:
        return flashRead();
    case OpOfflineCheck:
        t.stage = Transfer::AwaitCheckInfo;
        break;
    default:
        return {reply(0x1E, 0x01)};
    }
    t.op = op;
    return {reply(0x1E, 0x00)};
}

QList<QByteArray> ProgrammerModel::flashRead()
{
    const QByteArray &flash = state.memory.flash;
    // With the default length of 0x300, blocks 0 to 2 end within 768 bytes and block 3 ends at
    // 1024, so the count goes back to 0 after the fourth read.
    const int block = state.flashBlock++;
    // The next read starts again once this block passes the area.
    if ((block + 1) * 256 > flashReadLength)
        state.flashBlock = 0;
    // What the image does not cover reads as erased flash. Block 1 of a 300-byte image gets 44
    // bytes copied and 212 left at 0xFF.
    QByteArray data(256, char(0xFF));
    const int from = block * 256;
    if (from < flash.size())
        std::memcpy(data.data(), flash.constData() + from, size_t(qMin(256, flash.size() - from)));
    QByteArray out;
    out.reserve(5 + 256);
    out.append(char(0x0E));
    out.append(char(0x02));
    out.append(char(block & 0xFF));
    appendLe16(out, uint16_t(flashReadLength));
    out.append(data);
    return {out};
}

QList<QByteArray> ProgrammerModel::infoRecord(const QByteArray &p)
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

QList<QByteArray> ProgrammerModel::updateRecord(const QByteArray &p)
{
    Transfer &t = state.transfer;
    if (p.size() != UpdateRecordSize || t.stage != Transfer::AwaitUpdate)
        return {reply(0xF1, 0x01)};
    t.header = p;
    // Length and CRC sit at the same offsets as in the longer information record, so
    // finishTransfer reads either header alike.
    t.length = le16(p, 19);
    t.stage = Transfer::AwaitData;
    return {reply(0xF1, 0x00)};
}

QList<QByteArray> ProgrammerModel::dataRecord(const QByteArray &p)
{
    const uint8_t code = uint8_t(p[0]);
    if (p.size() < 2)
        return {reply(code, 0x01)};
    const uint8_t sequence = uint8_t(p[1]);
    Transfer &t = state.transfer;
    const bool carriesOn = t.stage == Transfer::Finished && sequence == 0x00;
    // Layout: code, sequence, chunk, then a CRC over the chunk only. The size is tested before the
    // CRC because le16 relies on it, and a refused record changes nothing, so it can be sent
    // again.
    if ((t.stage != Transfer::AwaitData && !carriesOn) || code != t.dataCode ||
        p.size() != t.chunk + 4 || le16(p, t.chunk + 2) != crc16Xmodem(p.mid(2, t.chunk)))
        return {reply(code, 0x01)};

    t.stage = Transfer::AwaitData;
    // Chunks past the limit are still acknowledged, but their bytes are dropped.
    if (t.data.size() < MaxImage)
        t.data.append(p.constData() + 2, t.chunk);
    if (sequence == 0xFF && !finishTransfer())
        return {reply(code, 0x01)};
    return {reply(code, 0x00)};
}

// False, keeping nothing, when the image is shorter than its header
// says or its CRC (header bytes 21..22) does not match. Past 64 KiB the
// 16-bit length cannot tell where the image ends, so a longer transfer
// (programmer firmware) is taken as it comes.
bool ProgrammerModel::finishTransfer()
{
    VireoMemory &m = state.memory;
    Transfer &t = state.transfer;
    // For a 76800-byte image in 256-byte chunks, the 256th record brings the total to 65536 and
    // gives a provisional image of 11264 bytes; the last record, with 76800 received, yields the
    // full length.
    const QByteArray image = t.data.left(imageLength(t.length, t.data.size()));
    const bool checkable = t.data.size() < 0x10000;
    if (checkable && (image.size() < t.length || crc16Xmodem(image) != le16(t.header, 21))) {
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
        // Byte 18 gives the name's length and the name starts at byte 2; the cap of 16 keeps a
        // larger value from running into the fields behind it.
        m.firmwareName = t.header.mid(2, qMin(16, int(uint8_t(t.header[18]))));
        break;
    default: // offline downloads
        m.offlineImage = image;
        if (storeDiffers && !m.offlineImage.isEmpty())
            m.offlineImage[0] = char(~m.offlineImage[0]);
        m.offlineInfo = t.header;
        m.lastOfflineOperation = t.op;
        m.offlineCheckMode = false;
        if (t.op == 3 || t.op == 5) // rolling code on: it starts at the record's value
            m.rollingCode = le32(t.header, 27);
        break;
    }
    // The data stays in place, because a record 0x00 that follows appends to it and the longer
    // image then replaces this one.
    t.stage = Transfer::Finished;
    return true;
}

QList<QByteArray> ProgrammerModel::eepromRecord(const QByteArray &p)
{
    Transfer &t = state.transfer;
    // A single record holds the whole EEPROM: code, 0x01, 256 bytes, CRC. On a mismatch the stage
    // stays, so the record can be sent again without a new command.
    if (t.stage != Transfer::AwaitEeprom || p.size() != EepromSize + 4 || uint8_t(p[1]) != 0x01 ||
        le16(p, EepromSize + 2) != crc16Xmodem(p.mid(2, EepromSize)))
        return {reply(0xFC, 0x01)};
    state.memory.eeprom = p.mid(2, EepromSize);
    t = Transfer();
    return {reply(0xFC, 0x00)};
}

} // namespace emu
