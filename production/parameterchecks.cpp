#include "parameterchecks.h"

#include "platform/translate.h"

#include <cstring>

namespace ParameterChecks {

namespace {

Result refuse(const char *message, bool uncheckBox)
{
    return Result{false, translate("ParameterChecks", message), uncheckBox};
}

// Empty text passes, so callers that need a value test for that first; an EEPROM text without
// digits is accepted and gives 256 zero bytes.
bool isHex(const QString &text)
{
    for (const QChar c : text)
        if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) &&
            !(c >= QLatin1Char('a') && c <= QLatin1Char('f')) &&
            !(c >= QLatin1Char('A') && c <= QLatin1Char('F')))
            return false;
    return true;
}

QString withoutSpaces(QString text)
{
    return text.remove(QLatin1Char(' '));
}

// 1000 is 0x3E8 and becomes 00 00 03 E8.
void putBigEndian(uint32_t value, Bytes4 &bytes)
{
    for (int i = 0; i < 4; ++i)
        bytes[size_t(i)] = uint8_t(value >> (24 - 8 * i));
}

} // namespace

Result checkBurnCount(const QString &text, Bytes4 &burnCount)
{
    const QString digits = withoutSpaces(text);
    if (digits.isEmpty())
        return refuse(
            QT_TRANSLATE_NOOP("ParameterChecks", "输入的烧录次数值不能为空，请重新输入！"), true);
    if (digits.size() > 7)
        return refuse(
            QT_TRANSLATE_NOOP("ParameterChecks", "输入的烧录次数值超过限制，请重新输入！"), true);
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return refuse(
                QT_TRANSLATE_NOOP("ParameterChecks", "输入的烧录次数值中有非法字符，请重新输入！"),
                true);
    burnCount.fill(0);
    const uint32_t value = digits.toUInt();
    if (value == 0)
        return refuse(QT_TRANSLATE_NOOP("ParameterChecks", "烧录次数需要大于0，请重新输入！"),
                      false);
    putBigEndian(value, burnCount);
    return {};
}

Result checkRollingCode(const QString &initial, const QString &step, Bytes4 &rollingInit,
                        Bytes4 &rollingStep)
{
    const QString init = withoutSpaces(initial.trimmed());
    const QString stepText = withoutSpaces(step.trimmed());
    if (init.isEmpty() || stepText.isEmpty())
        return refuse(
            QT_TRANSLATE_NOOP("ParameterChecks", "输入的初值或步长不能为空，请重新输入！"), true);
    if (init.size() > 8 || stepText.size() > 8)
        return refuse(
            QT_TRANSLATE_NOOP("ParameterChecks", "输入的初值或步长超过4个字节，请重新输入！"),
            true);
    if (!isHex(init) || !isHex(stepText))
        return refuse(
            QT_TRANSLATE_NOOP("ParameterChecks", "输入的初值或步长中有非法字符，请重新输入！"),
            true);
    hexTextToBytes(init.rightJustified(8, QLatin1Char('0')), rollingInit.data(), 4);
    hexTextToBytes(stepText.rightJustified(8, QLatin1Char('0')), rollingStep.data(), 4);
    return {};
}

Result checkSnCode(const QString &text, Bytes8 &snCode)
{
    const QString sn = withoutSpaces(text.trimmed());
    if (sn.isEmpty())
        return refuse(QT_TRANSLATE_NOOP("ParameterChecks", "输入的SN码不能为空，请重新输入！"),
                      false);
    if (sn.size() > 16)
        return refuse(QT_TRANSLATE_NOOP("ParameterChecks", "输入的SN码超过8个字节，请重新输入！"),
                      false);
    if (!isHex(sn))
        return refuse(QT_TRANSLATE_NOOP("ParameterChecks", "输入的SN码中有非法字符，请重新输入！"),
                      false);
    if (sn.size() != 16)
        return refuse(QT_TRANSLATE_NOOP("ParameterChecks", "输入的SN码有误，请重新输入！"), false);
    hexTextToBytes(sn, snCode.data(), 8);
    return {};
}

// "ABC" gives AB and 0C. A pair that is not hex would silently become 0, so callers run isHex
// first. Bytes past the end of the text are left as they were.
void hexTextToBytes(const QString &text, uint8_t *destination, int capacity)
{
    for (int i = 0, k = 0; i < text.size() && k < capacity; i += 2, ++k)
        destination[k] = uint8_t(text.midRef(i, 2).toUInt(nullptr, 16));
}

Result parseEepromText(const QByteArray &text, bool everySecondByte, uint8_t (&eeprom)[EepromSize])
{
    std::memset(eeprom, 0, sizeof eeprom);
    // fromLatin1 would stop at the first NUL and drop the rest unseen.
    if (text.contains('\0'))
        return refuse(QT_TRANSLATE_NOOP("ParameterChecks", "eeprom数据中有非法字符！"), false);
    QString digits = QString::fromLatin1(text).simplified();
    digits.remove(QLatin1Char(' '));
    if (!isHex(digits))
        return refuse(QT_TRANSLATE_NOOP("ParameterChecks", "eeprom数据中有非法字符！"), false);
    if (!everySecondByte) {
        hexTextToBytes(digits, eeprom, EepromSize);
        return {};
    }
    // One data byte in every second byte: the pair at text position 2k goes to offset 2k.
    for (int pos = 0; pos < digits.size() && pos < EepromSize; pos += 2)
        eeprom[pos] = uint8_t(digits.midRef(pos, 2).toUInt(nullptr, 16));
    return {};
}

} // namespace ParameterChecks
