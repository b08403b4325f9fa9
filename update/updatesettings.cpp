#include "updatesettings.h"

#include <QCoreApplication>
#include <QSettings>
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
    QStringList parts = path.split(QLatin1Char('/'));
    parts.removeLast();
    QString folder;
    for (const QString &part : parts)
        folder += part + QLatin1Char('/');
    return folder;
}

void storeFolder(const QString &file, const QString &key, const QString &path)
{
    if (path.size() <= 4)
        return;
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue(key, folderOf(path));
}

} // namespace UpdateSettings
