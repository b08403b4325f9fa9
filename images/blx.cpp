/*
 * Converts between a BLX container and its header plus image, in memory and on disk. Reading runs
 * from readBlxFile through parseBlx, which fills the caller's header and buffer; writing passes
 * packBlx's bytes to SafeFile::writeNewFile, which gets its candidate names from blxFileName by
 * copy number. No state is kept between calls.
 */
#include "blx.h"

#include "platform/safefile.h"
#include "platform/translate.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

void setMessage(QString *message, const char *text)
{
    // Callers that want no text may pass null.
    if (message)
        *message = translate("Blx", text);
}

} // namespace

quint32 blxBurnCountValue(const BlxHeader &header)
{
    // Bytes 00 00 01 F4 give 1 * 256 + 244 = 500.
    quint32 value = 0;
    for (const uint8_t byte : header.burnCount)
        value = value << 8 | byte;
    return value;
}

size_t parseBlx(const uint8_t *data, size_t size, BlxHeader &header, uint8_t *dest, size_t capacity)
{
    // Zeroed first, so a 6-byte input gives the whole burn count, two SN bytes and six zeros
    // rather than stale data.
    uint8_t head[BlxHeaderSize] = {};
    if (size > 0)
        std::memcpy(head, data, std::min(size, BlxHeaderSize));
    std::copy(head, head + 4, header.burnCount.begin());
    std::copy(head + 4, head + BlxHeaderSize, header.snCode.begin());
    if (size <= BlxHeaderSize)
        return 0;
    const size_t body = size - BlxHeaderSize;
    // With 1012 bytes and a capacity of 512, 512 bytes are copied but 1000 returned, which is how
    // a caller notices the cut.
    const size_t copied = std::min(body, capacity);
    if (copied > 0)
        std::memcpy(dest, data + BlxHeaderSize, copied);
    return body;
}

QByteArray packBlx(const BlxHeader &header, const uint8_t *image, size_t length)
{
    QByteArray bytes;
    bytes.reserve(int(BlxHeaderSize + length));
    bytes.append(reinterpret_cast<const char *>(header.burnCount.data()), 4);
    bytes.append(reinterpret_cast<const char *>(header.snCode.data()), 8);
    if (length > 0)
        bytes.append(reinterpret_cast<const char *>(image), int(length));
    return bytes;
}

quint32 readBlxFile(const QString &path, BlxHeader &header, uint8_t *dest, size_t capacity,
                    QString *message)
{
    QFile file;
    if (!SafeFile::openRegular(file, path)) {
        setMessage(message, QT_TRANSLATE_NOOP("Blx", "无法读取,请检查BIN文件路径!"));
        return 0;
    }
    const qint64 size = file.size();
    // Read no more than the destination can take; the size still tells the
    // callers the truth.
    const size_t wanted = size_t(std::min<qint64>(size, qint64(capacity + BlxHeaderSize)));
    std::vector<uint8_t> bytes(wanted);
    // An empty file skips the read and ends in a zero header and a return of 0, like a failure but
    // with message left untouched.
    const qint64 read =
        wanted > 0 ? file.read(reinterpret_cast<char *>(bytes.data()), qint64(wanted)) : 0;
    if (read < 0) {
        setMessage(message, QT_TRANSLATE_NOOP("Blx", "无法读取,请检查BIN文件路径!"));
        return 0;
    }
    // The body length returned here covers only the bytes read, so it is dropped in favour of the
    // file size, header included.
    parseBlx(bytes.data(), size_t(read), header, dest, capacity);
    // Clamped because a plain cast would turn a file of 4 GiB + 20 bytes into a length of 20,
    // which could pass a size limit.
    return quint32(std::min<qint64>(size, 0xFFFFFFFF));
}

QString writeBlxFile(const QString &folder, quint32 countForName, const QDateTime &now,
                     const BlxHeader &header, const uint8_t *image, size_t length, QString *message)
{
    // countForName reaches only the name; the count stored in the file comes from header, so the
    // caller keeps the two in step.
    const QString path = SafeFile::writeNewFile(
        [&](int copy) { return blxFileName(folder, countForName, now, copy); },
        packBlx(header, image, length));
    setMessage(message, path.isEmpty() ? QT_TRANSLATE_NOOP("Blx", "生成blx文件失败！")
                                       : QT_TRANSLATE_NOOP("Blx", "生成blx文件成功！"));
    return path;
}

QString blxFileName(const QString &folder, quint32 burnCount, const QDateTime &now, int copy)
{
    const QString copyText = copy > 1 ? QStringLiteral("_%1").arg(copy) : QString();
    // Seven digits is a minimum width: 500 becomes 0000500, while a longer count is written in
    // full.
    return folder + QLatin1Char('/') + QStringLiteral("BLX_CNT_") +
           QStringLiteral("%1").arg(burnCount, 7, 10, QLatin1Char('0')) + QLatin1Char('_') +
           now.toString(QStringLiteral("yyyy_MM_dd_hh_mm_ss")) + copyText +
           QStringLiteral("_boot_app.blx");
}

QString blxOfflineOnlyText()
{
    return translate("Blx", "BLX文件自带烧录次数，只能更新离线数据，不支持在线烧录！");
}
