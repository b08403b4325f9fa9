/*
 * Joins a bounded read of the file to the EEPROM parser and hands the bytes over only when both
 * succeed.
 */
#include "eepromfile.h"

#include "platform/safefile.h"
#include "platform/translate.h"

#include <QFile>
#include <cstring>

namespace ParameterChecks {

Result readEepromFile(const QString &path, bool everySecondByte, uint8_t (&eeprom)[EepromSize])
{
    const Result unreadable{false, translate("ParameterChecks", "无法读取,请检查EEPROM文件路径!"),
                            false};
    QFile file;
    if (!SafeFile::openRegular(file, path))
        return unreadable;
    const QByteArray text = file.read(EepromFileLimit);
    if (file.error() != QFileDevice::NoError)
        return unreadable;
    // parseEepromText zeroes its target before it checks the text, so it works on a local array
    // that is copied out only on success.
    uint8_t parsed[EepromSize];
    const Result result = parseEepromText(text, everySecondByte, parsed);
    if (result.ok)
        std::memcpy(eeprom, parsed, sizeof parsed);
    return result;
}

} // namespace ParameterChecks
