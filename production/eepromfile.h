// Reading an EEPROM text file for either programmer.
#pragma once

#include "parameterchecks.h"

namespace ParameterChecks {

// A real EEPROM text is a few hundred bytes; no more than this is read.
constexpr qint64 EepromFileLimit = 1 << 20;

// Reads and parses the regular file at path (see parseEepromText). On
// refusal eeprom is left as it was, so the caller's loaded data survives a
// bad file.
Result readEepromFile(const QString &path, bool everySecondByte, uint8_t (&eeprom)[EepromSize]);

} // namespace ParameterChecks
