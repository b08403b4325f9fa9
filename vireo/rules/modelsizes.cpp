/*
 * Looks up image size limits for the model boxes in one table keyed by model name. The boxes order
 * their models differently: index 1 is KM2A41093 on the burn page but KM2A5207 in the BLX box.
 * Each query therefore turns its index into a name through its own box list before searching, and
 * an unknown index yields 0.
 */
#include "modelsizes.h"

#include <QCoreApplication>
#include <cstring>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ModelSizes", text);
}

struct ModelSizes
{
    const char *name;
    quint32 firmware;
    quint32 app;  // 0: no IAP bootloader
    quint32 boot; // also the application offset of a merge
};

constexpr quint32 BootSmall = 1792; // 1.75K
constexpr quint32 BootLarge = 1856; // 1.8125K

// Where a boot size is given, app and boot add up to the firmware size, as in 14576 + 1792 =
// 16368. Keep that sum when changing a row.
constexpr ModelSizes Sizes[] = {
    {"KM2A410X", 4080, 0, 0},
    {"KM2A41093", 4080, 0, 0},
    {"KM2A5207", 16368, 14576, BootSmall},
    {"KM2A5207B", 16368, 14576, BootSmall},
    {"KM2A4362", 8176, 6384, BootSmall},
    {"KM2A41275", 16368, 14576, BootSmall},
    {"KM2B41658", 16368, 14512, BootLarge},
    {"KM2B4X687", 16368, 14512, BootLarge},
    {"KM2A4X659", 63472, 0, 0},
};

template <size_t N> const ModelSizes *sizesAt(const std::array<const char *, N> &models, int index)
{
    // A box with nothing selected may pass -1, which must not index the list.
    if (index < 0 || size_t(index) >= N)
        return nullptr;
    for (const ModelSizes &sizes : Sizes)
        if (std::strcmp(sizes.name, models[size_t(index)]) == 0)
            return &sizes;
    return nullptr;
}

} // namespace

quint32 firmwareLimit(int mcuTypeIndex)
{
    const ModelSizes *sizes = sizesAt(BurnModels, mcuTypeIndex);
    return sizes ? sizes->firmware : 0;
}

quint32 blxSourceLimit(int blxIndex)
{
    const ModelSizes *sizes = sizesAt(BlxModels, blxIndex);
    return sizes ? sizes->firmware : 0;
}

quint32 appLimit(int iapIndex)
{
    const ModelSizes *sizes = sizesAt(IapModels, iapIndex);
    return sizes ? sizes->app : 0;
}

quint32 bootLimit(int mergeIndex)
{
    const ModelSizes *sizes = sizesAt(IapModels, mergeIndex);
    return sizes ? sizes->boot : 0;
}

QString appLimitMessage()
{
    return tr("app文件大小超过，请重新载入！");
}

QString bootLimitMessage(int mergeIndex)
{
    switch (bootLimit(mergeIndex)) {
    case BootSmall:
        return tr("boot文件超过1.75K，请重新载入！");
    case BootLarge:
        return tr("boot文件超过1.8125K，请重新载入！");
    default:
        return QString();
    }
}

int mergeAppOffset(int mergeModelIndex)
{
    // An index without a boot limit falls back to the small offset, 1792, rather than 0.
    return bootLimit(mergeModelIndex) == BootLarge ? int(BootLarge) : int(BootSmall);
}
