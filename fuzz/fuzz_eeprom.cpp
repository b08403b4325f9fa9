// EEPROM text in both layouts: never past the 256 bytes, the same verdict for
// both, and the every-second-byte layout holding the plain layout's bytes.
#include "production/parameterchecks.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    uint8_t plain[ParameterChecks::EepromSize];
    uint8_t spread[ParameterChecks::EepromSize];
    const ParameterChecks::Result a = ParameterChecks::parseEepromText(text, false, plain);
    const ParameterChecks::Result b = ParameterChecks::parseEepromText(text, true, spread);
    if (a.ok != b.ok || (!a.ok && a.message.isEmpty()))
        std::abort();
    for (int i = 0; i < ParameterChecks::EepromSize; ++i) {
        if (i % 2 == 1 && spread[i] != 0)
            std::abort();
        if (i % 2 == 0 && spread[i] != plain[i / 2])
            std::abort();
    }
    return 0;
}
