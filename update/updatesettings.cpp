#include "updatesettings.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

namespace UpdateSettings {

QString appFilePath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/updataFlag/updata.inf");
}

int readInt(const QString &file, const QString &key)
{
    QSettings settings(file, QSettings::IniFormat);
    return settings.value(key).toString().toInt();
}

QString readText(const QString &file, const QString &key)
{
    QSettings settings(file, QSettings::IniFormat);
    return settings.value(key).toString();
}

QString folderOf(const QString &path)
{
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString dialogFolder(const QString &file, const QString &key)
{
    const QString folder = readText(file, key);
    return folder.size() > 4
               ? folder
               : QStandardPaths::standardLocations(QStandardPaths::DesktopLocation).value(0);
}

void storeFolder(const QString &file, const QString &key, const QString &path)
{
    if (path.size() <= 4)
        return;
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue(key, folderOf(path));
}

} // namespace UpdateSettings
