// The checks of the production parameters the operator types, with their
// messages, and the byte forms they produce. No widgets: a window shows the
// message and unchecks the option box when told to.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

namespace ParameterChecks {

struct Result
{
    bool ok = true;
    QString message;         // shown when !ok
    bool uncheckBox = false; // the option's check box is cleared
};

using Bytes4 = std::array<uint8_t, 4>;
using Bytes8 = std::array<uint8_t, 8>;

// Decimal 1..9,999,999, spaces ignored; burnCount most significant first.
// burnCount is zeroed once the text has passed the character checks.
Result checkBurnCount(const QString &text, Bytes4 &burnCount);

// Hex, up to 8 digits each, left-padded with zeros; most significant first.
Result checkRollingCode(const QString &initial, const QString &step, Bytes4 &rollingInit,
                        Bytes4 &rollingStep);

// Exactly 16 hex digits (spaces ignored), in text order.
Result checkSnCode(const QString &text, Bytes8 &snCode);

// One byte per two characters, each pair base 16, in text order; an odd last
// character gives a byte of its own. Writes at most capacity bytes.
void hexTextToBytes(const QString &text, uint8_t *destination, int capacity);

constexpr int EepromSize = 256;

// An EEPROM text file: white space removed, the rest must be hex digits (a
// NUL byte, as in UTF-16 text, is an illegal character too). With
// everySecondByte (KM2A5207) byte k lands at offset 2k, else at k. Digits
// beyond what the 256 bytes hold are cut off. eeprom is zeroed first.
Result parseEepromText(const QByteArray &text, bool everySecondByte, uint8_t (&eeprom)[EepromSize]);

} // namespace ParameterChecks
