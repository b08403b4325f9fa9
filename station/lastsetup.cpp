/*
 * Reads and stores single values of the last set-up in the application settings file and words the
 * log lines about taking them up again. Nothing is cached: read() and store() go to the file on
 * each call.
 */
#include "lastsetup.h"

#include "platform/translate.h"
#include "update/updatesettings.h"

#include <QDir>

namespace LastSetup {

const char VireoModelKey[] = "/station/vireoModel";
const char VireoImageKey[] = "/station/vireoImage";
const char ZelkoModelKey[] = "/station/zelkoModel";
const char ZelkoAppKey[] = "/station/zelkoApp";
const char ZelkoBootKey[] = "/station/zelkoBoot";

namespace {

QString tr(const char *text)
{
    return translate("LastSetup", text);
}

} // namespace

QString read(const char *key)
{
    return UpdateSettings::readText(UpdateSettings::appFilePath(), QLatin1String(key));
}

bool store(const char *key, const QString &value)
{
    // An unchanged value counts as stored without a write. As a missing key reads empty, storing
    // an empty value there writes nothing either.
    if (read(key) == value)
        return true;
    return UpdateSettings::storeText(UpdateSettings::appFilePath(), QLatin1String(key), value);
}

QString modelUnknownText(const QString &name)
{
    return tr("上次选择的芯片型号%1已不在型号列表中，未选择。").arg(name);
}

QString fileGoneText(const QString &path)
{
    return tr("上次载入的文件已不存在，未载入：%1").arg(QDir::toNativeSeparators(path));
}

QString fileReloadedText(const QString &path)
{
    return tr("已重新载入上次的文件：%1").arg(QDir::toNativeSeparators(path));
}

QString fileRefusedText(const QString &path, const QString &why)
{
    // Both values go into one arg() call, so a path that itself contains "%2" is not filled with
    // the reason.
    return tr("上次载入的文件未能重新载入：%1（%2）").arg(QDir::toNativeSeparators(path), why);
}

} // namespace LastSetup
