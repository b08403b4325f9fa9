#include "tracechain.h"

#include "tracestore.h"

#include <QCryptographicHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <iterator>

namespace TraceChain {

namespace {

// Fixed: a column added later is stored beside the chain, not in it,
// unless the form of the hash changes with it.
const char *const Hashed[] = {
    "time_utc",
    "station",
    "programmer_path",
    "programmer_serial",
    "programmer_firmware",
    "operation",
    "model",
    "image_name",
    "image_size",
    "image_crc",
    "burn_count",
    "rolling_code",
    "sn_written",
    "outcome",
    "result",
    "duration_ms",
    "value",
    "uid",
    "code",
};

// Rows a migration reads at a time.
constexpr int ChunkRows = 1000;

bool failed(TraceStore::Connection &c, const QSqlQuery &query)
{
    c.fail(query.lastError());
    return false;
}

QVariantList contentAt(const QSqlQuery &query, int first)
{
    QVariantList values;
    for (int i = 0; i < columnCount(); ++i)
        values << query.value(first + i);
    return values;
}

// A record as the walk remembers it. seq: its place in its source's chain.
struct Row
{
    qint64 id = 0;
    qint64 seq = 0;
    QString time;
    QString uid;
    QString hash;
};

TraceChainBreak breakAt(const Row &row, const QString &source, TraceChainBreak::Kind kind)
{
    TraceChainBreak b;
    b.kind = kind;
    b.source = source;
    b.id = row.id;
    b.time = row.time;
    b.uid = row.uid;
    return b;
}

// A record whose prev_hash is not its predecessor's hash, told apart by
// where the hash it names is: a record before the predecessor (what lies
// between was put in), none with a hole in the numbers before it (removed),
// none without (the predecessor rewritten and rehashed), or elsewhere.
struct Unlinked
{
    QString source;
    Row before; // id 0: none
    Row row;
    QString prevHash;
};

bool classify(TraceStore::Connection &c, const Unlinked &u, TraceChainBreak &result)
{
    using Kind = TraceChainBreak::Kind;
    const QString seq = u.source.isEmpty() ? QStringLiteral("id") : QStringLiteral("source_id");
    qint64 named = -1; // the seq of the record whose hash u.row names
    if (!u.prevHash.isEmpty()) {
        QSqlQuery query(c.db());
        query.prepare(QStringLiteral("SELECT %1 FROM records WHERE source = ? AND hash = ? "
                                     "ORDER BY %1 LIMIT 1")
                          .arg(seq));
        query.addBindValue(u.source);
        query.addBindValue(u.prevHash);
        if (!query.exec())
            return failed(c, query);
        if (query.next())
            named = query.value(0).toLongLong();
    }
    if (named >= 0 && named < u.before.seq) {
        // The first record after the one named was put in later.
        QSqlQuery query(c.db());
        query.prepare(QStringLiteral("SELECT id, %1, time_utc, uid FROM records WHERE source = ? "
                                     "AND %1 > ? ORDER BY %1 LIMIT 1")
                          .arg(seq));
        query.addBindValue(u.source);
        query.addBindValue(named);
        if (!query.exec())
            return failed(c, query);
        Row inserted = u.before;
        if (query.next())
            inserted = {query.value(0).toLongLong(), query.value(1).toLongLong(),
                        query.value(2).toString(), query.value(3).toString(), QString()};
        result = breakAt(inserted, u.source, Kind::Inserted);
    } else if (named < 0 && !u.prevHash.isEmpty() && u.row.seq > u.before.seq + 1) {
        result = breakAt(u.row, u.source, Kind::Removed);
    } else if (named < 0 && !u.prevHash.isEmpty() && u.before.id != 0) {
        result = breakAt(u.before, u.source, Kind::Rehashed);
    } else {
        result = breakAt(u.row, u.source, Kind::Unlinked);
    }
    return true;
}

// One source's chain, streamed in its order: a local store's records by
// id, forwarded ones by their id at home. holds: no break; last: the last
// record then.
bool walk(TraceStore::Connection &c, const QString &source, QVector<TraceChainBreak> &breaks,
          bool &holds, Row &last)
{
    using Kind = TraceChainBreak::Kind;
    Unlinked unlinked;
    {
        QSqlQuery query(c.db());
        query.setForwardOnly(true);
        query.prepare(QStringLiteral("SELECT id, source_id, prev_hash, hash, time_utc, uid, %1 "
                                     "FROM records WHERE source = ? ORDER BY %2")
                          .arg(columns(), source.isEmpty() ? QStringLiteral("id")
                                                           : QStringLiteral("source_id, id")));
        query.addBindValue(source);
        if (!query.exec())
            return failed(c, query);
        Row before;
        while (query.next()) {
            Row row;
            row.id = query.value(0).toLongLong();
            row.seq = source.isEmpty() ? row.id : query.value(1).toLongLong();
            row.time = query.value(4).toString();
            row.uid = query.value(5).toString();
            row.hash = query.value(3).toString();
            const QString prevHash = query.value(2).toString();
            if (row.hash.isEmpty() || hash(prevHash, contentAt(query, 6)) != row.hash) {
                breaks << breakAt(row, source, row.hash.isEmpty() ? Kind::NoHash : Kind::Changed);
                holds = false;
                return true;
            }
            if (prevHash != before.hash) {
                // Told apart once this query is done: the questions need
                // statements of their own.
                unlinked = {source, before, row, prevHash};
                holds = false;
                break;
            }
            before = row;
        }
        last = before;
    }
    if (holds)
        return true;
    TraceChainBreak b;
    if (!classify(c, unlinked, b))
        return false;
    breaks << b;
    return true;
}

} // namespace

QString columns()
{
    QStringList names;
    for (const char *name : Hashed)
        names << QLatin1String(name);
    return names.join(QLatin1String(", "));
}

int columnCount()
{
    return int(std::size(Hashed));
}

QVariantList content(const TraceRecord &r)
{
    QVariantList values = {
        TraceStore::timeText(r.timeUtc),
        r.station,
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
        r.value,
        r.uid,
        r.code,
    };
    // A null text would bind as NULL.
    for (QVariant &value : values)
        if (value.type() == QVariant::String && value.toString().isNull())
            value = QStringLiteral("");
    return values;
}

QString hash(const QString &prevHash, const QVariantList &content)
{
    QCryptographicHash sha(QCryptographicHash::Sha256);
    auto add = [&sha](const QString &text) {
        const QByteArray bytes = text.toUtf8();
        sha.addData(QByteArray::number(bytes.size()) + ':' + bytes + ',');
    };
    add(prevHash);
    for (const QVariant &value : content)
        add(value.toString());
    return QString::fromLatin1(sha.result().toHex());
}

bool lastHash(TraceStore::Connection &c, QString &hash)
{
    QSqlQuery query(c.db());
    if (!query.exec(
            QStringLiteral("SELECT hash FROM records WHERE source = '' ORDER BY id DESC LIMIT 1")))
        return failed(c, query);
    hash = query.next() ? query.value(0).toString() : QStringLiteral("");
    return true;
}

bool chainExisting(TraceStore::Connection &c)
{
    QSqlQuery update(c.db());
    update.prepare(QStringLiteral("UPDATE records SET prev_hash = ?, hash = ? WHERE id = ?"));
    QString prevHash = QStringLiteral("");
    qint64 after = 0;
    for (;;) {
        // In chunks, each read whole before its rows are written.
        QVector<QPair<qint64, QVariantList>> rows;
        {
            QSqlQuery select(c.db());
            select.setForwardOnly(true);
            select.prepare(QStringLiteral("SELECT id, %1 FROM records WHERE id > ? ORDER BY id "
                                          "LIMIT %2")
                               .arg(columns())
                               .arg(ChunkRows));
            select.addBindValue(after);
            if (!select.exec())
                return failed(c, select);
            while (select.next())
                rows.append({select.value(0).toLongLong(), contentAt(select, 1)});
        }
        if (rows.isEmpty())
            return true;
        for (const auto &row : rows) {
            const QString rowHash = hash(prevHash, row.second);
            update.addBindValue(prevHash);
            update.addBindValue(rowHash);
            update.addBindValue(row.first);
            if (!update.exec())
                return failed(c, update);
            prevHash = rowHash;
        }
        after = rows.last().first;
    }
}

bool verify(TraceStore::Connection &c, QVector<TraceChainBreak> &breaks)
{
    breaks.clear();
    QStringList sources;
    {
        QSqlQuery query(c.db());
        if (!query.exec(QStringLiteral("SELECT DISTINCT source FROM records ORDER BY source")))
            return failed(c, query);
        while (query.next())
            sources << query.value(0).toString();
    }
    bool localHolds = true;
    Row localLast;
    for (const QString &source : sources) {
        bool holds = true;
        Row last;
        if (!walk(c, source, breaks, holds, last))
            return false;
        if (source.isEmpty()) {
            localHolds = holds;
            localLast = last;
        }
    }
    // The chain cannot show its own end cut off; how far the records were
    // forwarded can.
    if (localHolds) {
        QSqlQuery query(c.db());
        if (!query.exec(QStringLiteral("SELECT MAX(last_id) FROM forwarded")))
            return failed(c, query);
        const qint64 forwarded = query.next() ? query.value(0).toLongLong() : 0;
        if (forwarded > localLast.id) {
            TraceChainBreak b = breakAt(localLast, QString(), TraceChainBreak::Kind::EndRemoved);
            b.forwarded = forwarded;
            breaks << b;
        }
    }
    return true;
}

} // namespace TraceChain
