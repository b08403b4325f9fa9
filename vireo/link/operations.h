// Operation codes the programmer understands: byte 2 of the command record.
#pragma once

#include <cstdint>

enum Operation : uint8_t {
    OpOnline = 1,
    OpOfflineFirst = 2, // 2..5: offline download, by burn-count and rolling-code options
    OpOfflineLast = 5,
    OpChecksum = 6,
    OpRollingCode = 7,
    OpErase = 8,
    OpBlankCheck = 9,
    OpIapOnline = 10,
    OpIapOffline = 11,
    OpEepromRead = 12,
    OpEepromUpdate = 13,
    OpFlashRead = 14,
    OpOfflineCheck = 15,
    OpFirmwareUpdate = 254,
};
