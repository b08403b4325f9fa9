// Model tables for image sizes, and the boot/app merge: the boot image at 0,
// zeros up to the application offset, then the application.
#pragma once

#include "vireo/rules/models.h"

#include <QDateTime>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>

// Largest image of the burn page model (mcuType_cBox index); 0 = no limit.
quint32 firmwareLimit(int mcuTypeIndex);
// Largest BLX source of the mcuBlxType_cBox index; 0 = no limit.
quint32 blxSourceLimit(int blxIndex);
// Largest application of the IAP/merge model index; 0 = no limit.
quint32 appLimit(int iapIndex);
// Largest boot image of the merge model index; 0 = no limit.
quint32 bootLimit(int mergeIndex);

// "app文件大小超过，请重新载入！", shared by the firmware, app and BLX limits.
QString appLimitMessage();
// The boot limit's text for the merge model index; empty without a limit.
QString bootLimitMessage(int mergeIndex);

// Where the application starts in a merged image: the model's boot limit.
int mergeAppOffset(int mergeModelIndex);

// Zero-fills dest (capacity bytes), copies the boot image to 0 and the
// application to its offset (which wins where a too-long boot reaches it).
// Returns the merged length, offset + appLength; 0 when that does not fit.
quint32 buildMergedImage(const uint8_t *boot, quint32 bootLength, const uint8_t *app,
                         quint32 appLength, int mergeModelIndex, uint8_t *dest, size_t capacity);

// The application's folder + "yyyy_MM_dd_hh_mm_ss" + "_boot_app.bin".
QString mergedFileName(const QString &appPath, const QDateTime &now);
