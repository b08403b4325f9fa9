// The process's one record writer: a thread that owns one SQLite
// connection, kept open, and writes the queued records in the order they
// came, those waiting together in one transaction (one sync for a gang's
// records ending at once), each committed before its done runs. A record the database does not take
// goes to the spool beside it; the spool goes into the database at the next write that succeeds.
// With a line's server, each write wakes the forwarder (traceforwarder.h).
#pragma once

#include "tracelog.h"

#include <QVector>
#include <functional>

namespace TraceWriter {

// Queues record (complete: time, station and uid filled in) for database,
// to be forwarded to server when that is not empty. done runs in the
// writer's thread once it is written, spooled or lost. Never waits for the
// disk. After shutdown() the record is written in the calling thread
// instead.
void post(const TraceRecord &record, const QString &database, const QString &server,
          std::function<void(const TraceWrite &)> done);

// Writes what is queued, then ends the thread. Runs by itself when the
// QCoreApplication is destroyed.
void shutdown();

// The records of this process that could be neither written nor spooled.
QVector<TraceRecord> lost();

} // namespace TraceWriter
