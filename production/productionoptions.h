// The production options of a download, as both programmers carry them: the
// Vireo in its information record, the Zelko in its header block. Counts and
// codes are kept most significant byte first, as the checks produce them.
#pragma once

#include "parameterchecks.h"

struct ProductionOptions
{
    bool burnLimit = false;
    ParameterChecks::Bytes4 burnCount{};
    bool rollingCode = false;
    ParameterChecks::Bytes4 rollingInit{};
    ParameterChecks::Bytes4 rollingStep{};
    bool autoBurn = false;
    bool powerTarget = false;
    bool eeprom = false;
    bool eraseEeprom = false;
};
