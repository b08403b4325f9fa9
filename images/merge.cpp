#include "merge.h"

#include "vireo/rules/modelsizes.h"

#include <QCoreApplication>
#include <cstring>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("Merge", text);
}

} // namespace

quint32 buildMergedImage(const uint8_t *boot, quint32 bootLength, const uint8_t *app,
                         quint32 appLength, int mergeModelIndex, uint8_t *dest, size_t capacity)
{
    const size_t offset = size_t(mergeAppOffset(mergeModelIndex));
    const size_t merged = offset + appLength;
    if (merged > capacity || bootLength > capacity)
        return 0;
    std::memset(dest, 0, capacity);
    if (bootLength > 0)
        std::memcpy(dest, boot, bootLength);
    if (appLength > 0)
        std::memcpy(dest + offset, app, appLength);
    return quint32(merged);
}

QString mergedFileName(const QString &appPath, const QDateTime &now)
{
    const QString folder = appPath.left(appPath.lastIndexOf(QLatin1Char('/')) + 1);
    return folder + now.toString(tr("yyyy_MM_dd_hh_mm_ss")) + tr("_boot_app.bin");
}
