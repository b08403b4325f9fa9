// Diagnostics of the configuration package; QT_LOGGING_RULES can silence
// them ("kelvo.package.warning=false").
#pragma once

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcPackage)

// A path or tag as the package warnings name it: in double quotes.
inline QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}
