// The configuration package's import checks fed from the model catalogue
// and the EEPROM file rules, for the burn page and kelvo-tool alike.
#pragma once

#include "images/packagecheck.h"

namespace Station {

PackageRules packageRules();

} // namespace Station
