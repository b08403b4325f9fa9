// Reading a line's records back: a database of many records (1,000,000 by
// default) is filled in one transaction, then kelvo-tool's log export (CSV
// and JSON) and log stats --by station run on it as child processes; each
// prints its time, peak memory (the child's own maximum resident set) and
// output size.
//
// bench_trace_export [--records N] [--tool PATH] [--keep] [FOLDER]: the
// database and the exports go to FOLDER (default: a temporary folder); PATH
// is the kelvo-tool to measure (default: the one built beside this
// program); --keep leaves the database there, to run commands on by hand.
#include "station/tracelog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Main points KELVO_TRACE_DB at a new database, has fill() write it from sample(), then hands each
// command to run() and prints one table row from the Run it returns. The variable must be set
// before fill() first calls TraceLog, and the children inherit it through environ, so both sides
// open the same file. A failing command does not stop the ones after it, but it makes the exit
// status 1.
extern char **environ;

namespace {

// The record depends on n alone, so every run fills the same data. For n = 50 the station is
// line1-st3, the serial VR000002, the code 00001032, and the result a failure. Failures fall on
// multiples of 50, which are also multiples of 5, so they all carry the model KM2A41275.
TraceRecord sample(int n)
{
    const QDateTime start(QDate(2026, 12, 1), QTime(6, 0), Qt::UTC);
    TraceRecord r;
    // Widened before multiplying: as an int, n * 1500 would overflow from n = 1431656 on.
    r.timeUtc = start.addMSecs(qint64(n) * 1500);
    r.station = QStringLiteral("line1-st%1").arg(n % 4 + 1);
    r.programmerPath = QStringLiteral("/dev/hidraw%1").arg(n % 16);
    r.programmerSerial = QStringLiteral("VR%1").arg(n % 16, 6, 10, QLatin1Char('0'));
    r.programmerFirmware = QStringLiteral("215");
    r.operation = QStringLiteral("program");
    r.model = n % 5 ? QStringLiteral("KM2A4X659") : QStringLiteral("KM2A41275");
    r.imageName = QStringLiteral("remote-v2.3.hex");
    r.imageSize = 63472;
    r.imageCrc = QStringLiteral("1A2B");
    r.burnCount = QString();
    r.rollingCode = QStringLiteral("00001000,00000001");
    r.code = QString::number(0x1000 + n, 16).toUpper().rightJustified(8, QLatin1Char('0'));
    r.ok = n % 50 != 0;
    r.result = r.ok ? QStringLiteral("done") : QStringLiteral("下载握手失败！");
    r.durationMs = 1250 + n % 300;
    r.uid = QStringLiteral("bench-%1").arg(n);
    return r;
}

// The schema comes from the store itself (one record through TraceLog); the
// rest goes in through one prepared statement in one transaction.
bool fill(const QString &path, int count)
{
    // Goes to the file KELVO_TRACE_DB names, so path must be that same file.
    if (!TraceLog::append(sample(0)))
        return false;
    TraceLog::shutdown();
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "fill");
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery query(db);
        ok = ok && query.exec(QStringLiteral("BEGIN")) &&
             query.prepare(QStringLiteral(
                 "INSERT INTO records (time_utc, station, programmer_path, programmer_serial, "
                 "programmer_firmware, operation, model, image_name, image_size, image_crc, "
                 "burn_count, rolling_code, sn_written, outcome, result, duration_ms, value, uid, "
                 "code) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        // Starts at 1 because record 0 is already in; with a count of 1 the transaction stays
        // empty.
        for (int n = 1; ok && n < count; ++n) {
            const TraceRecord r = sample(n);
            // The order must match the column list above, since binding is by position. Empty
            // columns get an explicit empty string because a null QString would be bound as SQL
            // NULL.
            const QVariantList values = {
                r.timeUtc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")),
                r.station,
                r.programmerPath,
                r.programmerSerial,
                r.programmerFirmware,
                r.operation,
                r.model,
                r.imageName,
                r.imageSize,
                r.imageCrc,
                QStringLiteral(""),
                r.rollingCode,
                QStringLiteral(""),
                TraceLog::outcomeOf(r),
                r.result,
                r.durationMs,
                QStringLiteral(""),
                r.uid,
                r.code,
            };
            for (int i = 0; i < values.size(); ++i)
                query.bindValue(i, values.at(i));
            ok = query.exec();
        }
        // Printed before the COMMIT below, which would replace the failed step's error. After a
        // failure nothing is committed, and closing the connection rolls the rows back.
        if (!ok)
            std::fprintf(stderr, "fill: %s\n", qPrintable(query.lastError().text()));
        ok = ok && query.exec(QStringLiteral("COMMIT"));
    }
    // The connection and its query have to be gone first, hence the inner block; Qt complains
    // about a connection removed while in use.
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    return ok;
}

struct Run
{
    // Stays -1 when the child could not be started or was ended by a signal.
    int status = -1;
    double seconds = 0;
    long peakKb = 0;
};

// The child's own peak, from wait4: RUSAGE_CHILDREN would mix the runs.
Run run(const QString &tool, const QStringList &arguments, const QString &output)
{
    QList<QByteArray> owned = {QFile::encodeName(tool)};
    for (const QString &a : arguments)
        owned << a.toLocal8Bit();
    // These pointers lead into the arrays held by owned, which must neither change nor go away
    // before the spawn.
    std::vector<char *> argv;
    for (QByteArray &a : owned)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the file, truncated first so that its size is this run's
    // alone.
    posix_spawn_file_actions_addopen(&actions, 1, QFile::encodeName(output).constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Run result;
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    // posix_spawn does not search PATH, so tool has to be a path. It returns an error number
    // rather than -1, hence the comparison with 0.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) == pid) {
            // Covers the child from its start to its exit, loading included.
            result.seconds = timer.nsecsElapsed() / 1e9;
            result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            result.peakKb = usage.ru_maxrss;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const bool keep = arguments.removeAll(QStringLiteral("--keep")) > 0;
    int records = 1000000;
    QString tool = QStringLiteral(KELVO_TOOL_PATH);
    // An option needs a value after it, so the last argument is never taken as one. After a pair
    // is erased i stays put, because the next argument has moved into its place: "--records 5000
    // /tmp" leaves just "/tmp", the folder.
    for (int i = 0; i + 1 < arguments.size();) {
        if (arguments.at(i) == QLatin1String("--records"))
            records = arguments.at(i + 1).toInt();
        else if (arguments.at(i) == QLatin1String("--tool"))
            tool = arguments.at(i + 1);
        else {
            ++i;
            continue;
        }
        arguments.erase(arguments.begin() + i, arguments.begin() + i + 2);
    }
    // A new subfolder with a unique name is made inside FOLDER, which must already exist.
    QTemporaryDir temporary(arguments.isEmpty() ? QString()
                                                : arguments.first() + QStringLiteral("/b-XXXXXX"));
    temporary.setAutoRemove(!keep);
    const QString db = temporary.filePath(QStringLiteral("trace.sqlite"));
    qputenv("KELVO_TRACE_DB", db.toLocal8Bit());
    QElapsedTimer timer;
    timer.start();
    // Text that is not a number was read as 0 and is refused here before anything is written.
    if (records < 1 || !fill(db, records)) {
        std::fprintf(stderr, "could not fill %s\n", qPrintable(db));
        return 1;
    }
    std::printf("%d records filled in %.1f s (%.0f MB database%s%s)\n", records,
                timer.nsecsElapsed() / 1e9, QFileInfo(db).size() / 1e6, keep ? ", kept: " : "",
                keep ? qPrintable(db) : "");
    std::printf("%-28s %6s %10s %10s\n", "kelvo-tool", "exit", "time s", "peak MiB");
    const QList<QStringList> commands = {
        {QStringLiteral("log"), QStringLiteral("export")},
        {QStringLiteral("log"), QStringLiteral("export"), QStringLiteral("--json")},
        {QStringLiteral("log"), QStringLiteral("stats"), QStringLiteral("--by"),
         QStringLiteral("station")},
        {QStringLiteral("log"), QStringLiteral("stats")},
    };
    bool ok = true;
    for (const QStringList &command : commands) {
        const QString output = temporary.filePath(QStringLiteral("out"));
        const Run r = run(tool, command, output);
        // Linux gives the peak in kilobytes, so 51200 prints as 50.0 MiB. The output size has to
        // be read before the file is removed.
        std::printf("%-28s %6d %10.2f %10.1f   output %.0f MB\n",
                    qPrintable(command.join(QLatin1Char(' '))), r.status, r.seconds,
                    r.peakKb / 1024.0, QFileInfo(output).size() / 1e6);
        // Shows each row as soon as its command ends, even when the output is piped.
        std::fflush(stdout);
        QFile::remove(output);
        ok = ok && r.status == 0;
    }
    return ok ? 0 : 1;
}
