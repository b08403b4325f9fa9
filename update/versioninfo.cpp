/*
 * Reads a fetched version file, cleans up its values and decides whether it offers something newer
 * than the local version. evaluate() runs the whole path: it reads the contents through a private
 * copy, deletes the file, adjusts the installer name for the client and then compares numbers. The
 * other functions are stateless rules that can be called on their own.
 */
#include "versioninfo.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryFile>
#include <memory>

namespace {

// QSettings keeps parsed files in a process-wide cache and serves one again
// when its size and modification time still match, which a version file
// fetched anew within the same millisecond can: the old version would be
// read. Each read goes through a copy of its own.
class FreshIni
{
public:
    explicit FreshIni(const QString &path)
    {
        QFile source(path);
        if (source.open(QIODevice::ReadOnly) && copy.open()) {
            copy.write(source.readAll());
            // QSettings opens the copy by name through a handle of its own, so bytes still in this
            // object's write buffer would be missing from what it parses.
            copy.flush();
        }
        settings = std::make_unique<QSettings>(copy.fileName(), QSettings::IniFormat);
    }
    QString value(const QString &key) const { return settings->value(key).toString(); }

private:
    QTemporaryFile copy;
    // Declared after the copy, so it is destroyed first, while the temporary file still exists.
    std::unique_ptr<QSettings> settings;
};

} // namespace

namespace VersionInfo {

QString readInfValue(const QString &path, const QString &group, const QString &key)
{
    if (path.isEmpty())
        return QString();
    return FreshIni(path).value(QLatin1Char('/') + group + QLatin1Char('/') + key);
}

QString pointText(const QString &latin1)
{
    // Gets the raw bytes back one for one: C3 A9 arrives as two characters and leaves as the
    // single letter é.
    QByteArray bytes = latin1.toLatin1();
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromUtf8(bytes);
}

Contents read(const QString &path)
{
    Contents contents;
    if (path.isEmpty()) {
        // Twelve empty points keep the list at its fixed length, so changeList() counts n = 0 and
        // gives an empty text.
        for (int k = 1; k <= PointCount; ++k)
            contents.points << QString();
        return contents;
    }
    // One reader for the whole file: the values are the same as read one by one.
    const FreshIni settings(path);
    contents.version = settings.value(QStringLiteral("/Version/version"));
    contents.fileName = settings.value(QStringLiteral("/FileInfo/fileName"));
    for (int k = 1; k <= PointCount; ++k)
        contents.points << pointText(
            settings.value(QStringLiteral("/ModifiedPoint/point%1").arg(k)));
    return contents;
}

std::optional<int> versionNumber(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        if (c == QLatin1Char('.'))
            continue;
        // Signs, spaces and non-ASCII digits are refused here, before toInt() could accept some of
        // them. A text of dots alone leaves no digits, and toInt() then fails.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        digits += c;
    }
    bool ok = false;
    const int number = digits.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return number;
}

QString changeList(const QStringList &points)
{
    int empty = 0;
    for (const QString &point : points)
        if (point.isEmpty())
            ++empty;
    // Relies on the points being filled from the front: with point1 to point3 set, nine are empty
    // and n = 3. The second bound in the loop keeps at() in range when the list holds fewer than
    // twelve.
    const int n = PointCount - empty;
    QString list;
    for (int k = 1; k <= n && k <= points.size(); ++k)
        list += QStringLiteral("%1. %2\n").arg(k).arg(points.at(k - 1));
    return list;
}

QString installerName(const QString &fileName)
{
    const QLatin1String suffix(".bin");
    if (!fileName.endsWith(suffix))
        return fileName;
    return fileName.left(fileName.lastIndexOf(suffix));
}

bool isPlainFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name.contains(QLatin1String("..")))
        return false;
    // Counted in bytes, as common file systems do: 128 two-byte letters make 256 and are refused.
    if (name.toUtf8().size() > 255)
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return false;
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString vireoFirmwareFolder(int programmerVersion)
{
    return programmerVersion > 99 ? QString::number(programmerVersion / 100) : QString();
}

} // namespace VersionInfo

#include <QFile>

namespace VersionInfo {

Evaluation evaluate(const QString &path, int localNumber, bool client)
{
    Evaluation result;
    result.contents = read(path);
    // Must follow read(). It comes before the verdict, so the file is removed whatever the result.
    if (!path.isEmpty() && QFile::exists(path))
        QFile::remove(path);
    Contents &c = result.contents;
    if (client)
        c.fileName = installerName(c.fileName);
    const std::optional<int> remote = versionNumber(c.version);
    // The verdict stays Stop here. For the client this includes a file name of just ".bin", which
    // the cut above has left empty.
    if (c.fileName.isEmpty() || c.version.isEmpty() || !remote)
        return result;
    if (!isPlainFileName(c.fileName))
        result.verdict = Verdict::BadName;
    else
        result.verdict = localNumber < *remote ? Verdict::Newer : Verdict::Current;
    return result;
}

} // namespace VersionInfo
