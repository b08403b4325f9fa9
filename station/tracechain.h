// The hash chain that makes a record changed after it was written show.
//
// Each record stores prev_hash, the hash of the record before it in its
// store (empty for the first), and hash: SHA-256, in lower-case hex, over
//   prev_hash, then the values of columns() in that order,
// each value as its text in UTF-8 (numbers in decimal) written as a
// netstring, "<byte count in decimal>:<bytes>,": the values "", "ab" give
// "0:,2:ab,". id, source and source_id stay out: they say where a record
// sits, not what it says, so a record forwarded to the line's server keeps
// its hash there and its chain is checked per source in source_id order.
//
// What it proves: a record edited, removed or inserted in the middle shows,
// unless every later hash is recomputed too. There is no key: whoever can
// write the file can rewrite the chain from the change to the end, or drop
// the last records, and it still holds. A copy kept elsewhere is what
// catches that: the records forwarded to the server, and how far they went.
#pragma once

#include "tracelog.h"

#include <QString>
#include <QVariantList>

namespace TraceStore {
class Connection;
}

namespace TraceChain {

// The hashed columns, "time_utc, station, ...": fixed, as changing them
// breaks every chain already written.
QString columns();
int columnCount();
// The record's values for columns(), as stored.
QVariantList content(const TraceRecord &record);
QString hash(const QString &prevHash, const QVariantList &content);

// Inside the write transaction: the hash of this store's last record,
// empty when there is none.
bool lastHash(TraceStore::Connection &c, QString &hash);
// Inside the migration's transaction: records written before the chain
// existed join it, in id order.
bool chainExisting(TraceStore::Connection &c);
// Walks every source's chain and names the first record where each
// breaks; false with c.failure when the records cannot be read.
bool verify(TraceStore::Connection &c, QVector<TraceChainBreak> &breaks);

} // namespace TraceChain
