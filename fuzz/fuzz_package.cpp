// The configuration package reader on any bytes: no section longer than what
// the input holds, and whatever it reads packs back into bytes it reads the
// same way.
#include "images/packageformat.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > size_t(Package::PackageLimit))
        return 0;
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const Package::Reading reading = Package::read(bytes);
    if (!reading.valid && (!reading.sections.isEmpty() || reading.broken))
        std::abort();
    qint64 held = 0;
    for (const Package::Section &section : reading.sections) {
        if (section.tag.isEmpty())
            std::abort();
        held += 8 + 2 * section.tag.size() + section.content.size();
    }
    if (held > qint64(size))
        std::abort();
    if (!reading.valid)
        return 0;

    const Package::Reading again = Package::read(Package::pack(reading.sections));
    if (!again.valid || again.broken || again.sections.size() != reading.sections.size())
        std::abort();
    for (int i = 0; i < again.sections.size(); ++i)
        if (again.sections[i].tag != reading.sections[i].tag ||
            again.sections[i].content != reading.sections[i].content)
            std::abort();
    return 0;
}
