// One worker command with everything it sends: filled by the session while
// the worker may be busy with another, copied whole when the command starts,
// so nothing the window or session changes later reaches a running command.
#pragma once

#include <QByteArray>
#include <cstdint>

struct VireoCommandJob
{
    int command = 0; // RWthread::Command
    // The bytes a transfer sends: the image, the IAP application or the
    // programmer's firmware; its size is what the records carry.
    QByteArray image;
    double totalSteps = 0.0; // records of the transfer, or the erase's steps
    uint8_t cmdRecord[12] = {};
    uint8_t infoRecord[52] = {};
    uint8_t updateRecord[25] = {};
    uint8_t eepromData[256] = {};
    bool eepromAfterDownload = false;      // the EEPROM data follow the image
    bool eraseEepromAfterDownload = false; // the EEPROM is cleared after an online download
    bool onlineDownload = false;
    bool bigFlashModel = false; // short chunks repeat until the step count is met
};
