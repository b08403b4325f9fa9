// Texts of the units without a QObject go through Qt's translation like the
// windows' texts do: Chinese as written, or the English catalogue's text
// once it is installed (platform/language.h).
#pragma once

#include <QCoreApplication>
#include <QString>

inline QString translate(const char *context, const char *text)
{
    return QCoreApplication::translate(context, text);
}
