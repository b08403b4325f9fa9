/*
 * Finds models in one constant table and maps a box's index to a row by way of the name. The boxes
 * hold names alone: a lookup by index goes through boxOf to the name, then through modelNamed to
 * the row, so a name in a box needs a row of exactly that spelling. The table is constant, so the
 * pointers and references handed out stay valid while the program runs.
 */
#include "models.h"

#include "platform/translate.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace Production {

namespace {

constexpr quint32 BootSmall = 1792; // 1.75K
constexpr quint32 BootLarge = 1856; // 1.8125K

using E = EepromLayout;

// clang-format off
constexpr Model Catalogue[] = {
    // name         nr  EEPROM              erase V/Z  firmware V/Z    app    boot       IAP w/o boot  big flash
    {"KM2A410X",    1,  E::None,            16,  16,   4080,  4080,     0,     BootSmall, false,        false},
    {"KM2A41093",   2,  E::None,            16,  16,   4080,  4080,     0,     BootSmall, false,        false},
    {"KM2A5207",    3,  E::EverySecondByte, 64,  63,   16368, 16368,    14576, BootSmall, true,         false},
    {"KM2A5207B",   4,  E::Plain,           64,  63,   16368, 16368,    14576, BootSmall, true,         false},
    {"KM2A4362",    5,  E::None,            32,  31,   8176,  8176,     6384,  BootSmall, true,         false, true},
    {"KM2A41275",   6,  E::Plain,           64,  63,   16368, 16368,    14576, BootSmall, true,         false},
    {"KM2B41658",   7,  E::Plain,           64,  63,   16368, 16368,    14512, BootLarge, true,         false},
    {"KM2B4X687",   8,  E::Plain,           64,  63,   16368, 16368,    14512, BootLarge, false,        false},
    {"KM2A4X659",   9,  E::Plain,           256, 0,    63472, 65536,    0,     BootSmall, true,         true},
};
// clang-format on

using Box = std::array<const char *, 9>;

// Unused places of a box are null.
constexpr Box VireoBurnBox = {"KM2A410X",  "KM2A41093", "KM2A5207",  "KM2A5207B", "KM2A4362",
                              "KM2A41275", "KM2B41658", "KM2B4X687", "KM2A4X659"};
// The null places must stay at the end: boxNames skips them, so a gap in the middle would shift
// the shown list against the indexes that modelAt and boxIndexOf use.
constexpr Box VireoIapBox = {"KM2A5207",  "KM2A5207B", "KM2A4362", "KM2A41275", "KM2B41658",
                             "KM2B4X687", nullptr,     nullptr,    nullptr};
constexpr Box VireoBlxBox = {"KM2A410X",  "KM2A5207",  "KM2A4362",  "KM2A41093", "KM2A5207B",
                             "KM2A41275", "KM2B41658", "KM2B4X687", "KM2A4X659"};
constexpr Box ZelkoBox = {"KM2A410X",  "KM2A5207",  "KM2A4362",  "KM2A41275", "KM2A5207B",
                          "KM2A41093", "KM2B41658", "KM2B4X687", "KM2A4X659"};

const Box &boxOf(ModelBox box)
{
    // There is no default label, so a compiler can warn when a new box is added without a case.
    switch (box) {
    case ModelBox::VireoBurn:
        return VireoBurnBox;
    case ModelBox::VireoIap:
        return VireoIapBox;
    case ModelBox::VireoBlx:
        return VireoBlxBox;
    case ModelBox::Zelko:
        break;
    }
    return ZelkoBox;
}

} // namespace

const Model *modelAt(ModelBox box, int index)
{
    const Box &names = boxOf(box);
    if (index < 0 || size_t(index) >= names.size() || !names[size_t(index)])
        return nullptr;
    return modelNamed(QLatin1String(names[size_t(index)]));
}

// Position 0 is dereferenced unchecked, so the first place of every box must hold a name that the
// catalogue knows.
const Model &boxModel(ModelBox box, int index)
{
    const Model *model = modelAt(box, index);
    return model ? *model : *modelAt(box, 0);
}

const Model *modelNamed(const QString &name)
{
    for (const Model &model : Catalogue)
        if (name == QLatin1String(model.name))
            return &model;
    return nullptr;
}

int boxIndexOf(ModelBox box, const QString &name)
{
    const Box &names = boxOf(box);
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] && name == QLatin1String(names[i]))
            return int(i);
    return -1;
}

QStringList boxNames(ModelBox box)
{
    QStringList names;
    for (const char *name : boxOf(box))
        if (name)
            names << QLatin1String(name);
    return names;
}

QString zelkoModelCode(const QString &name)
{
    // "KM2A5207" has 8 characters and gives "5207" plus a space; "KM2A5207B" has 9 and gives
    // "5207B". The code is five characters long only for names of at least 8.
    return name.size() < 9 ? name.mid(4, 4) + QLatin1Char(' ') : name.mid(4, 5);
}

QString appLimitMessage()
{
    return translate("Models", "app文件大小超过，请重新载入！");
}

QString vireoBootLimitMessage(const Model &model)
{
    // Every limit other than BootLarge gets the 1.75K text, so a third boot size would need a text
    // of its own.
    return model.bootLimit == BootLarge ? translate("Models", "boot文件超过1.8125K，请重新载入！")
                                        : translate("Models", "boot文件超过1.75K，请重新载入！");
}

quint32 largestFirmwareLimit()
{
    // Only the Vireo's column counts: the result is 63472, from KM2A4X659, although the same row
    // allows 65536 on the Zelko.
    quint32 largest = 0;
    for (const Model &model : Catalogue)
        largest = std::max(largest, model.firmwareLimit);
    return largest;
}

} // namespace Production
