// The records view's reads on a big store: a database of many records
// (1,000,000 by default, one every half second, so a 12-hour shift holds
// 86,400) is filled in one transaction; then the shift's figures
// (TraceSummary::summarize) and a search by SN over every record
// (TraceSummary::search), each timed (median of 5) with the process's peak
// memory before and after.
//
// bench_tracesummary [--records N]
#include "station/tracestore.h"
#include "station/tracesummary.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

// Record n is stamped Start plus n half seconds. The fill and the shift window in main both count
// from here, so the window stays in step with the data.
const QDateTime Start(QDate(2026, 12, 1), QTime(0, 0), Qt::UTC);

// Linux gives ru_maxrss in KiB. It is a high-water mark that never falls, so a later reading shows
// growth only where a step went beyond every earlier peak, the fill's included.
long peakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Record 0 goes through TraceLog, which leaves the records table the raw INSERT below needs; the
// loop then adds 1 to count - 1, making count rows in all.
bool fill(const QString &path, int count)
{
    TraceRecord first;
    first.timeUtc = Start;
    first.operation = QStringLiteral("program");
    if (!TraceLog::append(first))
        return false;
    TraceLog::shutdown();
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "fill");
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery query(db);
        // One transaction for all rows: without it SQLite would commit each INSERT on its own, and
        // the fill would take far longer.
        ok = ok && query.exec(QStringLiteral("BEGIN")) &&
             query.prepare(QStringLiteral(
                 "INSERT INTO records (time_utc, station, programmer_path, programmer_serial, "
                 "programmer_firmware, operation, model, image_name, image_size, image_crc, "
                 "burn_count, rolling_code, sn_written, outcome, result, duration_ms, value, uid, "
                 "code) VALUES (?, 'st1', ?, ?, '215', ?, ?, 'app.hex', 63472, '1A2B', '', "
                 "'00001000,00000001', ?, ?, ?, 1300, ?, ?, '')"));
        for (int n = 1; ok && n < count; ++n) {
            // Mostly programming, a read-back every tenth, a failure every fiftieth.
            const bool readBack = n % 10 == 0;
            // Multiples of 50 are also multiples of 10, so the failed records are all read-backs.
            const bool good = n % 50 != 0;
            // Ten values in the order of the ten question marks; a column added to one list must
            // be added to the other. The SN is n as 16 upper-case hex digits: 255 gives
            // 00000000000000FF. The qint64 keeps n * 500 from overflowing int beyond about 4.29
            // million records.
            const QVariantList values = {
                TraceStore::timeText(Start.addMSecs(qint64(n) * 500)),
                QStringLiteral("/dev/hidraw%1").arg(n % 16),
                QStringLiteral("VR%1").arg(n % 16),
                readBack ? QStringLiteral("checksum") : QStringLiteral("program"),
                n % 5 ? QStringLiteral("KM2A4X659") : QStringLiteral("KM2A41275"),
                QStringLiteral("%1").arg(n, 16, 16, QLatin1Char('0')).toUpper(),
                good ? QStringLiteral("done") : QStringLiteral("failed"),
                good ? QStringLiteral("done") : QStringLiteral("下载握手失败！"),
                readBack ? QStringLiteral("1A2B") : QString(QLatin1String("")),
                QStringLiteral("bench-%1").arg(n),
            };
            for (int i = 0; i < values.size(); ++i)
                query.bindValue(i, values.at(i));
            ok = query.exec();
        }
        if (!ok)
            std::fprintf(stderr, "fill: %s\n", qPrintable(query.lastError().text()));
        // After a failure nothing is committed, and SQLite rolls the open transaction back when
        // the connection closes.
        ok = ok && query.exec(QStringLiteral("COMMIT"));
    }
    // Must stay outside the block: db and query have to be gone before Qt can remove the
    // connection cleanly.
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    return ok;
}

// Stops at the first run that returns false and reports -1, which no real time can be. The index 2
// below is the middle of five sorted times, so it changes with the run count.
template <typename F> double medianMs(F f)
{
    QVector<double> ms;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        if (!f())
            return -1;
        ms << timer.nsecsElapsed() / 1e6;
    }
    std::sort(ms.begin(), ms.end());
    return ms.at(2);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int count = 1000000;
    const QStringList args = app.arguments();
    const int at = args.indexOf(QStringLiteral("--records"));
    if (at > 0 && at + 1 < args.size())
        count = args.at(at + 1).toInt();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trace.sqlite"));
    // Set before fill, whose first append finds the database through this variable.
    qputenv("KELVO_TRACE_DB", QFile::encodeName(path));
    if (!fill(path, count))
        return 1;
    const QDateTime last = Start.addMSecs(qint64(count - 1) * 500);
    // With 1,000,000 records the last lies 499,999.5 s after Start. The window reaches back 43,200
    // s from it, and the extra second keeps that last record inside. The hours are subtracted in
    // UTC, so a clock change cannot stretch or shorten the shift.
    const TraceSummary::Window shift{last.addSecs(-12 * 3600).toLocalTime(),
                                     last.addSecs(1).toLocalTime()};
    const long before = peakKb();
    TraceSummary::Summary summary;
    QString error;
    const double summaryMs =
        medianMs([&] { return TraceSummary::summarize(shift, 50, summary, error); });
    // Read before the search runs, so its memory is not charged to the summary.
    const long afterSummary = peakKb();
    QVector<TraceRecord> found;
    // Formatted exactly as in fill, to match a record near the middle: 1,000,000 records give n =
    // 500,001, SN 000000000007A121.
    const QString sn = QStringLiteral("%1").arg(count / 2 + 1, 16, 16, QLatin1Char('0')).toUpper();
    const double searchMs = medianMs([&] { return TraceSummary::search(sn, 200, found, error); });
    if (summaryMs < 0 || searchMs < 0) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::printf("records: %d; in the shift: %d chips, %d read-backs\n", count,
                summary.total.chips(), summary.total.readBacks);
    std::printf("shift summary: %.0f ms (median of 5); peak memory %.1f MiB before, %.1f MiB "
                "after\n",
                summaryMs, before / 1024.0, afterSummary / 1024.0);
    std::printf("search by SN over every record: %.0f ms (median of 5), %d found; peak memory "
                "%.1f MiB\n",
                searchMs, int(found.size()), peakKb() / 1024.0);
    return 0;
}
