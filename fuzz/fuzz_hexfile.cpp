// The HEX file converter, which reads line by line from disk and writes the
// .bin copy, gives the same image as the in-memory parser for any input, and
// refuses with a message exactly what the parser refuses.
#include "images/hexconvert.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::vector<uint8_t> workArea(HexWorkAreaSize);
    const HexImage image =
        parseHexText(reinterpret_cast<const char *>(data), size, workArea.data());

    static QTemporaryDir dir;
    static const QString path = QDir(dir.path()).filePath(QStringLiteral("in.hex"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        std::abort();
    file.close();
    static std::vector<uint8_t> dest(HexWorkAreaSize);
    const HexConversion converted = convertHexFile(path, dest.data(), dest.size());
    if (!image.standard) {
        if (converted.length != 0 || converted.message.isEmpty())
            std::abort();
        return 0;
    }
    if (converted.length != image.length ||
        std::memcmp(dest.data(), workArea.data() + image.offset, image.length) != 0)
        std::abort();
    return 0;
}
