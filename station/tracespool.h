// The spool beside the database: records that could not be written yet, one
// JSON object a line, appended and synced, replayed into the database at
// the next write that succeeds and only then cut. Several processes share
// it under a lock of the file itself, released by the system when a process
// dies.
#pragma once

#include "tracelog.h"

#include <QFile>
#include <QJsonObject>
#include <QString>
#include <QVector>

namespace TraceSpool {

QString pathFor(const QString &database);

// A record's line and back; the keys are the export's. fromJson is false
// for anything that is not a whole record.
QJsonObject toJson(const TraceRecord &record);
bool fromJson(const QJsonObject &object, TraceRecord &record);

// The spool holds something (cheap: one stat).
bool waiting(const QString &path);

// The whole records in it, oldest first, without taking the lock: a line
// being written is skipped. bad counts the lines that are not records.
QVector<TraceRecord> peek(const QString &path, int *bad = nullptr);

// The spool opened and locked for as long as this lives.
class Locked
{
public:
    // create: make the file when it is missing (to append); otherwise a
    // missing spool is simply empty.
    Locked(const QString &path, bool create);
    ~Locked();
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;

    bool ok() const { return failure.isEmpty(); }
    // Records at the end, synced before this returns; none of them when
    // it fails.
    bool append(const QVector<TraceRecord> &records);
    // The whole records; lines that are not (a line torn by a crash) are
    // told as a diagnostic and kept aside for cut().
    QVector<TraceRecord> records();
    // Empties the spool once its records are in the database; the lines
    // that were not records move to <spool>.rejected.
    bool cut();

    QString failure;

private:
    QFile file;
    QByteArrayList rejected;
    bool locked = false;
};

} // namespace TraceSpool
