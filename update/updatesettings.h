// The update's side of the application settings file (AppSettings): its
// two locations, the automatic-update switch and the folder values the
// workbenches remember in it. And what decides update trust, the publisher
// key and the server host, which never comes from that file: operators can
// write it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariant>

namespace UpdateSettings {

// Automatic update: "1" on, anything else off at start-up; firmware checks
// count anything but 0 as on.
extern const char AutoUpdateKey[]; // "/updata/updataStatic"
// The trust file's keys; ignored, with a log line, in updata.inf.
extern const char ServerHostKey[]; // "/updata/serverHost"
extern const char PublicKeyKey[];  // "/updata/publicKey", Base64 of the raw Ed25519 key
constexpr int ServerPort = 8081;

// <executable's folder>/updataFlag/updata.inf: every key of the Vireo and
// the Zelko's remembered folder.
QString appFilePath();
// <current working directory>/updataFlag/updata.inf: the Zelko's
// automatic-update switch.
QString workingDirFilePath();

// The stored switch (missing reads 0).
int autoUpdate(const QString &file);
// Stores "1" or "0"; false when the file could not be written.
bool storeAutoUpdate(const QString &file, bool on);

// "设置保存失败：<file>", the notice of a store that failed.
QString storeFailedText(const QString &file);

// Update trust, each value taken from the first of: what the program set
// for this run, the trust file when it may be trusted and holds a valid
// value, the built-in value (configured at build time).
//
// http://<host>:8081<path>, the path taken as it is (a name in it stays one
// path segment: "?" and "#" are encoded).
QUrl serverUrl(const QString &path);
// The publisher's Ed25519 public key (32 raw bytes).
QByteArray publicKey();

QByteArray builtInPublicKey();
QString builtInServerHost();
// The installed trust file (/etc/kelvoprogrammer/update.inf unless the
// build chose another), or the one set for this run.
QString trustFilePath();
// Empty when the file at path may decide trust: the file and its folder
// belong to root and no one else may write them. Otherwise the reason.
QString trustFileProblem(const QString &path);

// For tests and the demo program, called from code only, never from a
// setting or the environment: trust this key (Base64) and host for the rest
// of the run; an empty value is taken as usual.
void setTrustForThisRun(const QString &publicKeyBase64, const QString &host);
// Reads path in place of the installed trust file for the rest of the run,
// without the owner check when skipOwnerCheck (a test's own file); an empty
// path goes back to the installed file.
void setTrustFileForThisRun(const QString &path, bool skipOwnerCheck = true);

// A key as an integer; missing or non-numeric reads 0.
int readInt(const QString &file, const QString &key);

// A key as text; missing reads empty.
QString readText(const QString &file, const QString &key);
// Stores value under key; false (and a log line) when the file could not
// be written.
bool storeText(const QString &file, const QString &key, const QString &value);

// "C:/work/fw.hex" -> "C:/work/": every "/"-separated part but the last,
// each followed by "/".
QString folderOf(const QString &path);

// Where a file dialog starts: the folder stored under key when it is longer
// than 4 characters, else the first desktop location.
QString dialogFolder(const QString &file, const QString &key);

// Stores folderOf(path) under key when path is longer than 4 characters;
// otherwise leaves the file as it is. False when the file could not be
// written.
bool storeFolder(const QString &file, const QString &key, const QString &path);

} // namespace UpdateSettings
