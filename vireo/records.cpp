/*
 * Builds the byte records that go out as frame payloads and extracts values from decoded replies.
 * The builders fill fixed-size arrays or a caller's buffer, and putCrc closes the data and EEPROM
 * records. The readers take the reply's whole length, FCS included, and all but the EEPROM dump
 * return null when it is too short. No state is kept between calls.
 */
#include "records.h"

#include "frame.h"
#include "inforecord.h"
#include "operations.h"

#include <QStringList>
#include <cmath>
#include <cstring>

namespace VireoRecords {

namespace {

// Data bytes a reply holds after its code and status byte, FCS excluded.
bool holds(int length, int dataBytes)
{
    // The 2 subtracted is the FCS, the 2 added the code and status bytes: two data bytes need a
    // length of at least 6.
    return length - 2 >= 2 + dataBytes;
}

// The order holds offsets from the start of the reply, not of its data, so {3, 2} prints a
// little-endian 16-bit value high byte first.
QString hexPairs(const uint8_t *bytes, std::initializer_list<int> order, const char *separator)
{
    QStringList pairs;
    for (const int i : order)
        pairs << QStringLiteral("%1").arg(bytes[i], 2, 16, QLatin1Char('0')).toUpper();
    return pairs.join(QLatin1String(separator));
}

void putCrc(const uint8_t *data, int count, uint8_t *out)
{
    const uint16_t crc = frame::crc16Xmodem(data, size_t(count));
    out[0] = uint8_t(crc & 0xFF);
    out[1] = uint8_t(crc >> 8);
}

} // namespace

CommandRecord commandRecord(uint8_t operation, uint8_t modelNumber, uint8_t rate)
{
    return {CodeCommand,
            CommandSeparator,
            operation,
            CommandSeparator,
            modelNumber,
            CommandSeparator,
            rate,
            1,
            1};
}

CommandRecord iapCommandRecord(uint8_t operation, uint8_t modelNumber)
{
    return {CodeCommand,
            CommandSeparator,
            operation,
            CommandSeparator,
            modelNumber,
            CommandSeparator,
            1,
            1,
            0};
}

uint8_t rateByte(const QString &rateText)
{
    // Text that is not a number gives 0, and the division drops the remainder, so "125K" becomes
    // 12.
    QString digits = rateText;
    digits.remove(QLatin1Char('K'));
    return uint8_t(digits.toInt() / 10);
}

UpdateRecord updateRecord(const QString &baseName, const uint8_t *image, quint32 length)
{
    // The name and image fields sit where the information record has them.
    ProductionInfo::Record header{};
    ProductionInfo::writeName(baseName, header);
    ProductionInfo::writeImageFields(image, length, header);
    UpdateRecord record{};
    // Takes the first 23 bytes of the larger information record; the code and the zero are set
    // after the copy, which would overwrite them.
    std::memcpy(record.data(), header, record.size());
    record[0] = CodeUpdate;
    record[1] = 0x00;
    return record;
}

void writeDataRecord(uint8_t code, uint8_t sequence, const uint8_t *data, int count, int chunk,
                     uint8_t *out)
{
    out[0] = code;
    out[1] = sequence;
    // Zeroing comes first because the CRC covers the whole chunk, padding included. A count of 0
    // leaves data unread.
    std::memset(out + 2, 0, size_t(chunk));
    if (count > 0)
        std::memcpy(out + 2, data, size_t(std::min(count, chunk)));
    putCrc(out + 2, chunk, out + 2 + chunk);
}

uint8_t sequenceByte(double step, double total)
{
    // The steps are doubles, so equality allows a relative error. Step 3 of 3 gives 0xFF, step 2
    // of 3 gives 0x02.
    const bool last =
        std::fabs(step - total) <= 1e-12 * std::fmax(std::fabs(step), std::fabs(total));
    return last ? 0xFF : uint8_t(int(step) & 0xFF);
}

EepromRecord eepromRecord(const uint8_t (&eeprom)[EepromBytes])
{
    EepromRecord record{};
    record[0] = CodeEeprom;
    record[1] = 0x01;
    std::memcpy(record.data() + 2, eeprom, EepromBytes);
    putCrc(eeprom, EepromBytes, record.data() + 2 + EepromBytes);
    return record;
}

std::optional<int> firmwareVersion(const uint8_t *reply, int length)
{
    if (!holds(length, 2))
        return std::nullopt;
    // Byte 3 is not padded but byte 2 is: 0x01 and 0x05 give "105", not "15".
    const QString text =
        QString::number(reply[3], 16) + QStringLiteral("%1").arg(reply[2], 2, 16, QLatin1Char('0'));
    bool ok = false;
    const int version = text.toInt(&ok, 10);
    return ok ? version : 0;
}

std::optional<QString> checksumText(const uint8_t *reply, int length)
{
    if (!holds(length, 2))
        return std::nullopt;
    return hexPairs(reply, {3, 2}, "");
}

std::optional<QString> rollingCodeText(const uint8_t *reply, int length)
{
    if (!holds(length, 4))
        return std::nullopt;
    return hexPairs(reply, {5, 4, 3, 2}, " ");
}

std::optional<QString> serialNumberText(const uint8_t *reply, int length)
{
    if (!holds(length, 8))
        return std::nullopt;
    return hexPairs(reply, {2, 3, 4, 5, 6, 7, 8, 9}, " ");
}

QString eepromDumpText(const uint8_t *reply, int length)
{
    QString dump;
    // The last two bytes are the FCS and stay out; a length of 4 or less gives an empty text.
    for (int i = 2, n = 1; i < length - 2; ++i, ++n) {
        dump += QStringLiteral("%1").arg(reply[i], 2, 16, QLatin1Char('0')).toUpper();
        dump += n % 16 == 0 ? QStringLiteral("\r\n") : QStringLiteral(" ");
    }
    return dump;
}

std::optional<FlashBlock> flashBlock(const uint8_t *reply, int length)
{
    // The length is tested before byte 1 is read. Block number, area length and data make 259
    // bytes, so a block needs a length of 263.
    if (length < 4 || reply[1] != 0x02 || !holds(length, 3 + 256))
        return std::nullopt;
    FlashBlock block;
    block.areaLength = reply[3] | (reply[4] << 8);
    block.data = QByteArray(reinterpret_cast<const char *>(reply + 5), 256);
    return block;
}

} // namespace VireoRecords
