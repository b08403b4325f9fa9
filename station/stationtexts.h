// The refusal and failure texts the sessions show, each written once.
#pragma once

#include <QString>

namespace Production {
struct Model;
}

namespace StationText {

QString debugPrintingOn();     // "请先关闭调试打印！"
QString programmerNotLinked(); // "请检查下载器是否已链接！"
QString firmwareNotLoaded();   // "载入固件数据失败！"
// "<model>不支持EEPROM更新！"
QString noEepromUpdate(const QString &modelName);
QString eepromNotLoaded(); // "载入EEPROM数据失败！"
QString loadEepromFirst(); // "请先载入需要更新的EEPROM数据！"
QString busy();            // "正在执行中，请稍等！"
QString appNotLoaded();    // "载入app数据失败！"
QString bootNotLoaded();   // "载入boot数据失败！"
// "<model>不支持IAP升级！"
QString noIap(const QString &modelName);
// "<model>不支持EEPROM烧写！"
QString noEepromWrite(const QString &modelName);
QString loadFiles(); // "请载入文件!": a merge without both halves
QString loadBin();   // "请载入bin文件!": a BLX file without its source

// "保存失败：<why>": a file the operator chose could not be written.
QString saveFailed(const QString &why);

} // namespace StationText
