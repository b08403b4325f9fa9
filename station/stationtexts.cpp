#include "stationtexts.h"

#include <QCoreApplication>

namespace StationText {

namespace {
QString text(const char *source)
{
    return QCoreApplication::translate("Station", source);
}
} // namespace

QString debugPrintingOn()
{
    return text("请先关闭调试打印！");
}

QString programmerNotLinked()
{
    return text("请检查下载器是否已链接！");
}

QString firmwareNotLoaded()
{
    return text("载入固件数据失败！");
}

QString noEepromUpdate(const QString &modelName)
{
    return modelName + text("不支持EEPROM更新！");
}

} // namespace StationText
