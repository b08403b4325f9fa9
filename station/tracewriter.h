// The process's one record writer: a thread that owns one SQLite
// connection, kept open, and writes the queued records in the order they
// came, those waiting together in one transaction (one sync for a gang's
// records ending at once), each committed before its done runs. A record the database does not take
// goes to the spool beside it; the spool goes into the database at the next write that succeeds.
#pragma once

#include "tracelog.h"

#include <QVector>
#include <functional>

namespace TraceWriter {

// Queues record (complete: time, station and uid filled in) for database.
// done runs in the writer's thread once it is written, spooled or lost.
// Never waits for the disk. After shutdown() the record is written in the
// calling thread instead.
void post(const TraceRecord &record, const QString &database,
          std::function<void(const TraceWrite &)> done);

// Writes what is queued, then ends the thread. Runs by itself when the
// QCoreApplication is destroyed.
void shutdown();

// The records of this process that could be neither written nor spooled.
QVector<TraceRecord> lost();

} // namespace TraceWriter
