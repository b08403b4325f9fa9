// The MCU models as the window's model boxes list them, and what follows
// from a model: its number for the programmer, EEPROM, erase steps.
#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>

// Model names in the order of each model box; the rules below take the box index.
constexpr std::array<const char *, 9> BurnModels = {"KM2A410X",  "KM2A41093", "KM2A5207",
                                                    "KM2A5207B", "KM2A4362",  "KM2A41275",
                                                    "KM2B41658", "KM2B4X687", "KM2A4X659"};
// The IAP and merge boxes share one order.
constexpr std::array<const char *, 6> IapModels = {"KM2A5207",  "KM2A5207B", "KM2A4362",
                                                   "KM2A41275", "KM2B41658", "KM2B4X687"};
constexpr std::array<const char *, 9> BlxModels = {"KM2A410X",  "KM2A5207",  "KM2A4362",
                                                   "KM2A41093", "KM2A5207B", "KM2A41275",
                                                   "KM2B41658", "KM2B4X687", "KM2A4X659"};

// Index of name in a box list, -1 when it is not there.
template <size_t N> int modelIndex(const std::array<const char *, N> &models, const QString &name)
{
    for (size_t i = 0; i < N; ++i)
        if (name == QLatin1String(models[i]))
            return int(i);
    return -1;
}

namespace Models {

enum BurnIndex {
    KM2A410X,
    KM2A41093,
    KM2A5207,
    KM2A5207B,
    KM2A4362,
    KM2A41275,
    KM2B41658,
    KM2B4X687,
    KM2A4X659,
    BurnModelCount
};

// The IAP and merge boxes list the models with a bootloader, in burn order.
enum IapIndex { IapKM2A5207, IapKM2A5207B, IapKM2A4362, IapKM2A41275, IapKM2B41658, IapKM2B4X687 };

inline int burnIndexOfIap(int iapIndex)
{
    return iapIndex + KM2A5207;
}

// The number the programmer knows a model by (byte 4 of a command record).
inline uint8_t modelNumber(int burnIndex)
{
    return uint8_t(burnIndex + 1);
}

// KM2A410X, KM2A41093 and KM2A4362 have no EEPROM.
inline bool hasEeprom(int burnIndex)
{
    return burnIndex != KM2A410X && burnIndex != KM2A41093 && burnIndex != KM2A4362;
}

inline bool hasEeprom(const QString &modelName)
{
    const int index = modelIndex(BurnModels, modelName);
    return index < 0 || hasEeprom(index);
}

// Erase progress replies the programmer sends, by burn index.
inline int eraseSteps(int burnIndex)
{
    static const int steps[BurnModelCount] = {16, 16, 64, 64, 32, 64, 64, 64, 256};
    return burnIndex >= 0 && burnIndex < BurnModelCount ? steps[burnIndex] : 0;
}

} // namespace Models
