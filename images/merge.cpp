/*
 * Joins a boot and an application image in the caller's buffer and stores the result beside the
 * application file; the length buildMergedImage returns is the one to hand to writeMergedFile.
 */
#include "merge.h"

#include "platform/safefile.h"

#include <cstring>

quint32 buildMergedImage(const uint8_t *boot, quint32 bootLength, const uint8_t *app,
                         quint32 appLength, quint32 appOffset, uint8_t *dest, size_t capacity)
{
    const size_t offset = appOffset;
    const size_t merged = offset + appLength;
    // Checked before the buffer is touched, so a refusal leaves dest as it was.
    if (merged > capacity || bootLength > capacity)
        return 0;
    std::memset(dest, 0, capacity);
    if (bootLength > 0)
        std::memcpy(dest, boot, bootLength);
    if (appLength > 0)
        std::memcpy(dest + offset, app, appLength);
    return quint32(merged);
}

QString mergedFileName(const QString &appPath, const QDateTime &now, int copy)
{
    // Keeps the trailing slash; a path without one gives an empty folder, hence a name relative to
    // the working directory.
    const QString folder = appPath.left(appPath.lastIndexOf(QLatin1Char('/')) + 1);
    const QString copyText = copy > 1 ? QStringLiteral("_%1").arg(copy) : QString();
    return folder + now.toString(QStringLiteral("yyyy_MM_dd_hh_mm_ss")) + copyText +
           QStringLiteral("_boot_app.bin");
}

QString writeMergedFile(const QString &appPath, const QDateTime &now, const uint8_t *image,
                        quint32 length)
{
    return SafeFile::writeNewFile([&](int copy) { return mergedFileName(appPath, now, copy); },
                                  QByteArray(reinterpret_cast<const char *>(image), int(length)));
}
