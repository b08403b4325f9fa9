// What the programmer understands: the frame codes (byte 0 of every frame's
// payload) and the operation codes (byte 2 of a command record).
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

enum FrameCode : uint8_t {
    CodeVersion = 0x1D,      // firmware version request and reply
    CodeCommand = 0x1E,      // command record and its replies
    CodeInfo = 0x1F,         // information record
    CodeData = 0x20,         // image data record (256 or 64 bytes)
    CodeUpdate = 0xF1,       // programmer firmware update record
    CodeFirmwareData = 0xF2, // programmer firmware data record (1024 bytes)
    CodeEeprom = 0xFC,       // EEPROM update record, EEPROM dump
    CodeSerial = 0xFD,       // serial number request and reply
    CodeFlashData = 0x0E,    // flash read block (followed by 0x02)
    CodeDebugStart = 0xFA,   // start forwarding the target's debug output
    CodeDebugStop = 0xFB,    // stop forwarding it
};

// Between the fields of a command record (bytes 1, 3 and 5).
constexpr uint8_t CommandSeparator = 0x26;
