// Texts of the units without a QObject go through Qt's translation like the
// windows' texts do; no catalogue is loaded, so they show as written.
#pragma once

#include <QCoreApplication>
#include <QString>

inline QString translate(const char *context, const char *text)
{
    return QCoreApplication::translate(context, text);
}
