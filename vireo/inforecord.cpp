/*
 * Fills in parts of the production information record in place, each function writing its own
 * fields and leaving the others alone. Numbers go in least significant byte first, while the name
 * and the BLX SN bytes are copied in order.
 */
#include "inforecord.h"

#include "frame.h"
#include "operations.h"

#include <cstring>

namespace ProductionInfo {

namespace {

// Big-endian window bytes into a little-endian field.
void putReversed(const ParameterChecks::Bytes4 &bytes, uint8_t *field)
{
    // {00, 00, 01, 2C} is stored as 2C 01 00 00, which is 300.
    for (int i = 0; i < 4; ++i)
        field[i] = bytes[size_t(3 - i)];
}

} // namespace

void packProductionFields(const Options &options, Record &record)
{
    record[Code] = CodeInfo;
    record[Code + 1] = 0x00;
    if (options.burnLimit)
        putReversed(options.burnCount, record + BurnLimit);
    if (options.rollingCode) {
        putReversed(options.rollingInit, record + RollingInit);
        putReversed(options.rollingStep, record + RollingStep);
    }
    if (options.autoBurn)
        record[AutoBurn] = 1;
    if (options.powerTarget)
        record[PowerTarget] = 1;
    if (options.eeprom)
        record[EepromFollows] = 1;
    // Written either way, unlike the options above, so an old 1 is cleared.
    record[EraseEeprom] = options.eraseEeprom ? 1 : 0;
}

QString baseNameOf(const QString &path)
{
    const QString last = path.section(QLatin1Char('/'), -1);
    return last.section(QLatin1Char('.'), 0, 0);
}

void writeName(const QString &baseName, Record &record)
{
    std::memset(record + Name, 0, 16);
    QByteArray bytes;
    for (int i = 0; i < baseName.size(); ++i) {
        // A surrogate pair is converted as one unit, since half of it has no valid UTF-8 form.
        const int width = baseName.at(i).isHighSurrogate() ? 2 : 1;
        const QByteArray character = baseName.mid(i, width).toUtf8();
        // Five 3-byte characters take 15 bytes; a sixth would make 18, so the name ends there,
        // even if a shorter character follows.
        if (bytes.size() + character.size() > 16)
            break;
        bytes += character;
        i += width - 1;
    }
    std::memcpy(record + Name, bytes.constData(), size_t(bytes.size()));
    record[NameLength] = uint8_t(bytes.size());
}

void writeImageFields(const uint8_t *image, quint32 length, Record &record)
{
    const uint16_t crc = frame::crc16Xmodem(image, length);
    // A length of 0x12345 is stored as 45 23; the CRC still covers the whole image.
    record[ImageLength] = uint8_t(length & 0xFF);
    record[ImageLength + 1] = uint8_t((length >> 8) & 0xFF);
    record[ImageCrc] = uint8_t(crc & 0xFF);
    record[ImageCrc + 1] = uint8_t(crc >> 8);
}

void writeBlxFields(const ParameterChecks::Bytes4 &burnCount, const ParameterChecks::Bytes8 &snCode,
                    Record &record)
{
    putReversed(burnCount, record + BlxBurnCount);
    std::memcpy(record + BlxSnCode, snCode.data(), snCode.size());
}

} // namespace ProductionInfo
