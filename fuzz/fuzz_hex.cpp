// Intel HEX text into the 64 KiB work area: no input may write or read outside
// it, and an accepted image always lies inside it.
#include "images/hexconvert.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::vector<uint8_t> workArea(HexWorkAreaSize);
    const HexImage image =
        parseHexText(reinterpret_cast<const char *>(data), size, workArea.data());
    if (!image.standard && (image.offset != 0 || image.length != 0))
        std::abort();
    if (size_t(image.offset) + image.length > HexWorkAreaSize)
        std::abort();
    return 0;
}
