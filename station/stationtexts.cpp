/*
 * Each call builds its text anew through translate() under the one context "Station" and keeps no
 * state; model names and reasons are joined on after translation.
 */
#include "stationtexts.h"

#include "platform/translate.h"

namespace StationText {

QString debugPrintingOn()
{
    return translate("Station", "请先关闭调试打印！");
}

QString programmerNotLinked()
{
    return translate("Station", "请检查下载器是否已链接！");
}

QString firmwareNotLoaded()
{
    return translate("Station", "载入固件数据失败！");
}

QString noEepromUpdate(const QString &modelName)
{
    // The name stays outside the translated literal, so one entry serves every model; an empty
    // name leaves the bare sentence.
    return modelName + translate("Station", "不支持EEPROM更新！");
}

QString eepromNotLoaded()
{
    return translate("Station", "载入EEPROM数据失败！");
}

QString loadEepromFirst()
{
    return translate("Station", "请先载入需要更新的EEPROM数据！");
}

QString busy()
{
    return translate("Station", "正在执行中，请稍等！");
}

QString appNotLoaded()
{
    return translate("Station", "载入app数据失败！");
}

QString bootNotLoaded()
{
    return translate("Station", "载入boot数据失败！");
}

QString noIap(const QString &modelName)
{
    return modelName + translate("Station", "不支持IAP升级！");
}

QString noEepromWrite(const QString &modelName)
{
    return modelName + translate("Station", "不支持EEPROM烧写！");
}

QString loadFiles()
{
    return translate("Station", "请载入文件!");
}

QString loadBin()
{
    return translate("Station", "请载入bin文件!");
}

QString saveFailed(const QString &why)
{
    // Filled in after translation, so a translated text must keep %1 or the reason is lost; a "%1"
    // inside why stays as it is.
    return translate("Station", "保存失败：%1").arg(why);
}

} // namespace StationText
