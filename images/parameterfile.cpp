/*
 * Writes the burn page's settings to an INI file and reads them back through one shared set of key
 * constants, so both directions agree on where a value lives. Flags go out through int() and come
 * back through a comparison with 1, while counts, codes and the checksum travel as text. The two
 * functions share no state: each opens its own QSettings on the path it is given.
 */
#include "parameterfile.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

// QSettings drops the leading slash and takes the next part as the section, so this one is ctype
// under [param].
const QString ModelKey = QStringLiteral("/param/ctype");
const QString AutoBurnKey = QStringLiteral("/param/autoD");
const QString BurnLimitKey = QStringLiteral("/param/dNum");
const QString BurnCountKey = QStringLiteral("/value/dNumVal");
const QString RollingCodeKey = QStringLiteral("/param/gEn");
const QString RollingInitKey = QStringLiteral("/value/gEnIntVal");
const QString RollingStepKey = QStringLiteral("/value/gEnStepVal");
const QString EepromKey = QStringLiteral("/param/epromEn");
const QString PowerTargetKey = QStringLiteral("/param/powerEn");
const QString EraseFlashKey = QStringLiteral("/param/clrPromEn");
const QString EraseEepromKey = QStringLiteral("/param/clrEn");
const QString PowerOffUpgradeKey = QStringLiteral("/param/disPower");
const QString ChecksumKey = QStringLiteral("/value/checkVal");

// Goes through text because the INI format hands values back as strings. A missing key or text
// that is no decimal number gives 0, so a flag stored as "true" reads as off.
int number(const QSettings &settings, const QString &key)
{
    return settings.value(key).toString().toInt();
}

} // namespace

bool writeParameterFile(const QString &path, const VireoParameters &p)
{
    // A bare file name has the folder ".", which exists, so mkpath() succeeds there too.
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    // Keys already in the file that are not set below stay in it.
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(ModelKey, p.modelIndex);
    settings.setValue(AutoBurnKey, int(p.autoBurn));
    settings.setValue(BurnLimitKey, int(p.burnLimit));
    settings.setValue(BurnCountKey, p.burnCount);
    settings.setValue(RollingCodeKey, int(p.rollingCode));
    settings.setValue(RollingInitKey, p.rollingInit);
    settings.setValue(RollingStepKey, p.rollingStep);
    settings.setValue(EepromKey, int(p.eeprom));
    settings.setValue(PowerTargetKey, int(p.powerTarget));
    settings.setValue(EraseFlashKey, int(p.eraseFlash));
    settings.setValue(EraseEepromKey, int(p.eraseEeprom));
    settings.setValue(PowerOffUpgradeKey, int(p.powerOffUpgrade));
    settings.setValue(ChecksumKey, p.checksum);
    // Writes now: left to the destructor, the write would come after status() was read and a
    // failure would go unnoticed.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

VireoParameters readParameterFile(const QString &path)
{
    // A file that does not exist reads like an empty one, giving index 0, flags off and empty
    // texts.
    const QSettings settings(path, QSettings::IniFormat);
    VireoParameters p;
    p.modelIndex = number(settings, ModelKey);
    p.autoBurn = number(settings, AutoBurnKey) == 1;
    p.burnLimit = number(settings, BurnLimitKey) == 1;
    p.burnCount = settings.value(BurnCountKey).toString();
    p.rollingCode = number(settings, RollingCodeKey) == 1;
    p.rollingInit = settings.value(RollingInitKey).toString();
    p.rollingStep = settings.value(RollingStepKey).toString();
    p.eeprom = number(settings, EepromKey) == 1;
    p.powerTarget = number(settings, PowerTargetKey) == 1;
    p.eraseFlash = number(settings, EraseFlashKey) == 1;
    p.eraseEeprom = number(settings, EraseEepromKey) == 1;
    p.powerOffUpgrade = number(settings, PowerOffUpgradeKey) == 1;
    p.checksum = settings.value(ChecksumKey).toString();
    return p;
}
