/*
 * Writes records as JSON lines at the end of a file and reads them back for a later replay. A
 * Locked object holds an exclusive lock from its constructor to its destructor; a replay calls
 * records(), stores what it got and then calls cut(), which relies on the rejected lines that
 * records() collected. peek() and waiting() look at the file without the lock. Both ways of
 * reading go through parse(), which warns about bad lines only when it is given a list to put them
 * in.
 */
#include "tracespool.h"

#include "tracefile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace TraceSpool {

namespace {

Q_LOGGING_CATEGORY(spoolLog, "kelvo.trace.spool", QtWarningMsg)

QString timeText(const QDateTime &time)
{
    // The Z in the format is plain text and converts nothing, hence toUTC() first: 10:00 at +02:00
    // is written as 08:00:00.000Z.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

// A new file's name survives a power loss only once its folder is synced.
void syncFolderOf(const QString &path)
{
    // A folder can be opened for reading only, which is enough for fsync.
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// Splits the bytes into lines and keeps those that are whole records. rejected and bad may each be
// null.
QVector<TraceRecord> parse(const QByteArray &bytes, const QString &path, QByteArrayList *rejected,
                           int *bad)
{
    QVector<TraceRecord> records;
    int badLines = 0;
    // Text ending in a newline gives an empty last piece, so "a\nb\n" has nothing after b, while
    // in "a\nb" the last piece is b itself and, if unreadable, counts as torn.
    const QByteArrayList lines = bytes.split('\n');
    for (int n = 0; n < lines.size(); ++n) {
        const QByteArray &line = lines.at(n);
        if (line.trimmed().isEmpty())
            continue;
        TraceRecord record;
        QJsonParseError error;
        const QJsonDocument json = QJsonDocument::fromJson(line, &error);
        // A line holding valid JSON that is not an object gives an empty object here, which
        // fromJson() refuses.
        if (error.error == QJsonParseError::NoError && fromJson(json.object(), record)) {
            records.append(record);
            continue;
        }
        ++badLines;
        // Only the replay tells: a reader may meet a line being written.
        if (!rejected)
            continue;
        // The last line without its end is one a crash cut short.
        const bool torn = n == lines.size() - 1;
        qCWarning(spoolLog).noquote() << path << "line" << n + 1
                                      << (torn ? "cut short, skipped" : "is not a record, skipped");
        // The raw bytes are kept, so cut() can set the line aside just as it was found.
        rejected->append(line);
    }
    if (bad)
        *bad = badLines;
    return records;
}

} // namespace

QString pathFor(const QString &database)
{
    return database + QStringLiteral(".spool");
}

QJsonObject toJson(const TraceRecord &r)
{
    // JSON numbers are doubles here, so the size and the duration are exact up to 2^53.
    return {
        {QStringLiteral("time_utc"), timeText(r.timeUtc)},
        {QStringLiteral("station"), r.station},
        {QStringLiteral("programmer_path"), r.programmerPath},
        {QStringLiteral("programmer_serial"), r.programmerSerial},
        {QStringLiteral("programmer_firmware"), r.programmerFirmware},
        {QStringLiteral("operation"), r.operation},
        {QStringLiteral("model"), r.model},
        {QStringLiteral("image_name"), r.imageName},
        {QStringLiteral("image_size"), double(r.imageSize)},
        {QStringLiteral("image_crc"), r.imageCrc},
        {QStringLiteral("burn_count"), r.burnCount},
        {QStringLiteral("rolling_code"), r.rollingCode},
        {QStringLiteral("sn_written"), r.snWritten},
        {QStringLiteral("outcome"), TraceLog::outcomeOf(r)},
        {QStringLiteral("result"), r.result},
        {QStringLiteral("duration_ms"), double(r.durationMs)},
        {QStringLiteral("value"), r.value},
        {QStringLiteral("uid"), r.uid},
        {QStringLiteral("code"), r.code},
    };
}

bool fromJson(const QJsonObject &o, TraceRecord &r)
{
    // A missing key reads as an empty text, so a line without "code", say, is still a record.
    auto text = [&o](const char *key) { return o.value(QLatin1String(key)).toString(); };
    r.timeUtc = QDateTime::fromString(text("time_utc"), Qt::ISODateWithMs).toUTC();
    r.station = text("station");
    r.programmerPath = text("programmer_path");
    r.programmerSerial = text("programmer_serial");
    r.programmerFirmware = text("programmer_firmware");
    r.operation = text("operation");
    r.model = text("model");
    r.imageName = text("image_name");
    r.imageSize = qint64(o.value(QLatin1String("image_size")).toDouble());
    r.imageCrc = text("image_crc");
    r.burnCount = text("burn_count");
    r.rollingCode = text("rolling_code");
    r.snWritten = text("sn_written");
    const QString outcome = text("outcome");
    r.ok = outcome == QLatin1String("done");
    r.refused = outcome == QLatin1String("refused");
    r.result = text("result");
    r.durationMs = qint64(o.value(QLatin1String("duration_ms")).toDouble());
    r.value = text("value");
    r.uid = text("uid");
    r.code = text("code");
    // Only the time, the uid and a known outcome are required. The uid matters because the
    // database's unique index on it keeps a record replayed twice from being stored twice. r is
    // filled in even when the result is false.
    return r.timeUtc.isValid() && !r.uid.isEmpty() &&
           (r.ok || r.refused || outcome == QLatin1String("failed"));
}

bool waiting(const QString &path)
{
    // A missing file has size 0 here, the same as an empty one.
    return QFileInfo(path).size() > 0;
}

QVector<TraceRecord> peek(const QString &path, int *bad)
{
    // Set before the open, so a spool that cannot be opened reports 0 bad lines.
    if (bad)
        *bad = 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parse(file.readAll(), path, nullptr, bad);
}

Locked::Locked(const QString &path, bool create) : file(path)
{
    // Leaves failure empty and locked false: ok() is true, records() gives nothing and cut()
    // succeeds, but append() refuses.
    if (!create && !file.exists())
        return;
    if (create && !TraceFile::create(path, failure))
        return;
    // ReadWrite keeps the existing content. Unbuffered hands each write straight to the system,
    // where fsync can reach it.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        failure = file.errorString();
        return;
    }
    // flock: held by the open file, so a process that dies lets go.
    if (::flock(file.handle(), LOCK_EX) != 0) {
        failure = QString::fromLocal8Bit(::strerror(errno));
        return;
    }
    // Reached once any other holder has let go, since flock without LOCK_NB waits. The other
    // methods and the destructor test this flag, not ok().
    locked = true;
    // Size 0 means a file just made or one that cut() emptied; for the latter the sync is merely
    // repeated.
    if (create && file.size() == 0)
        syncFolderOf(path);
}

Locked::~Locked()
{
    if (locked)
        ::flock(file.handle(), LOCK_UN);
}

bool Locked::append(const QVector<TraceRecord> &records)
{
    if (!locked) {
        // An earlier reason is kept; only a missing spool opened without create arrives here with
        // none.
        if (failure.isEmpty())
            failure = QStringLiteral("the spool is not open");
        return false;
    }
    QByteArray line;
    // Compact JSON escapes line breaks inside texts, so each record stays on one line. All go into
    // one buffer and are written together.
    for (const TraceRecord &record : records)
        line += QJsonDocument(toJson(record)).toJson(QJsonDocument::Compact) + '\n';
    // A line a crash left without its end must not swallow this one.
    const qint64 size = file.size();
    // Reading the last byte moves the position, which is why the write below seeks to the end
    // again. size is taken before the write, as it is also the length to return to on failure.
    if (size > 0 && file.seek(size - 1) && file.read(1) != "\n")
        line.prepend('\n');
    if (!file.seek(file.size()) || file.write(line) != line.size() || !file.flush() ||
        ::fsync(file.handle()) != 0) {
        // Read before resize(), which resets the file's error.
        failure = file.errorString();
        // Cut back what part went in, so no half record stays.
        file.resize(size);
        return false;
    }
    return true;
}

QVector<TraceRecord> Locked::records()
{
    // Starts afresh, so reading twice does not set the same lines aside twice.
    rejected.clear();
    if (!locked || !file.seek(0))
        return {};
    return parse(file.readAll(), file.fileName(), &rejected, nullptr);
}

bool Locked::cut()
{
    if (!locked)
        return true;
    // Done before the spool is emptied: a process that dies in between leaves these lines in both
    // files, not in neither. Append keeps what earlier cuts set aside.
    if (!rejected.isEmpty()) {
        QFile aside(file.fileName() + QStringLiteral(".rejected"));
        if (aside.open(QIODevice::Append))
            aside.write(rejected.join('\n') + '\n');
        rejected.clear();
    }
    // Without the sync a power loss could bring the old records back, to be replayed once more.
    if (!file.resize(0) || ::fsync(file.handle()) != 0) {
        failure = file.errorString();
        return false;
    }
    return true;
}

} // namespace TraceSpool
