/*
 * Builds the operator's messages, each looked up through one helper under the translation context
 * "Station". The lookup happens at every call, so a text follows the translator installed at that
 * moment and falls back to the source string without one.
 */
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
    // The model name is joined on after translation, so one entry serves every model.
    return modelName + text("不支持EEPROM更新！");
}

QString eepromNotLoaded()
{
    return text("载入EEPROM数据失败！");
}

QString loadEepromFirst()
{
    return text("请先载入需要更新的EEPROM数据！");
}

QString busy()
{
    return text("正在执行中，请稍等！");
}

QString appNotLoaded()
{
    return text("载入app数据失败！");
}

QString bootNotLoaded()
{
    return text("载入boot数据失败！");
}

QString noIap(const QString &modelName)
{
    return modelName + text("不支持IAP升级！");
}

QString noEepromWrite(const QString &modelName)
{
    return modelName + text("不支持EEPROM烧写！");
}

QString loadFiles()
{
    return text("请载入文件!");
}

QString loadBin()
{
    return text("请载入bin文件!");
}

QString saveFailed(const QString &why)
{
    // The reason is filled in after the lookup, so a translation has to keep the %1.
    return text("保存失败：%1").arg(why);
}

} // namespace StationText
