// The traceability record: one row per programming operation, from the
// window or from kelvo-tool, kept in a local SQLite database.
//
// Where it lives: the environment variable KELVO_TRACE_DB when set (scripts,
// tests), else the key /trace/database of updataFlag/updata.inf, else
// <user data folder>/KelvoProgrammer/trace.sqlite, one file shared by the
// windows and kelvo-tool. The station's name is /trace/station, else the
// host name.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVector>
#include <functional>

class QObject;

struct TraceRecord
{
    QDateTime timeUtc;          // when the operation ended
    QString station;            // the station's name
    QString programmerPath;     // device path or serial port
    QString programmerSerial;   // USB serial number, empty when none
    QString programmerFirmware; // firmware version as the programmer reported it
    QString operation;          // "program", "store", "erase", ...
    QString model;              // MCU model name
    QString imageName;
    qint64 imageSize = 0;
    QString imageCrc;    // four upper-case hex digits, empty without an image
    QString burnCount;   // the burn-count limit, empty when off
    QString rollingCode; // "INIT,STEP" in hex, empty when off
    QString snWritten;   // the SN written, empty when none
    QString value;       // what a read-back brought (checksum, code, SN, version, EEPROM hex)
    QString uid;         // unique across stations and processes; filled in when empty
    bool ok = false;     // done
    QString result;      // "done" or the failure text shown to the operator
    qint64 durationMs = 0;
    bool refused = false; // refused by a check before anything reached the programmer
};

// Where a record went.
struct TraceWrite
{
    enum class Where {
        Database, // committed
        Spool,    // the database could not be written: kept in the spool beside it
        Lost,     // neither: the record is gone
    };
    Where where = Where::Lost;
    // The first time in the process a record could not go to the database:
    // the text to show the operator. Empty otherwise.
    QString noticeOnce;
    bool kept() const { return where != Where::Lost; }
};

// Good and failed chips of one day: "program" operations that ran.
struct TraceCounts
{
    int good = 0;
    int failed = 0;
};

// One line of the statistics: how many operations of a model ended so on a
// local day. outcome is "done", "failed" or "refused".
struct TraceStat
{
    QDate day;
    QString model;
    QString outcome;
    int count = 0;
};

// "今日 良品 12  不良 1", for a window's status row.
QString todayCountText(const TraceCounts &counts);

class TraceLog
{
public:
    static constexpr int SchemaVersion = 1;

    // Appends one record in its own transaction; false when it could not be
    // written (the operation itself is not affected). An empty station or an
    // invalid time is filled in. Safe from any thread: each call has its
    // own connection, opened and closed in the calling thread. The first
    // failure of the process puts the text to show the operator in
    // noticeOnce; later failures leave it empty.
    static bool append(const TraceRecord &record, QString *noticeOnce = nullptr);

    // Hands the record to the process's writer. then runs in context's
    // thread once the record is committed (or spooled, or lost); it does not
    // run when context is gone by then. Never blocks the caller.
    static void submit(const TraceRecord &record, QObject *context,
                       std::function<void(const TraceWrite &)> then);
    // The same, waiting for the result. Not from the writer's own thread.
    static TraceWrite write(const TraceRecord &record);

    // Records that ended at or after since (all when since is invalid),
    // oldest first. False with error when the database cannot be read; a
    // database that does not exist yet holds no records.
    static bool read(const QDateTime &since, QVector<TraceRecord> &records, QString &error);
    // Counts per local day, model and outcome, oldest day first.
    static bool stats(QVector<TraceStat> &rows, QString &error);
    // Today's (local) good and failed chips of this station.
    static TraceCounts todayCounts();

    static QString databasePath();
    static QString stationName();
    // The INI file the settings are read from; by default
    // <executable's folder>/updataFlag/updata.inf.
    static void setSettingsFile(const QString &path);
    static QString settingsFile();

    static QString outcomeOf(const TraceRecord &record);
};
