// The Vireo's records and replies, each built or read in one place: what the
// PC sends as a frame's payload and what it takes out of a decoded reply.
// Numbers are little-endian unless a record says otherwise.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace VireoRecords {

// --- sent ---------------------------------------------------------------------

// Command record (0x1E): code, '&', operation, '&', model number, '&', rate,
// 1, 1. The rate byte is the programming rate in kHz divided by 10.
using CommandRecord = std::array<uint8_t, 9>;
CommandRecord commandRecord(uint8_t operation, uint8_t modelNumber, uint8_t rate);
// The IAP upgrade's command record: bytes 6..8 are 1, 1, 0.
CommandRecord iapCommandRecord(uint8_t operation, uint8_t modelNumber);
// "400K" -> 40: the rate box's text without "K", divided by 10.
uint8_t rateByte(const QString &rateText);

// Programmer firmware update record (0xF1, 23 bytes): code, 0, the 16-byte
// name field and its length (as in the information record), the image's
// length (low 16 bits) and CRC-16/XMODEM.
using UpdateRecord = std::array<uint8_t, 23>;
UpdateRecord updateRecord(const QString &baseName, const uint8_t *image, quint32 length);

// Data record: code, sequence byte, `chunk` data bytes (the `count` given,
// then zeros), CRC-16/XMODEM of the chunk, low byte first. out holds
// chunk + 4 bytes.
void writeDataRecord(uint8_t code, uint8_t sequence, const uint8_t *data, int count, int chunk,
                     uint8_t *out);

// The sequence byte of record `step` (0-based, or 1-based for the programmer
// firmware) of `total`: 0xFF for the last one, else the step's low byte, so
// record 255 of a longer transfer carries 0xFF as well.
uint8_t sequenceByte(double step, double total);

// EEPROM update record (0xFC, 260 bytes): code, 0x01, the 256 bytes, their
// CRC-16/XMODEM.
constexpr int EepromBytes = 256;
using EepromRecord = std::array<uint8_t, 4 + EepromBytes>;
EepromRecord eepromRecord(const uint8_t (&eeprom)[EepromBytes]);

// --- received (decoded replies: code, status or sub-code, data, FCS) -------

// Firmware version (0x1D): bytes 3 and 2 as hex digits read in decimal,
// 0x01 0x42 -> 142; a hex letter reads 0. Null when the reply is too short.
std::optional<int> firmwareVersion(const uint8_t *reply, int length);

// Checksum (0x1E): "%04X" of bytes 3, 2.
std::optional<QString> checksumText(const uint8_t *reply, int length);

// Rolling code (0x1E): bytes 5, 4, 3, 2 as hex pairs with spaces.
std::optional<QString> rollingCodeText(const uint8_t *reply, int length);

// Serial number (0xFD): bytes 2..9 as hex pairs with spaces.
std::optional<QString> serialNumberText(const uint8_t *reply, int length);

// EEPROM read (0xFC, sub-code 0x02): the bytes between the sub-code and the
// FCS as hex pairs, 16 to a line ending in "\r\n", a space between the others.
QString eepromDumpText(const uint8_t *reply, int length);

// Flash read block (0x0E 0x02): byte 2 the block number, bytes 3..4 the
// area's length, then 256 data bytes.
struct FlashBlock
{
    int areaLength = 0;
    QByteArray data; // the 256 bytes
};
std::optional<FlashBlock> flashBlock(const uint8_t *reply, int length);

} // namespace VireoRecords
