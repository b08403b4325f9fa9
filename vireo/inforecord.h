// The 52-byte production information record sent before every image
// transfer. Offsets are fixed by the programmer; numbers are little-endian.
#pragma once

#include "production/productionoptions.h"

#include <QString>
#include <cstdint>

namespace ProductionInfo {

constexpr int Size = 52;
using Record = uint8_t[Size];

enum Offset {
    Code = 0,
    Name = 2,
    NameLength = 18,
    ImageLength = 19,
    ImageCrc = 21,
    BurnLimit = 23,
    RollingInit = 27,
    RollingStep = 31,
    AutoBurn = 35,
    PowerTarget = 36,
    EepromFollows = 37,
    BlxBurnCount = 38,
    BlxSnCode = 42,
    EraseFlash = 50,
    EraseEeprom = 51,
};

using Options = ProductionOptions;

// Bytes 0, 1, 23..37 and 51. Fields of options that are off are left as
// they are (the launchers zero the record first).
void packProductionFields(const Options &options, Record &record);

// "dir/abc.def.hex" -> "abc": the last "/" part up to its first ".".
QString baseNameOf(const QString &path);

// Bytes 2..18: the base name's UTF-8 bytes, whole characters only, at most
// 16, and their count.
void writeName(const QString &baseName, Record &record);

// Bytes 19..22: length (low 16 bits) and CRC-16/XMODEM of the image.
void writeImageFields(const uint8_t *image, quint32 length, Record &record);

// Bytes 38..49 of a BLX image: the count least significant byte first, the SN as stored.
void writeBlxFields(const ParameterChecks::Bytes4 &burnCount, const ParameterChecks::Bytes8 &snCode,
                    Record &record);

} // namespace ProductionInfo
