// The MCU models and what each programmer needs to know of them, and the
// order in which every model box lists them. Rules take a model, found by
// its name or by a box and that box's index; none reads a bare box index.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

namespace Production {

enum class EepromLayout {
    None,            // no EEPROM: every EEPROM function is refused
    Plain,           // file byte k at offset k
    EverySecondByte, // file byte k at offset 2k, the odd offsets 0
};

struct Model
{
    const char *name;
    uint8_t vireoNumber;        // byte 4 of a Vireo command record
    EepromLayout eeprom;        //
    int vireoEraseSteps;        // erase progress replies of the Vireo
    int zelkoEraseSteps;        // erase progress blocks of the Zelko; 0 not known
    quint32 firmwareLimit;      // whole image on the Vireo, also a BLX source
    quint32 zelkoFirmwareLimit; // standard download on the Zelko
    quint32 appLimit;           // IAP application; 0: no IAP bootloader
    quint32 bootLimit;          // boot program, and where a merge puts the application
    bool zelkoIapWithoutBoot;   // the Zelko takes an IAP download without a boot file
    bool bigFlash;              // the Vireo repeats a short last record to the full count
    // An IAP application over appLimit is refused with a notice rather than
    // the size box the operator confirms.
    bool vireoIapLimitRefused = false;

    bool hasEeprom() const { return eeprom != EepromLayout::None; }
    bool hasIap() const { return appLimit != 0; }
};

// The model boxes of the two workbenches, each with its own order. The IAP
// and merge boxes of the Vireo share one.
enum class ModelBox { VireoBurn, VireoIap, VireoBlx, Zelko };

// The model at index of box; null outside the box.
const Model *modelAt(ModelBox box, int index);
// The model a box shows at index: a form's box always has a current item,
// so an index outside the box gives its first model.
const Model &boxModel(ModelBox box, int index);
// The model of that name; null for an unknown one.
const Model *modelNamed(const QString &name);
// Where box lists the model of that name; -1 when it does not.
int boxIndexOf(ModelBox box, const QString &name);
// The names in box order, as the forms list them.
QStringList boxNames(ModelBox box);

// The Zelko's five-character code of a model name: characters 4..7 and a
// space for a name under 9 characters, else characters 4..8.
QString zelkoModelCode(const QString &name);

// The Vireo's texts for images over a limit.
QString appLimitMessage(); // "app文件大小超过，请重新载入！"
QString vireoBootLimitMessage(const Model &model);

// The largest whole image any model takes on the Vireo.
quint32 largestFirmwareLimit();

} // namespace Production
