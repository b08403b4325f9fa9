// The version information files of the update server (INI text) and the
// rules read from them: the version number, the change list, the installer
// name and which file names may be used.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace VersionInfo {

constexpr int PointCount = 12;
// A version file larger than this is refused unread.
constexpr qint64 FileLimit = 64 * 1024;

struct Contents
{
    QString version;    // [Version] version, as written
    QString fileName;   // [FileInfo] fileName, as written
    QStringList points; // [ModifiedPoint] point1 .. point12, always twelve
};

// One value "/group/key" of the INI file at path; empty for an empty path
// or a missing key.
QString readInfValue(const QString &path, const QString &group, const QString &key);

// The version, file name and twelve change points of the file at path.
Contents read(const QString &path);

// A change point as the INI layer hands it (bytes as Latin-1 characters):
// back to bytes, cut at the first zero byte, decoded as UTF-8.
QString pointText(const QString &latin1);

// "1.4.3" -> 143: the parts joined without the dots, read in base 10.
// Nothing for an empty text, anything but digits and dots, or a number that
// does not fit an int.
std::optional<int> versionNumber(const QString &text);

// The change list of a question box: n = 12 - (empty points), and for
// k = 1 .. n the line "k. point k\n".
QString changeList(const QStringList &points);

// The client installer's name: the file name without a trailing ".bin".
QString installerName(const QString &fileName);

// A name that stays inside the folder it is put in: not empty, not "." or
// "..", no "/", "\\", "..", control characters, at most 255 UTF-8 bytes.
bool isPlainFileName(const QString &name);

// The Vireo firmware's folder on the server for the version a programmer
// reported: its hundreds ("2" for 215); empty below 100, which has none.
QString vireoFirmwareFolder(int programmerVersion);

} // namespace VersionInfo

namespace VersionInfo {

// What a fetched version file offers against the local version number.
enum class Verdict {
    Stop,    // no version, no file name, or a version that is not a number
    BadName, // the file it names is not a plain file name
    Current, // the local number is not smaller
    Newer,
};

struct Evaluation
{
    Verdict verdict = Verdict::Stop;
    Contents contents; // fileName: for the client the installer name (".bin" cut)
};

// Reads the fetched file at path, deletes it, and compares. client: the
// file names the tool's installer (its ".bin" is cut before the checks).
Evaluation evaluate(const QString &path, int localNumber, bool client);

} // namespace VersionInfo
