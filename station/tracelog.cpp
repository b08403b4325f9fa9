#include "tracelog.h"

#include "platform/translate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QLoggingCategory>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>
#include <QVariant>

#include <atomic>
#include <memory>
#include <mutex>

namespace {

Q_LOGGING_CATEGORY(traceLog, "kelvo.trace", QtWarningMsg)

const char *const DatabaseKey = "/trace/database";
const char *const StationKey = "/trace/station";
const char *const DatabaseVariable = "KELVO_TRACE_DB";

std::mutex settingsMutex;
QString settingsPath; // guarded by settingsMutex; empty: the default file

std::atomic<bool> failureTold{false};
std::atomic<quint64> connectionCounter{0};

// Version 1. A later version adds a step here and never edits this one.
const char *const SchemaV1[] = {
    "CREATE TABLE records ("
    " id INTEGER PRIMARY KEY,"
    " time_utc TEXT NOT NULL,"
    " station TEXT NOT NULL,"
    " programmer_path TEXT NOT NULL,"
    " programmer_serial TEXT NOT NULL,"
    " programmer_firmware TEXT NOT NULL,"
    " operation TEXT NOT NULL,"
    " model TEXT NOT NULL,"
    " image_name TEXT NOT NULL,"
    " image_size INTEGER NOT NULL,"
    " image_crc TEXT NOT NULL,"
    " burn_count TEXT NOT NULL,"
    " rolling_code TEXT NOT NULL,"
    " sn_written TEXT NOT NULL,"
    " outcome TEXT NOT NULL CHECK (outcome IN ('done', 'failed', 'refused')),"
    " result TEXT NOT NULL,"
    " duration_ms INTEGER NOT NULL)",
    "CREATE INDEX records_time ON records (time_utc)",
    "PRAGMA user_version = 1",
};

const char *const Columns =
    "time_utc, station, programmer_path, programmer_serial, programmer_firmware, operation, "
    "model, image_name, image_size, image_crc, burn_count, rolling_code, sn_written, outcome, "
    "result, duration_ms";

// Fixed width, so that the text order is the time order.
QString timeText(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

QDateTime timeFrom(const QString &text)
{
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    return time.toUTC();
}

QString sqlError(const QSqlError &error)
{
    const QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("unknown SQLite error") : text;
}

// One connection, opened and closed in the calling thread: Qt SQL
// connections must not cross threads.
class Connection
{
public:
    explicit Connection(const QString &path)
        : name(QStringLiteral("kelvo-trace-%1").arg(++connectionCounter))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.isValid())
            failure = QStringLiteral("the SQLite driver (QSQLITE) is not installed");
        else if (!db.open())
            failure = sqlError(db.lastError());
    }
    ~Connection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    QSqlDatabase db() const { return QSqlDatabase::database(name, false); }
    bool ok() const { return failure.isEmpty(); }

    // Runs one statement without parameters; false with failure set.
    bool exec(const QString &statement)
    {
        QSqlQuery query(db());
        if (query.exec(statement))
            return true;
        failure = sqlError(query.lastError());
        return false;
    }
    // The first column of the first row, or an invalid value.
    QVariant value(const QString &statement)
    {
        QSqlQuery query(db());
        if (query.exec(statement) && query.next())
            return query.value(0);
        failure = sqlError(query.lastError());
        return QVariant();
    }

    QString failure;

private:
    QString name;
};

// WAL keeps readers and the writer apart and a torn write out of the
// database; FULL syncs the log at every commit, so a record that was
// committed survives a power loss.
bool prepareForWriting(Connection &c)
{
    if (c.value(QStringLiteral("PRAGMA journal_mode = WAL")).toString() != QLatin1String("wal")) {
        if (c.ok())
            c.failure = QStringLiteral("the database does not take write-ahead logging");
        return false;
    }
    if (!c.exec(QStringLiteral("PRAGMA synchronous = FULL")))
        return false;
    const QVariant version = c.value(QStringLiteral("PRAGMA user_version"));
    if (!version.isValid())
        return false;
    if (version.toInt() == TraceLog::SchemaVersion)
        return true;
    if (version.toInt() > TraceLog::SchemaVersion) {
        c.failure = QStringLiteral("the database has schema %1, newer than this program's %2")
                        .arg(version.toInt())
                        .arg(TraceLog::SchemaVersion);
        return false;
    }
    // Another process may create it at the same moment: look again once the
    // write lock is ours.
    if (!c.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    const int now = c.value(QStringLiteral("PRAGMA user_version")).toInt();
    if (now == 0) {
        for (const char *statement : SchemaV1)
            if (!c.exec(QLatin1String(statement))) {
                const QString failure = c.failure;
                c.exec(QStringLiteral("ROLLBACK"));
                c.failure = failure;
                return false;
            }
    }
    return c.exec(QStringLiteral("COMMIT"));
}

bool schemaReadable(Connection &c)
{
    const QVariant version = c.value(QStringLiteral("PRAGMA user_version"));
    if (!version.isValid())
        return false;
    if (version.toInt() > TraceLog::SchemaVersion) {
        c.failure = QStringLiteral("the database has schema %1, newer than this program's %2")
                        .arg(version.toInt())
                        .arg(TraceLog::SchemaVersion);
        return false;
    }
    return true;
}

bool insert(Connection &c, const TraceRecord &r)
{
    QSqlDatabase db = c.db();
    if (!db.transaction()) {
        c.failure = sqlError(db.lastError());
        return false;
    }
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT INTO records (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                                 "?, ?, ?, ?, ?, ?)")
                      .arg(QLatin1String(Columns)));
    const QDateTime time = r.timeUtc.isValid() ? r.timeUtc : QDateTime::currentDateTimeUtc();
    const QVariantList values = {
        timeText(time),
        r.station.isEmpty() ? TraceLog::stationName() : r.station,
        r.programmerPath,
        r.programmerSerial,
        r.programmerFirmware,
        r.operation,
        r.model,
        r.imageName,
        r.imageSize,
        r.imageCrc,
        r.burnCount,
        r.rollingCode,
        r.snWritten,
        TraceLog::outcomeOf(r),
        r.result,
        r.durationMs,
    };
    // Bound, never spliced: nothing in a record changes the statement. A
    // null text would bind as NULL.
    for (const QVariant &value : values)
        query.addBindValue(value.type() == QVariant::String && value.toString().isNull()
                               ? QVariant(QStringLiteral(""))
                               : value);
    if (!query.exec()) {
        c.failure = sqlError(query.lastError());
        db.rollback();
        return false;
    }
    query.finish();
    if (!db.commit()) {
        c.failure = sqlError(db.lastError());
        db.rollback();
        return false;
    }
    return true;
}

TraceRecord recordFrom(const QSqlQuery &q)
{
    TraceRecord r;
    r.timeUtc = timeFrom(q.value(0).toString());
    r.station = q.value(1).toString();
    r.programmerPath = q.value(2).toString();
    r.programmerSerial = q.value(3).toString();
    r.programmerFirmware = q.value(4).toString();
    r.operation = q.value(5).toString();
    r.model = q.value(6).toString();
    r.imageName = q.value(7).toString();
    r.imageSize = q.value(8).toLongLong();
    r.imageCrc = q.value(9).toString();
    r.burnCount = q.value(10).toString();
    r.rollingCode = q.value(11).toString();
    r.snWritten = q.value(12).toString();
    const QString outcome = q.value(13).toString();
    r.ok = outcome == QLatin1String("done");
    r.refused = outcome == QLatin1String("refused");
    r.result = q.value(14).toString();
    r.durationMs = q.value(15).toLongLong();
    return r;
}

// An existing database, for reading; null when there is none yet (absent)
// or it cannot be read (error). Never creates one.
std::unique_ptr<Connection> openForReading(bool &absent, QString &error)
{
    const QString path = TraceLog::databasePath();
    absent = !QFileInfo::exists(path);
    if (absent)
        return nullptr;
    auto c = std::make_unique<Connection>(path);
    if (!c->ok() || !schemaReadable(*c)) {
        error = path + QStringLiteral(": ") + c->failure;
        return nullptr;
    }
    if (c->value(QStringLiteral("PRAGMA user_version")).toInt() == 0) {
        absent = true; // created, never written: no table yet
        return nullptr;
    }
    return c;
}

} // namespace

QString todayCountText(const TraceCounts &counts)
{
    return translate("TraceLog", "今日 良品 %1  不良 %2").arg(counts.good).arg(counts.failed);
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
    return QCoreApplication::applicationDirPath() + QStringLiteral("/updataFlag/updata.inf");
}

QString TraceLog::databasePath()
{
    const QString fromEnvironment = qEnvironmentVariable(DatabaseVariable);
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString fromSettings = QSettings(settingsFile(), QSettings::IniFormat)
                                     .value(QLatin1String(DatabaseKey))
                                     .toString();
    if (!fromSettings.trimmed().isEmpty())
        return fromSettings.trimmed();
    // The program's data folder under one fixed name: the windows, the demo
    // and kelvo-tool are differently named executables writing one history.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/KelvoProgrammer/trace.sqlite");
}

QString TraceLog::stationName()
{
    const QString name =
        QSettings(settingsFile(), QSettings::IniFormat).value(QLatin1String(StationKey)).toString();
    return name.trimmed().isEmpty() ? QSysInfo::machineHostName() : name.trimmed();
}

bool TraceLog::append(const TraceRecord &record, QString *noticeOnce)
{
    const QString path = databasePath();
    QString failure;
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        failure = QStringLiteral("cannot create the folder");
    } else {
        Connection c(path);
        if (c.ok() && prepareForWriting(c) && insert(c, record))
            return true;
        failure = c.failure;
    }
    // The operator hears of it once, through the caller; the rest is a
    // diagnostic (QT_LOGGING_RULES="kelvo.trace.info=true").
    if (!noticeOnce) {
        qCWarning(traceLog).noquote() << "record not written to" << path << ":" << failure;
        return false;
    }
    qCInfo(traceLog).noquote() << "record not written to" << path << ":" << failure;
    if (!failureTold.exchange(true))
        *noticeOnce = translate("TraceLog", "追溯记录无法写入数据库 %1（%2）。烧录不受影响，"
                                            "本次运行不再提示。")
                          .arg(QDir::toNativeSeparators(path), failure);
    return false;
}

TraceWrite TraceLog::write(const TraceRecord &record)
{
    TraceWrite result;
    result.where = append(record, &result.noticeOnce) ? TraceWrite::Where::Database
                                                      : TraceWrite::Where::Lost;
    return result;
}

void TraceLog::submit(const TraceRecord &record, QObject *context,
                      std::function<void(const TraceWrite &)> then)
{
    const TraceWrite result = write(record);
    if (then)
        QMetaObject::invokeMethod(
            context, [then, result] { then(result); }, Qt::QueuedConnection);
}

bool TraceLog::read(const QDateTime &since, QVector<TraceRecord> &records, QString &error)
{
    records.clear();
    bool absent = false;
    const std::unique_ptr<Connection> c = openForReading(absent, error);
    if (!c)
        return absent;
    QSqlQuery query(c->db());
    query.prepare(QStringLiteral("SELECT %1 FROM records WHERE time_utc >= ? ORDER BY time_utc, id")
                      .arg(QLatin1String(Columns)));
    query.addBindValue(since.isValid() ? timeText(since) : QString(QLatin1String("")));
    if (!query.exec()) {
        error = sqlError(query.lastError());
        return false;
    }
    while (query.next())
        records.append(recordFrom(query));
    return true;
}

bool TraceLog::stats(QVector<TraceStat> &rows, QString &error)
{
    rows.clear();
    bool absent = false;
    const std::unique_ptr<Connection> c = openForReading(absent, error);
    if (!c)
        return absent;
    QSqlQuery query(c->db());
    if (!query.exec(QStringLiteral(
            "SELECT date(time_utc, 'localtime') AS day, model, outcome, COUNT(*) FROM records "
            "GROUP BY day, model, outcome ORDER BY day, model, outcome"))) {
        error = sqlError(query.lastError());
        return false;
    }
    while (query.next())
        rows.append({QDate::fromString(query.value(0).toString(), Qt::ISODate),
                     query.value(1).toString(), query.value(2).toString(), query.value(3).toInt()});
    return true;
}

TraceCounts TraceLog::todayCounts()
{
    TraceCounts counts;
    bool absent = false;
    QString error;
    const std::unique_ptr<Connection> c = openForReading(absent, error);
    if (!c)
        return counts;
    const QDateTime from(QDate::currentDate(), QTime(0, 0));
    QSqlQuery query(c->db());
    query.prepare(QStringLiteral(
        "SELECT outcome, COUNT(*) FROM records WHERE operation = 'program' AND station = ? "
        "AND time_utc >= ? AND time_utc < ? AND outcome != 'refused' GROUP BY outcome"));
    query.addBindValue(stationName());
    query.addBindValue(timeText(from));
    query.addBindValue(timeText(from.addDays(1)));
    if (!query.exec())
        return counts;
    while (query.next()) {
        if (query.value(0).toString() == QLatin1String("done"))
            counts.good = query.value(1).toInt();
        else
            counts.failed = query.value(1).toInt();
    }
    return counts;
}
