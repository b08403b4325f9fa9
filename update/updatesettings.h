// The update settings file, updataFlag/updata.inf: its location and the
// folder values the workbenches remember in it.
#pragma once

#include <QString>
#include <QVariant>

namespace UpdateSettings {

// <executable's folder>/updataFlag/updata.inf
QString appFilePath();

// A key as an integer; missing or non-numeric reads 0.
int readInt(const QString &file, const QString &key);

// A key as text; missing reads empty.
QString readText(const QString &file, const QString &key);

// "C:/work/fw.hex" -> "C:/work/": every "/"-separated part but the last,
// each followed by "/".
QString folderOf(const QString &path);

// Where a file dialog starts: the folder stored under key when it is longer
// than 4 characters, else the first desktop location.
QString dialogFolder(const QString &file, const QString &key);

// Stores folderOf(path) under key when path is longer than 4 characters;
// otherwise leaves the file as it is.
void storeFolder(const QString &file, const QString &key, const QString &path);

} // namespace UpdateSettings
