// vireo.ini, the parameter file of a configuration package: the burn page's
// production settings under thirteen INI keys, integers as decimal text and
// flags as 0 or 1.
#pragma once

#include <QString>

struct VireoParameters
{
    int modelIndex = 0;           // /param/ctype, index of the burn page's model box
    bool autoBurn = false;        // /param/autoD
    bool burnLimit = false;       // /param/dNum
    QString burnCount;            // /value/dNumVal, decimal
    bool rollingCode = false;     // /param/gEn
    QString rollingInit;          // /value/gEnIntVal, hexadecimal
    QString rollingStep;          // /value/gEnStepVal, hexadecimal
    bool eeprom = false;          // /param/epromEn
    bool powerTarget = false;     // /param/powerEn
    bool eraseFlash = false;      // /param/clrPromEn
    bool eraseEeprom = false;     // /param/clrEn
    bool powerOffUpgrade = false; // /param/disPower
    QString checksum;             // /value/checkVal
};

// Stores the thirteen keys, creating the file's folder if needed. False when
// the file could not be written.
bool writeParameterFile(const QString &path, const VireoParameters &parameters);

// A missing key reads as 0 or empty; a flag is on only when it reads 1.
VireoParameters readParameterFile(const QString &path);
