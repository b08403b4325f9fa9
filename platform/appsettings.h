// The application settings file, updataFlag/updata.inf: what the operator
// chose (the automatic-update switch, remembered folders, options) and the
// trace store's settings, one INI file read and written through QSettings.
#pragma once

#include <QString>

namespace AppSettings {

// <executable's folder>/updataFlag/updata.inf
QString filePath();
// <folder>/updataFlag/updata.inf: the same file under another base folder
// (the Zelko keeps its automatic-update switch under the working directory).
QString filePathIn(const QString &folder);

} // namespace AppSettings
