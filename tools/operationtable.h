// kelvo-tool's programmer operations in one table keyed by the session's
// operation: the words that name each, the file it takes and, per
// programmer, the options that go with it. Names and value keys come from
// the session's own table (Station::operationRow).
#pragma once

#include "station/operation.h"

#include <QStringList>

namespace KelvoTool {

// What an operation takes on one programmer besides the programmers it runs on.
enum Takes : unsigned {
    Offered = 1,      // the programmer's command offers it
    Model = 2,        // --model (the Vireo requires it)
    Production = 4,   // Vireo: --count, --rolling, --power, --auto, --erase, --eeprom, ...
    Verify = 8,       // --verify reads the checksum back
    Download = 16,    // Zelko: --iap, --boot, --eeprom
    Store = 32,       // Zelko: --count, --rolling, --verify
    EraseEeprom = 64, // Zelko: --erase-eeprom
    Offline = 128,    // Vireo IAP: --offline
    Out = 256,        // --out FILE
};

struct ToolOperation
{
    Station::Operation operation;
    const char *words;   // "eeprom write"
    const char *file;    // "IMAGE", "FILE", "APP", or nullptr
    const char *summary; // one line of the listings
    unsigned vireo;      // Takes
    unsigned zelko;
    const char *vireoHelp;
    const char *zelkoHelp;
};

// Every row, in the listings' order.
const QVector<ToolOperation> &toolOperations();
// The row whose words begin words; null when none does.
const ToolOperation *toolOperationOf(const QStringList &words);
const ToolOperation &toolOperation(Station::Operation operation);

} // namespace KelvoTool
