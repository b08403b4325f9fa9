/*
 * Turns the trace records of a time window into production figures, and works out such windows
 * from the clock and the configured shift starts. summarize passes once over the records through
 * TraceLog::forEach, adding each to the total, to its model's and programmer's tally and, where it
 * applies, to its hour and the failures. It relies on the records coming oldest first, both to
 * stop at the window's end and to keep the newest failures. Nothing is kept between calls; a
 * caller compares two storeStamp values to see whether the local database changed.
 */
#include "tracesummary.h"

#include "operation.h"

#include <QFile>
#include <QMap>
#include <QSettings>
#include <deque>
#include <sys/stat.h>

namespace TraceSummary {

const char *const ShiftsKey = "/trace/shifts";

namespace {

QVector<QTime> defaultShifts()
{
    return {QTime(8, 0), QTime(20, 0)};
}

QVector<Line> linesOf(const QMap<QString, TraceTally> &tallies)
{
    // QMap iterates in key order, which is what sorts the lines by name.
    QVector<Line> lines;
    // A programmer that only set up (stored, erased) has nothing to show.
    for (auto it = tallies.begin(); it != tallies.end(); ++it)
        if (it->chips() + it->refused + it->readBacks > 0)
            lines.append({it.key(), it.value()});
    return lines;
}

QByteArray fileStamp(const QString &path)
{
    struct stat info;
    // A file that stat cannot find gives "-", so its later appearance changes the stamp too.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return QByteArray("-");
    return QByteArray::number(qulonglong(info.st_ino)) + ':' +
           QByteArray::number(qlonglong(info.st_size)) + ':' +
           QByteArray::number(qlonglong(info.st_mtim.tv_sec)) + '.' +
           QByteArray::number(qlonglong(info.st_mtim.tv_nsec));
}

} // namespace

QVector<QTime> parseShifts(const QString &text)
{
    QVector<QTime> starts;
    for (const QString &part : text.split(QLatin1Char(','))) {
        const QTime start = QTime::fromString(part.trimmed(), QStringLiteral("H:mm"));
        if (!start.isValid())
            return {};
        // Repeated times collapse into one: "20:00, 8:00,20:00" gives 08:00 and 20:00. Empty text
        // splits into one empty part, which is no valid time, and so yields an empty list.
        if (!starts.contains(start))
            starts.append(start);
    }
    std::sort(starts.begin(), starts.end());
    return starts;
}

QVector<QTime> shiftStarts()
{
    const QSettings ini(TraceLog::settingsFile(), QSettings::IniFormat);
    // A list without quotes reads back as a string list.
    const QVariant value = ini.value(QLatin1String(ShiftsKey));
    const QString text = value.type() == QVariant::StringList
                             ? value.toStringList().join(QLatin1Char(','))
                             : value.toString();
    const QVector<QTime> starts = parseShifts(text);
    return starts.isEmpty() ? defaultShifts() : starts;
}

Window today(const QDateTime &now)
{
    const QDate day = now.toLocalTime().date();
    return {QDateTime(day, QTime(0, 0)), QDateTime(day.addDays(1), QTime(0, 0))};
}

Window shift(const QDateTime &now, const QVector<QTime> &starts)
{
    const QVector<QTime> times = starts.isEmpty() ? defaultShifts() : starts;
    const QDateTime local = now.toLocalTime();
    // Yesterday's starts to tomorrow's, in order: the shift of now begins
    // at the last of them not after now and ends at the one after it.
    QVector<QDateTime> candidates;
    for (int day = -1; day <= 1; ++day)
        for (const QTime &t : times)
            candidates.append(QDateTime(local.date().addDays(day), t));
    std::sort(candidates.begin(), candidates.end());
    Window w;
    // Each later match overwrites the earlier one, so the last stands. With starts 08:00 and 20:00
    // and now 07:30, that is yesterday's 20:00 until today's 08:00.
    for (int n = 0; n + 1 < candidates.size(); ++n)
        if (candidates.at(n) <= local) {
            w.from = candidates.at(n);
            w.until = candidates.at(n + 1);
        }
    return w;
}

bool summarize(const Window &window, int lastFailures, Summary &summary, QString &error)
{
    summary = Summary();
    summary.window = window;
    const qint64 seconds = window.from.secsTo(window.until);
    // Rounded up, so a window of 90 minutes gets two hours.
    for (qint64 h = 0; h * 3600 < seconds; ++h)
        summary.hours.append({window.from.addSecs(h * 3600), 0, 0});
    QMap<QString, TraceTally> models;
    QMap<QString, TraceTally> programmers;
    std::deque<Failure> failures;
    const QDateTime untilUtc = window.until.toUTC();
    const QDateTime fromUtc = window.from.toUTC();
    const bool ok = TraceLog::forEach(
        window.from,
        [&](const TraceRecord &r) {
            if (r.timeUtc >= untilUtc)
                return false; // oldest first: the rest are later still
            summary.total.add(r);
            models[r.model].add(r);
            programmers[r.programmerNamed()].add(r);
            if (Station::operationKind(r.operation) == Station::OperationKind::Chip && !r.refused) {
                // In a window starting at 08:00, a record at 10:15 is 8100 seconds in and counts
                // in hours[2].
                const qint64 h = fromUtc.secsTo(r.timeUtc) / 3600;
                if (h >= 0 && h < summary.hours.size()) {
                    ++summary.hours[int(h)].chips;
                    summary.hours[int(h)].good += r.ok ? 1 : 0;
                }
            }
            if (!r.ok && !r.refused && lastFailures > 0) {
                failures.push_back(
                    {r.timeUtc, r.programmerNamed(), r.model, r.operation, r.result});
                // Over the limit the oldest is dropped; the loop after the read turns the rest
                // round to newest first.
                if (int(failures.size()) > lastFailures)
                    failures.pop_front();
            }
            return true;
        },
        error);
    // total and hours may already hold part of the records here; models, programmers and failures
    // are still empty.
    if (!ok)
        return false;
    summary.models = linesOf(models);
    summary.programmers = linesOf(programmers);
    for (auto it = failures.rbegin(); it != failures.rend(); ++it)
        summary.failures.append(*it);
    return true;
}

bool search(const QString &text, int limit, QVector<TraceRecord> &found, QString &error)
{
    return TraceLog::find(text, limit, found, error);
}

QByteArray storeStamp()
{
    const QString path = TraceLog::databasePath();
    // In WAL mode a commit may change only the log until a checkpoint copies it over, so the
    // database file alone would miss writes.
    return fileStamp(path) + ' ' + fileStamp(path + QStringLiteral("-wal"));
}

} // namespace TraceSummary
