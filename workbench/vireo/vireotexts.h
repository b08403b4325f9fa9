// Failure texts the Vireo window shows from more than one page, each written
// once. The texts a session shows as well live in station/stationtexts.h.
#pragma once

#include <QCoreApplication>
#include <QString>

namespace VireoText {

// "保存失败：<why>": a file the operator chose could not be written.
inline QString saveFailed(const QString &why)
{
    return QCoreApplication::translate("Vireo", "保存失败：%1").arg(why);
}

} // namespace VireoText
