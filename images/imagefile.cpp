/*
 * Picks a loader from the file name and reports the outcome in one ImageRead. readImageFile asks
 * imageKindOf for the kind, passes the path and the caller's buffer to the raw, HEX or BLX reader,
 * and maps that reader's answer onto ok, length and message. The length may exceed what was
 * copied, so a caller has to hold it against its own limit before using the buffer.
 */
#include "imagefile.h"

#include "hexconvert.h"
#include "platform/safefile.h"
#include "platform/translate.h"

#include <QFile>
#include <algorithm>

namespace {

// Only the file name counts: a folder named "proj.hex" or "out.bin" says
// nothing about the files in it.
bool named(const QString &path, const char *lower, const char *upper)
{
    // Without a slash lastIndexOf gives -1, so the name starts at 0 and is the whole path.
    const QStringRef name = path.midRef(path.lastIndexOf(QLatin1Char('/')) + 1);
    // Just the two given spellings match, so "fw.Bin" is of unknown kind.
    return name.contains(QLatin1String(lower)) || name.contains(QLatin1String(upper));
}

} // namespace

ImageKind imageKindOf(const QString &path)
{
    // The order decides for names holding several extensions: "fw.bin.hex" is read as raw bytes.
    if (named(path, ".bin", ".BIN"))
        return ImageKind::Bin;
    if (named(path, ".hex", ".HEX"))
        return ImageKind::Hex;
    if (named(path, ".blx", ".BLX"))
        return ImageKind::Blx;
    return ImageKind::Unknown;
}

ImageRead readBinFile(const QString &path, uint8_t *dest, size_t capacity)
{
    ImageRead read;
    read.kind = ImageKind::Bin;
    QFile file;
    if (!SafeFile::openRegular(file, path)) {
        read.message = translate("ImageFile", "无法读取,请检查BIN文件路径!");
        return read;
    }
    const qint64 size = file.size();
    // An empty file leaves ok false and the message empty.
    if (size <= 0)
        return read;
    const qint64 wanted = std::min<qint64>(size, qint64(capacity));
    if (file.read(reinterpret_cast<char *>(dest), wanted) != wanted) {
        read.message = translate("ImageFile", "无法读取,请检查BIN文件路径!");
        return read;
    }
    read.ok = true;
    // Clamped rather than cast, since a size of 4294967297 would otherwise wrap to 1 and pass a
    // size limit.
    read.length = quint32(std::min<qint64>(size, 0xFFFFFFFF));
    return read;
}

ImageRead readImageFile(const QString &path, uint8_t *dest, size_t capacity,
                        const QStringList &otherInputs)
{
    ImageRead read;
    read.kind = imageKindOf(path);
    switch (read.kind) {
    case ImageKind::Bin:
        return readBinFile(path, dest, capacity);
    case ImageKind::Hex: {
        const HexConversion converted = convertHexFile(path, dest, capacity, otherInputs);
        read.ok = converted.length > 0;
        read.length = converted.length;
        read.message = converted.message;
        if (read.ok && converted.overlapBytes > 0)
            read.warning = hexOverlapWarning(converted);
        return read;
    }
    case ImageKind::Blx: {
        const quint32 size = readBlxFile(path, read.blx, dest, capacity, &read.message);
        // A header without a body is refused like an empty .bin; a file
        // shorter than the header gets a wrapped length the limits refuse.
        read.ok = size > 0 && size != BlxHeaderSize;
        read.length = read.ok ? size - quint32(BlxHeaderSize) : 0;
        return read;
    }
    case ImageKind::Unknown:
        break;
    }
    read.message = translate("ImageFile", "不支持的文件类型，请选择hex、bin或blx文件！");
    return read;
}
