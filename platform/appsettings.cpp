/*
 * Joins a base folder and a fixed relative path, without creating or checking either.
 */
#include "appsettings.h"

#include <QCoreApplication>

namespace AppSettings {

QString filePath()
{
    return filePathIn(QCoreApplication::applicationDirPath());
}

QString filePathIn(const QString &folder)
{
    return folder + QStringLiteral("/updataFlag/updata.inf");
}

} // namespace AppSettings
