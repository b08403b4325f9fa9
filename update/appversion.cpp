#include "appversion.h"

#include "platform/translate.h"
#include "versioninfo.h"

namespace AppVersion {

QString text()
{
    return QStringLiteral(KELVO_VERSION);
}

int number()
{
    // The project version is digits and dots (CMake refuses anything else).
    return VersionInfo::versionNumber(text().section(QLatin1Char('.'), 0, 2)).value_or(0);
}

QString labelText()
{
    return QStringLiteral("<html><head/><body><p><span style=\" font-size:12pt; "
                          "font-weight:600;\">%1</span></p></body></html>")
        .arg(translate("AppVersion", "版本号：%1").arg(text()));
}

} // namespace AppVersion
