// The traceability record: one row per programming operation, from the
// window or from kelvo-tool, kept in a local SQLite database.
//
// Where it lives: the environment variable KELVO_TRACE_DB when set (scripts,
// tests; kelvo-tool --db), else the key /trace/database of the application
// settings file (AppSettings), else <user data folder>/KelvoProgrammer/trace.sqlite,
// one file shared by the windows and kelvo-tool (the demo programs:
// trace-demo.sqlite there); installed, the station's one file
// /var/lib/kelvoprogrammer/trace.sqlite for every login. When that names a
// line's PostgreSQL server (postgresql://user@host:port/dbname), records
// still go to the default local file first and are forwarded to the server
// from there. The station's name is /trace/station, else the host name.
// Records that cannot be written wait in <database>.spool.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QPair>
#include <QString>
#include <QStringList>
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
    // The code the chip received: the rolling code sent with an online
    // download, the range leased for an offline store ("FIRST-LAST"), the
    // SN of a BLX image taken from a series. Empty when none.
    QString code;
    bool ok = false; // done
    QString result;  // "done" or the failure text shown to the operator
    qint64 durationMs = 0;
    bool refused = false; // refused by a check before anything reached the programmer

    // The programmer as the figures name it: its serial, its path when it has none.
    QString programmerNamed() const
    {
        return programmerSerial.isEmpty() ? programmerPath : programmerSerial;
    }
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
    // "database", "spool" or "lost", as kelvo-tool reports it.
    static QString name(Where where);
};

// Good and failed chips of one day: chip operations (Station::operationKind)
// that ran, whether
// their records are in the database, in the spool, or were lost by this
// process. spooled and lost say how many of them are not in the database.
struct TraceCounts
{
    int good = 0;
    int failed = 0;
    int spooled = 0;
    int lost = 0;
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

// The first record where a chain of records breaks (TraceChain).
struct TraceChainBreak
{
    enum class Kind {
        NoHash,     // it has no hash: not written by this program
        Changed,    // its content no longer matches its hash
        Rehashed,   // the next record does not follow it: it was changed and its hash
                    // recomputed, or the record after it removed and the ids closed up
        Removed,    // records before it are gone (a hole in the ids)
        Inserted,   // it was put in later, with a hash of its own
        Unlinked,   // it does not follow the record before it (moved, or a forged first)
        EndRemoved, // records after it are gone: they were forwarded, and are no longer here
    };
    Kind kind = Kind::Changed;
    QString source; // empty: the store's own records
    qint64 id = 0;  // the record's row; 0 when no record is left
    QString time;   // its time_utc, as stored
    QString uid;
    qint64 forwarded = 0; // EndRemoved: the last id forwarded
};

// What the statistics count records by. Day and hour are local time; the
// programmer is its serial number, its path when it has none.
enum class TraceBy { Day, Hour, Station, Programmer, Model };

// Records counted as the shift's figures count them: chips programmed
// (Station::OperationKind::Chip) good, failed and refused apart, read-backs
// apart from the chips; setting-up operations in neither.
struct TraceTally
{
    int good = 0;
    int failed = 0;
    int refused = 0; // nothing was sent: not in the yield
    int readBacks = 0;
    int readBacksFailed = 0; // failed or refused

    void add(const TraceRecord &record);
    void add(const TraceTally &other);
    int chips() const { return good + failed; }
    // good / (good + failed) in percent; false when no chip ran.
    bool yield(double &percent) const;
};

// One line of the grouped statistics: the records whose values of the keys
// asked for are key (in that order), counted by outcome; tally: the same
// records as chips and read-backs.
struct TraceGroup
{
    QStringList key;
    int done = 0;
    int failed = 0;
    int refused = 0;
    TraceTally tally;
};

// What kelvo-tool log check reports.
struct TraceCheck
{
    bool exists = false;                 // the database file is there
    QString integrity;                   // "ok", or what SQLite's integrity check found
    qint64 records = 0;                  // in the database
    QVector<QPair<qint64, qint64>> gaps; // record ids missing, first and last of each run
    int spooled = 0;                     // whole records waiting in the spool
    int spoolBad = 0;                    // spool lines that are not records
    bool chained = false;                // the schema has the hash chain
    QVector<TraceChainBreak> breaks;     // the first of each source's chain
    // Records of the local file not on the line's server yet; 0 without one.
    qint64 unforwarded = 0;
    // Why the server's copy could not be checked; empty when it was (or
    // there is no server).
    QString serverUnchecked;
    bool ok() const
    {
        return (!exists || integrity == QLatin1String("ok")) && gaps.isEmpty() && spooled == 0 &&
               spoolBad == 0 && breaks.isEmpty() && unforwarded == 0 &&
               serverUnchecked.isEmpty();
    }
};

// "今日 良品 12  不良 1", for a window's status row; with a short note when
// some of them are not in the database.
QString todayCountText(const TraceCounts &counts);

class TraceLog
{
public:
    static constexpr int SchemaVersion = 3;

    // Hands the record to the process's writer. then runs in context's
    // thread once the record is committed (or spooled, or lost); it does not
    // run when context is gone by then. Never blocks the caller. An empty
    // station or uid, or an invalid time, is filled in here; the duration is
    // the caller's.
    static void submit(const TraceRecord &record, QObject *context,
                       std::function<void(const TraceWrite &)> then);
    // The same, waiting for the result. Not from the writer's own thread.
    static TraceWrite write(const TraceRecord &record);
    // write(), as true when the record is in the database. The first
    // failure of the process puts the text to show the operator in
    // noticeOnce.
    static bool append(const TraceRecord &record, QString *noticeOnce = nullptr);

    // Writes what is queued and ends the writer; later records are written
    // in the calling thread. Runs by itself when the QCoreApplication is
    // destroyed, so programs need not call it.
    static void shutdown();

    // Records that ended at or after since (all when since is invalid),
    // oldest first, from the database (not the spool): the line's server
    // when there is one, else the local file. False with error when
    // the database cannot be read; a database that does not exist yet holds
    // no records.
    static bool read(const QDateTime &since, QVector<TraceRecord> &records, QString &error);
    // The same records in the same order, handed to each one at a time and
    // read in batches, so that memory stays flat however many there are.
    // each returns false to stop early (forEach still returns true).
    static bool forEach(const QDateTime &since,
                        const std::function<bool(const TraceRecord &)> &each, QString &error);
    // Counts per local day, model and outcome, oldest day first.
    static bool stats(QVector<TraceStat> &rows, QString &error);
    // The records from since (all when invalid) counted by the values of by,
    // in that order; one line per combination found, sorted by them.
    static bool stats(const QVector<TraceBy> &by, const QDateTime &since,
                      QVector<TraceGroup> &groups, QString &error);
    // The newest records (at most limit) whose rolling code (whole, or its
    // initial value), code (whole, or either end of a range), SN written,
    // SN read back or image CRC is text, letter case aside; newest first.
    // Read like forEach: the server when there is one, else the local file.
    static bool find(const QString &text, int limit, QVector<TraceRecord> &found, QString &error);
    // Today's (local) good and failed chips of this station, from its local
    // file: every one of them is there first, server or not.
    static TraceCounts todayCounts();
    // The records waiting in the spool of the database; bad counts the
    // lines that are not whole records.
    static QVector<TraceRecord> spooled(int *bad = nullptr);
    // The database's own integrity check, gaps in the record ids, the hash
    // chain, the spool and the records not forwarded yet; false with error
    // when the database cannot be opened.
    static bool check(TraceCheck &result, QString &error);
    // Forwards the local records the server lacks now, in the calling
    // thread; forwarded counts those sent. True when none is left waiting
    // (also without a server); false with error otherwise.
    static bool sync(qint64 &forwarded, QString &error);

    // The local SQLite file every record goes to first.
    static QString databasePath();
    // The line's PostgreSQL server ("postgresql://user@host:port/dbname")
    // the local records are forwarded to; empty for a single PC.
    static QString serverUrl();
    // Where the code series and their leases live: the server when there
    // is one (the line's one source of codes), else the local file.
    static QString seriesLocation();
    // A server's URL rather than a file path.
    static bool isServer(const QString &location);
    // Why a server URL is not used (it carries a password), empty when it
    // is fine.
    static QString urlRefusal(const QString &location);
    static QString spoolPath();
    static QString stationName();
    // The INI file the settings are read from; by default the application
    // settings file (AppSettings::filePath()).
    static void setSettingsFile(const QString &path);
    static QString settingsFile();
    // For the demo programs: their records go to trace-demo.sqlite instead of
    // trace.sqlite when neither KELVO_TRACE_DB nor the settings name a file.
    static void useDemoDatabase();

    static QString outcomeOf(const TraceRecord &record);
};
