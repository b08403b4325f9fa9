// Whether a text holds Chinese: the CJK ideographs, their punctuation and
// the full-width forms ("：", "（", "！"), none of which an English text of
// the tool should show.
#pragma once

#include <QString>

inline bool hasCjk(const QString &text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if ((u >= 0x3000 && u <= 0x303F) || (u >= 0x3400 && u <= 0x4DBF) ||
            (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) ||
            (u >= 0xFF00 && u <= 0xFFEF))
            return true;
    }
    return false;
}
