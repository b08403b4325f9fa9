#include "tracelog.h"

#include "operation.h"
#include "tracechain.h"
#include "tracefile.h"
#include "traceforwarder.h"
#include "tracespool.h"
#include "tracestore.h"
#include "tracewriter.h"

#include "platform/appsettings.h"
#include "platform/translate.h"

#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <sys/stat.h>

namespace {

const char *const DatabaseKey = "/trace/database";
const char *const StationKey = "/trace/station";
const char *const DatabaseVariable = "KELVO_TRACE_DB";

// A window asking for its counts waits this long at most for a lock, so it
// is never held up for long; it asks again after the next record.
constexpr int CountsBusyMs = 250;
// An export, the statistics and the check wait as long as a writer would:
// a lock held a moment by a gang's writers or a closing process (longer on
// a loaded station) is no reason to fail them.
constexpr int ReaderBusyMs = 5000;

std::atomic<bool> demo{false};

// The two settings, read again only when the file changed: every record
// needs them and the file is rarely written.
struct Settings
{
    QString database;
    QString station;
};

std::mutex settingsMutex;
QString settingsPath; // guarded by settingsMutex; empty: the default file
QString cachedFile;   // guarded by settingsMutex, like the three below
QByteArray cachedStamp;
Settings cached;

// What changes when the file is written or replaced; empty when it is absent.
QByteArray stampOf(const QString &file)
{
    struct stat info;
    if (::stat(QFile::encodeName(file).constData(), &info) != 0)
        return QByteArray();
    return QByteArray::number(qulonglong(info.st_dev)) + ':' +
           QByteArray::number(qulonglong(info.st_ino)) + ':' +
           QByteArray::number(qlonglong(info.st_size)) + ':' +
           QByteArray::number(qlonglong(info.st_mtim.tv_sec)) + '.' +
           QByteArray::number(qlonglong(info.st_mtim.tv_nsec));
}

Settings settings()
{
    const QString file = TraceLog::settingsFile();
    const QByteArray stamp = stampOf(file);
    {
        std::lock_guard<std::mutex> lock(settingsMutex);
        if (file == cachedFile && stamp == cachedStamp)
            return cached;
    }
    Settings read;
    if (!stamp.isEmpty()) {
        const QSettings ini(file, QSettings::IniFormat);
        read.database = ini.value(QLatin1String(DatabaseKey)).toString().trimmed();
        read.station = ini.value(QLatin1String(StationKey)).toString().trimmed();
    }
    std::lock_guard<std::mutex> lock(settingsMutex);
    cachedFile = file;
    cachedStamp = stamp;
    cached = read;
    return read;
}

// What KELVO_TRACE_DB or the settings name: a file, a server, or nothing.
QString configured()
{
    const QString fromEnvironment = qEnvironmentVariable(DatabaseVariable);
    return fromEnvironment.isEmpty() ? settings().database : fromEnvironment;
}

// An existing database, for reading: the line's server when there is one
// and line is set, else the local file; null when there is none yet
// (absent) or it cannot be read (error). Never creates one.
std::unique_ptr<TraceStore::Connection> openForReading(bool &absent, int &version, QString &error,
                                                       bool line = true,
                                                       int busyMs = ReaderBusyMs)
{
    const QString server = line ? TraceLog::serverUrl() : QString();
    const QString path = server.isEmpty() ? TraceLog::databasePath() : server;
    absent = server.isEmpty() && TraceFile::absent(path);
    if (absent)
        return nullptr;
    auto c = std::make_unique<TraceStore::Connection>(path, busyMs, true);
    if (!c->ok() || !TraceStore::schemaReadable(*c, version)) {
        error = path + QStringLiteral(": ") + c->failure;
        return nullptr;
    }
    if (version == 0) {
        absent = true; // created, never written: no table yet
        return nullptr;
    }
    return c;
}

// The package's build is the tree's build: what tells the installed
// program is the folder it runs from. Asked of the system once, not of the
// application object: the record writer asks at exit too, from its own
// thread, when that object may be gone.
bool installed()
{
    static const bool fromInstallFolder =
        QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath() ==
        QLatin1String(KELVO_INSTALL_DIR);
    return fromInstallFolder;
}

TraceRecord completed(const TraceRecord &record)
{
    TraceRecord r = record;
    if (!r.timeUtc.isValid())
        r.timeUtc = QDateTime::currentDateTimeUtc();
    if (r.station.isEmpty())
        r.station = TraceLog::stationName();
    if (r.uid.isEmpty())
        r.uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return r;
}

// Carries a result into the context's thread. Connected to the context, so
// a context destroyed meanwhile takes the connection with it.
class Delivery : public QObject
{
    Q_OBJECT
signals:
    void written();
};

bool countedToday(const TraceRecord &r, const QString &station, const QDate &today)
{
    return Station::operationKind(r.operation) == Station::OperationKind::Chip && !r.refused &&
           r.station == station && r.timeUtc.toLocalTime().date() == today;
}

// The local day and hour of a time, worked out once a quarter hour: time
// zone offsets and their changes fall on quarter hours, and asking the C
// library again for each of a million records takes most of a count's time.
struct LocalTimes
{
    qint64 quarter = -1;
    QString day;
    QString hour;

    void at(const QDateTime &utc)
    {
        const qint64 q = utc.toSecsSinceEpoch() / 900;
        if (q == quarter && utc.toSecsSinceEpoch() >= 0)
            return;
        const QDateTime local = utc.toLocalTime();
        quarter = q;
        day = local.date().toString(Qt::ISODate);
        hour = local.toString(QStringLiteral("yyyy-MM-dd HH:00"));
    }
};

// What a record counts under: "2026-12-18", "2026-12-18 09:00", the
// station, the programmer (its serial, else its path) or the model.
QString valueOf(TraceBy by, const TraceRecord &r, LocalTimes &local)
{
    switch (by) {
    case TraceBy::Day:
        local.at(r.timeUtc);
        return local.day;
    case TraceBy::Hour:
        local.at(r.timeUtc);
        return local.hour;
    case TraceBy::Station:
        return r.station;
    case TraceBy::Programmer:
        return r.programmerNamed();
    case TraceBy::Model:
        break;
    }
    return r.model;
}

} // namespace

QString todayCountText(const TraceCounts &counts)
{
    QString text =
        translate("TraceLog", "今日 良品 %1  不良 %2").arg(counts.good).arg(counts.failed);
    QStringList notes;
    if (counts.spooled > 0)
        notes << translate("TraceLog", "%1 条记录暂存待写入").arg(counts.spooled);
    if (counts.lost > 0)
        notes << translate("TraceLog", "%1 条记录丢失").arg(counts.lost);
    if (!notes.isEmpty())
        text += translate("TraceLog", "（%1）").arg(notes.join(translate("TraceLog", "，")));
    return text;
}

void TraceTally::add(const TraceRecord &r)
{
    switch (Station::operationKind(r.operation)) {
    case Station::OperationKind::Chip:
        ++(r.ok ? good : r.refused ? refused : failed);
        break;
    case Station::OperationKind::ReadBack:
        ++readBacks;
        readBacksFailed += r.ok ? 0 : 1;
        break;
    case Station::OperationKind::Setup:
        break;
    }
}

void TraceTally::add(const TraceTally &other)
{
    good += other.good;
    failed += other.failed;
    refused += other.refused;
    readBacks += other.readBacks;
    readBacksFailed += other.readBacksFailed;
}

bool TraceTally::yield(double &percent) const
{
    percent = chips() > 0 ? 100.0 * good / chips() : 0.0;
    return chips() > 0;
}

QString TraceWrite::name(Where where)
{
    switch (where) {
    case Where::Database:
        return QStringLiteral("database");
    case Where::Spool:
        return QStringLiteral("spool");
    case Where::Lost:
        break;
    }
    return QStringLiteral("lost");
}

QString TraceLog::outcomeOf(const TraceRecord &record)
{
    if (record.ok)
        return QStringLiteral("done");
    return record.refused ? QStringLiteral("refused") : QStringLiteral("failed");
}

void TraceLog::setSettingsFile(const QString &path)
{
    std::lock_guard<std::mutex> lock(settingsMutex);
    settingsPath = path;
}

QString TraceLog::settingsFile()
{
    {
        std::lock_guard<std::mutex> lock(settingsMutex);
        if (!settingsPath.isEmpty())
            return settingsPath;
    }
    // Asked once: records are written from several threads at once, and
    // the application's folder is worked out lazily by Qt, without a lock.
    static const QString beside = AppSettings::filePath();
    return beside;
}

void TraceLog::useDemoDatabase()
{
    demo = true;
}

QString TraceLog::databasePath()
{
    const QString location = configured();
    if (!location.isEmpty() && !TraceLog::isServer(location))
        return location;
    // One fixed name: the windows and kelvo-tool are differently named
    // executables writing one history. The demo programs keep theirs apart,
    // so trying them out counts no chip.
    const QString name =
        demo ? QStringLiteral("trace-demo.sqlite") : QStringLiteral("trace.sqlite");
    // Installed, the station's records are one store for every login, in
    // the package's state folder (which the operators' group may write):
    // each login its own would split the day's counts, and removing an
    // operator's account would remove their records. Run from the tree, the
    // program's data folder.
    if (installed())
        return QStringLiteral(KELVO_STATE_DIR "/") + name;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/KelvoProgrammer/") + name;
}

QString TraceLog::serverUrl()
{
    const QString location = configured();
    return isServer(location) ? location : QString();
}

bool TraceLog::isServer(const QString &location)
{
    return location.startsWith(QLatin1String("postgresql://")) ||
           location.startsWith(QLatin1String("postgres://"));
}

QString TraceLog::urlRefusal(const QString &location)
{
    if (!isServer(location))
        return QString();
    const QUrl url(location);
    if (!url.isValid())
        return QStringLiteral("not a server URL: %1").arg(url.errorString());
    if (!url.password().isEmpty() || QUrlQuery(url).hasQueryItem(QStringLiteral("password")))
        return QStringLiteral(
            "the server URL carries a password; give none in the URL or the settings, but in "
            "~/.pgpass (PGPASSFILE), or use peer or certificate authentication");
    return QString();
}

QString TraceLog::seriesLocation()
{
    const QString server = serverUrl();
    return server.isEmpty() ? databasePath() : server;
}

QString TraceLog::spoolPath()
{
    return TraceSpool::pathFor(databasePath());
}

QString TraceLog::stationName()
{
    const QString name = settings().station;
    return name.isEmpty() ? QSysInfo::machineHostName() : name;
}

void TraceLog::submit(const TraceRecord &record, QObject *context,
                      std::function<void(const TraceWrite &)> then)
{
    if (!context || !then) {
        TraceWriter::post(completed(record), databasePath(), serverUrl(),
                          [](const TraceWrite &) {});
        return;
    }
    // The result crosses from the writer's thread under a lock of its own:
    // the queued call's ordering lives inside Qt, which the thread checker
    // cannot see.
    struct Handoff
    {
        std::mutex mutex;
        TraceWrite write;
    };
    auto result = std::make_shared<Handoff>();
    auto *delivery = new Delivery;
    // It is used and deleted by the writer's thread from now on.
    delivery->moveToThread(nullptr);
    QObject::connect(
        delivery, &Delivery::written, context,
        [result, then] {
            TraceWrite write;
            {
                std::lock_guard<std::mutex> lock(result->mutex);
                write = result->write;
            }
            then(write);
        },
        Qt::QueuedConnection);
    TraceWriter::post(completed(record), databasePath(), serverUrl(),
                      [result, delivery](const TraceWrite &write) {
                          {
                              std::lock_guard<std::mutex> lock(result->mutex);
                              result->write = write;
                          }
                          emit delivery->written();
                          delete delivery;
                      });
}

TraceWrite TraceLog::write(const TraceRecord &record)
{
    std::promise<TraceWrite> promise;
    std::future<TraceWrite> result = promise.get_future();
    TraceWriter::post(completed(record), databasePath(), serverUrl(),
                      [&promise](const TraceWrite &write) { promise.set_value(write); });
    return result.get();
}

bool TraceLog::append(const TraceRecord &record, QString *noticeOnce)
{
    const TraceWrite result = write(record);
    if (noticeOnce)
        *noticeOnce = result.noticeOnce;
    return result.where == TraceWrite::Where::Database;
}

void TraceLog::shutdown()
{
    TraceWriter::shutdown();
}

bool TraceLog::read(const QDateTime &since, QVector<TraceRecord> &records, QString &error)
{
    records.clear();
    return forEach(
        since,
        [&records](const TraceRecord &r) {
            records.append(r);
            return true;
        },
        error);
}

bool TraceLog::forEach(const QDateTime &since, const std::function<bool(const TraceRecord &)> &each,
                       QString &error)
{
    // Enough rows a query to keep round trips to a server few, few enough
    // that a batch costs little memory.
    constexpr int Batch = 1000;
    bool absent = false;
    int version = 0;
    const std::unique_ptr<TraceStore::Connection> c = openForReading(absent, version, error);
    if (!c)
        return absent;
    // Each batch starts after the last row of the one before, in the order
    // of (time_utc, id): no read transaction is held open meanwhile and no
    // row is skipped or repeated however the batches fall.
    QSqlQuery query(c->db());
    query.setForwardOnly(true);
    if (!query.prepare(TraceStore::selectColumns(version) +
                       QStringLiteral(", id FROM records WHERE time_utc >= ? AND (time_utc > ? OR "
                                      "id > ?) ORDER BY time_utc, id LIMIT %1")
                           .arg(Batch))) {
        error = query.lastError().text();
        return false;
    }
    QString lastTime = since.isValid() ? TraceStore::timeText(since) : QString(QLatin1String(""));
    qint64 lastId = 0;
    for (;;) {
        query.bindValue(0, lastTime);
        query.bindValue(1, lastTime);
        query.bindValue(2, lastId);
        if (!query.exec()) {
            error = query.lastError().text();
            return false;
        }
        const int idColumn = query.record().count() - 1;
        int rows = 0;
        while (query.next()) {
            ++rows;
            lastTime = query.value(0).toString();
            lastId = query.value(idColumn).toLongLong();
            if (!each(TraceStore::recordFrom(query)))
                return true;
        }
        if (rows < Batch)
            return true;
    }
}

bool TraceLog::find(const QString &text, int limit, QVector<TraceRecord> &found, QString &error)
{
    found.clear();
    bool absent = false;
    int version = 0;
    const std::unique_ptr<TraceStore::Connection> c = openForReading(absent, version, error);
    if (!c)
        return absent;
    const QString wanted = text.trimmed().toUpper();
    if (wanted.isEmpty())
        return true; // an empty text would match every record without a code
    // LIKE patterns of the text taken literally: its own wildcards escaped.
    QString literal = wanted;
    literal.replace(QLatin1Char('!'), QLatin1String("!!"))
        .replace(QLatin1Char('%'), QLatin1String("!%"))
        .replace(QLatin1Char('_'), QLatin1String("!_"));
    struct Match
    {
        const char *condition;
        QVariantList values;
        int since; // the schema version that has the column
    };
    const Match matches[] = {
        {"upper(rolling_code) = ?", {wanted}, 1},
        {"upper(rolling_code) LIKE ? ESCAPE '!'", {literal + QLatin1String(",%")}, 1},
        {"upper(code) = ?", {wanted}, 3},
        {"upper(code) LIKE ? ESCAPE '!'", {literal + QLatin1String("-%")}, 3},
        {"upper(code) LIKE ? ESCAPE '!'", {QLatin1String("%-") + literal}, 3},
        {"upper(sn_written) = ?", {wanted}, 1},
        {"(operation = ? AND upper(value) = ?)",
         {Station::operationName(Station::Operation::SerialNumber), wanted},
         2},
        {"upper(image_crc) = ?", {wanted}, 1},
    };
    QStringList conditions;
    QVariantList values;
    for (const Match &m : matches)
        if (version >= m.since) {
            conditions << QLatin1String(m.condition);
            values += m.values;
        }
    QSqlQuery query(c->db());
    query.setForwardOnly(true);
    // Bound, never spliced: the text changes no statement.
    if (!query.prepare(TraceStore::selectColumns(version) +
                       QStringLiteral(" FROM records WHERE %1 ORDER BY time_utc DESC, id DESC "
                                      "LIMIT %2")
                           .arg(conditions.join(QLatin1String(" OR ")))
                           .arg(qMax(0, limit)))) {
        error = query.lastError().text();
        return false;
    }
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        error = query.lastError().text();
        return false;
    }
    while (query.next())
        found.append(TraceStore::recordFrom(query));
    return true;
}

bool TraceLog::stats(QVector<TraceStat> &rows, QString &error)
{
    rows.clear();
    QVector<TraceGroup> groups;
    if (!stats({TraceBy::Day, TraceBy::Model}, QDateTime(), groups, error))
        return false;
    for (const TraceGroup &g : groups) {
        const QDate day = QDate::fromString(g.key.at(0), Qt::ISODate);
        const QPair<const char *, int> outcomes[] = {
            {"done", g.done}, {"failed", g.failed}, {"refused", g.refused}};
        for (const auto &outcome : outcomes)
            if (outcome.second > 0)
                rows.append({day, g.key.at(1), QLatin1String(outcome.first), outcome.second});
    }
    return true;
}

bool TraceLog::stats(const QVector<TraceBy> &by, const QDateTime &since,
                     QVector<TraceGroup> &groups, QString &error)
{
    groups.clear();
    // Grouped here rather than in SQL, so that local days and hours come out
    // the same from any database.
    QMap<QStringList, TraceGroup> found;
    LocalTimes local;
    const bool ok = forEach(
        since,
        [&by, &found, &local](const TraceRecord &r) {
            QStringList key;
            for (const TraceBy b : by)
                key << valueOf(b, r, local);
            TraceGroup &g = found[key];
            ++(r.ok ? g.done : r.refused ? g.refused : g.failed);
            g.tally.add(r);
            return true;
        },
        error);
    if (!ok)
        return false;
    for (auto it = found.begin(); it != found.end(); ++it) {
        it->key = it.key();
        groups.append(*it);
    }
    return true;
}

QVector<TraceRecord> TraceLog::spooled(int *bad)
{
    return TraceSpool::peek(spoolPath(), bad);
}

bool TraceLog::check(TraceCheck &result, QString &error)
{
    result = TraceCheck();
    result.spooled = spooled(&result.spoolBad).size();
    const QString path = databasePath();
    const QString server = serverUrl();
    if (!server.isEmpty() && !TraceForwarder::unforwarded(path, server, result.unforwarded, error))
        return false;
    // The line's copy: each station's chain as it arrived, by source.
    if (!server.isEmpty()) {
        TraceStore::Connection line(server, ReaderBusyMs, true);
        int version = 0;
        // A server away is a fault to report, not a reason to report nothing.
        if (!line.ok() || !TraceStore::schemaReadable(line, version) ||
            (version >= 3 && !TraceChain::verify(line, result.breaks)))
            result.serverUnchecked = line.failure;
    }
    const QVector<TraceChainBreak> onServer = result.breaks;
    result.exists = !TraceFile::absent(path);
    if (!result.exists)
        return true;
    TraceStore::Connection c(path, ReaderBusyMs, true);
    int version = 0;
    if (!c.ok() || !TraceStore::schemaReadable(c, version)) {
        error = path + QStringLiteral(": ") + c.failure;
        return false;
    }
    QSqlQuery query(c.db());
    if (!query.exec(QStringLiteral("PRAGMA integrity_check"))) {
        error = path + QStringLiteral(": ") + query.lastError().text();
        return false;
    }
    QStringList found;
    while (query.next())
        found << query.value(0).toString();
    result.integrity = found.join(QLatin1String("; "));
    if (version == 0)
        return true;
    query.exec(QStringLiteral("SELECT COUNT(*), MIN(id) FROM records"));
    if (query.next()) {
        result.records = query.value(0).toLongLong();
        if (result.records > 0 && query.value(1).toLongLong() > 1)
            result.gaps.append({1, query.value(1).toLongLong() - 1});
    }
    // Ids are never reused or skipped by a rollback: a hole is a record
    // removed.
    if (!query.exec(QStringLiteral(
            "SELECT id + 1, next - 1 FROM (SELECT id, LEAD(id) OVER (ORDER BY id) AS next "
            "FROM records) WHERE next > id + 1"))) {
        error = path + QStringLiteral(": ") + query.lastError().text();
        return false;
    }
    while (query.next())
        result.gaps.append({query.value(0).toLongLong(), query.value(1).toLongLong()});
    // An older file is chained when it is next written.
    result.chained = version >= 3;
    if (result.chained && !TraceChain::verify(c, result.breaks)) {
        error = path + QStringLiteral(": ") + c.failure;
        return false;
    }
    result.breaks += onServer;
    return true;
}

bool TraceLog::sync(qint64 &forwarded, QString &error)
{
    forwarded = 0;
    const QString server = serverUrl();
    return server.isEmpty() || TraceForwarder::forward(databasePath(), server, forwarded, error);
}

TraceCounts TraceLog::todayCounts()
{
    TraceCounts counts;
    const QString station = stationName();
    const QDate today = QDate::currentDate();
    auto count = [&counts](bool ok, int n) { (ok ? counts.good : counts.failed) += n; };

    bool absent = false;
    int version = 0;
    QString error;
    const std::unique_ptr<TraceStore::Connection> c =
        openForReading(absent, version, error, false, CountsBusyMs);
    if (c) {
        const QDateTime from(today, QTime(0, 0));
        QSqlQuery query(c->db());
        // Per operation, so that which of them are chips is decided by the
        // one rule of the operation table.
        query.prepare(QStringLiteral(
            "SELECT operation, outcome, COUNT(*) FROM records WHERE station = ? AND time_utc >= ? "
            "AND time_utc < ? AND outcome != 'refused' GROUP BY operation, outcome"));
        query.addBindValue(station);
        query.addBindValue(TraceStore::timeText(from));
        query.addBindValue(TraceStore::timeText(from.addDays(1)));
        if (query.exec())
            while (query.next())
                if (Station::operationKind(query.value(0).toString()) ==
                    Station::OperationKind::Chip)
                    count(query.value(1).toString() == QLatin1String("done"),
                          query.value(2).toInt());
    }
    // A record replayed between the query and this read is in both: the
    // uid tells.
    QSet<QString> inDatabase;
    const QVector<TraceRecord> waiting = spooled();
    if (c && !waiting.isEmpty()) {
        QSqlQuery query(c->db());
        query.prepare(QStringLiteral("SELECT uid FROM records WHERE time_utc >= ?"));
        query.addBindValue(TraceStore::timeText(waiting.first().timeUtc.addDays(-1)));
        if (query.exec())
            while (query.next())
                inDatabase.insert(query.value(0).toString());
    }
    for (const TraceRecord &r : waiting)
        if (countedToday(r, station, today) && !inDatabase.contains(r.uid)) {
            count(r.ok, 1);
            ++counts.spooled;
        }
    for (const TraceRecord &r : TraceWriter::lost())
        if (countedToday(r, station, today)) {
            count(r.ok, 1);
            ++counts.lost;
        }
    return counts;
}

#include "tracelog.moc"
