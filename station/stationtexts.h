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

} // namespace StationText
