// Image size limits of each model, by the index of the model box that
// names it, and the texts the loaders show when a limit is passed.
#pragma once

#include "models.h"

#include <QString>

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
