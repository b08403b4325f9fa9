/*
 * Fills a caller's buffer with an image picked by path text: raw bytes go through readBinFile, HEX
 * through convertHexFile, and both answers become one ImageRead.
 */
#include "imagefile.h"

#include "images/hexconvert.h"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ImageFile", text);
}

} // namespace

ImageRead readBinFile(const QString &path, uint8_t *dest, size_t capacity)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {false, 0, tr("无法读取,请检查BIN文件路径!")};
    const qint64 size = file.size();
    if (size == 0)
        return {false, 0, QString()};
    // 300 bytes read into a 256-byte buffer copy 256 but give length 300, so a caller must compare
    // length with its capacity.
    const qint64 wanted = std::min<qint64>(size, qint64(capacity));
    if (file.read(reinterpret_cast<char *>(dest), wanted) != wanted)
        return {false, 0, tr("无法读取,请检查BIN文件路径!")};
    return {true, quint32(std::min<qint64>(size, 0xFFFFFFFF)), QString()};
}

ImageRead readImageFile(const QString &path, uint8_t *dest, size_t capacity)
{
    // Tested first, so old.bin.hex is read raw.
    if (path.contains(QLatin1String(".bin")) || path.contains(QLatin1String(".BIN")))
        return readBinFile(path, dest, capacity);
    if (path.contains(QLatin1String(".hex")) || path.contains(QLatin1String(".HEX"))) {
        const HexConversion converted = convertHexFile(path, dest, capacity);
        // Length 0 is the converter's sign of failure; its message goes on unchanged.
        if (converted.length == 0)
            return {false, 0, converted.message};
        return {true, converted.length, QString()};
    }
    return {false, 0, QStringLiteral("%1: not a .bin or .hex file").arg(path)};
}
