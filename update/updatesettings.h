// The update settings file, updataFlag/updata.inf: its two locations, the
// automatic-update switch, the update server and publisher key, and the
// folder values the workbenches remember in it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariant>

namespace UpdateSettings {

// Automatic update: "1" on, anything else off at start-up; firmware checks
// count anything but 0 as on.
extern const char AutoUpdateKey[]; // "/updata/updataStatic"
extern const char ServerHostKey[]; // "/updata/serverHost", default "localhost"
extern const char PublicKeyKey[];  // "/updata/publicKey", Base64 of the raw Ed25519 key
constexpr int ServerPort = 8081;

// <executable's folder>/updataFlag/updata.inf: every key of the Vireo, the
// Zelko's remembered folder, the server host and the publisher key.
QString appFilePath();
// <current working directory>/updataFlag/updata.inf: the Zelko's
// automatic-update switch.
QString workingDirFilePath();

// The stored switch (missing reads 0).
int autoUpdate(const QString &file);
// Stores "1" or "0".
void storeAutoUpdate(const QString &file, bool on);

// http://<host>:8081<path>, the path taken as it is (a name in it stays one
// path segment: "?" and "#" are encoded).
QUrl serverUrl(const QString &path);
// The publisher's Ed25519 public key (32 raw bytes): the setting when it is
// a valid key, else the built-in one.
QByteArray publicKey();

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
