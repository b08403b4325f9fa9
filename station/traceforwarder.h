// Sends the local file's records to the line's server, in id order, in
// batches: each carries its local store's id and row (source, source_id),
// goes in once by its uid however often it is sent, and the local file
// notes how far it got (forwarded.last_id) only after the server's commit.
// A background thread forwards after each local write and, while the server
// is away, again on a back-off; programming never waits for it.
#pragma once

#include <QString>

namespace TraceForwarder {

// Records went into database: forwarding to server starts soon, in the
// forwarder's thread.
void wake(const QString &database, const QString &server);

// Everything waiting now, in the calling thread. forwarded: records sent.
// False with error when some are left.
bool forward(const QString &database, const QString &server, qint64 &forwarded, QString &error);

// Records of database that server has not got yet.
bool unforwarded(const QString &database, const QString &server, qint64 &count, QString &error);

// The first time in the process the server could not be reached: the text
// to show the operator, given once. Empty otherwise.
QString takeNotice();

// Forwards what the last wake left, unless the server is away, and ends
// the thread. Runs after the writer's shutdown.
void shutdown();

} // namespace TraceForwarder
