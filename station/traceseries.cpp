/*
 * Hands out blocks of codes from named series held as rows in a SQL store, and records each block
 * as a lease row. The operations share no state in memory: each opens its own connection, and the
 * series row's next_value is what stations coordinate through. create writes that row with
 * next_value at the first code. lease then checks it, moves it past the block and adds the lease
 * row in one transaction, while markUnused later relabels a lease without touching the series.
 * Numbers go through valueText on the way in and storedValue on the way out, so both sides agree
 * on the width.
 */
#include "traceseries.h"

#include "platform/translate.h"
#include "tracelog.h"
#include "tracestore.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <limits>

namespace TraceSeries {

namespace {

// A lease waits this long for another station's; the store's own retries
// come on top.
constexpr int BusyMs = 5000;

QString storeFailure(const QString &detail)
{
    return translate("TraceSeries", "码系列数据库无法访问：%1").arg(detail);
}

QString unknownText(const QString &name)
{
    return translate("TraceSeries", "码系列 %1 不存在！").arg(name);
}

// Opens the series' store, its schema brought up to date.
bool open(TraceStore::Connection &c, QString &error)
{
    // ok() comes first: a connection that failed to open already holds its failure text, and
    // preparing it would replace that text.
    if (c.ok() && TraceStore::prepareForWriting(c))
        return true;
    error = storeFailure(c.failure);
    return false;
}

// Returns false so that a caller can return it directly. It does not roll back, so a caller inside
// a transaction must do that itself.
bool failed(TraceStore::Connection &c, const QSqlQuery &query, QString &error)
{
    c.fail(query.lastError());
    error = storeFailure(c.failure);
    return false;
}

// A stored value, or false when the row is not this program's.
bool storedValue(Kind kind, const QVariant &v, quint64 *value)
{
    const QString t = v.toString();
    // The length must match exactly because parseValue alone also takes shorter text: "1F" parses,
    // but a stored rolling value has to be "0000001F".
    return t.size() == valueText(kind, 0).size() && parseValue(kind, t, value);
}

// "SELECT name, kind, first_value, step, last_value, next_value, created_utc"
// row into series; false for a row this program cannot read.
bool seriesFrom(const QSqlQuery &q, Series &s)
{
    // The name is set before anything can fail, so list can still name the bad row. The kind has
    // to be read next, since it decides the width the values are checked against.
    s.name = q.value(0).toString();
    if (!kindNamed(q.value(1).toString(), &s.kind) || !storedValue(s.kind, q.value(2), &s.first) ||
        !storedValue(s.kind, q.value(3), &s.step) || !storedValue(s.kind, q.value(4), &s.last))
        return false;
    const QString next = q.value(5).toString();
    // An empty next_value marks a series that is used up; next then keeps its old content and must
    // not be used.
    s.exhausted = next.isEmpty();
    if (!s.exhausted && !storedValue(s.kind, next, &s.next))
        return false;
    s.createdUtc = QDateTime::fromString(q.value(6).toString(), Qt::ISODateWithMs).toUTC();
    return true;
}

// Callers append their own WHERE or ORDER BY. The column order is fixed, as seriesFrom reads by
// position.
const char *const SeriesColumns =
    "SELECT name, kind, first_value, step, last_value, next_value, created_utc FROM series";

QString badRowText(const QString &name)
{
    return translate("TraceSeries", "码系列 %1 的数据无法读取！").arg(name);
}

} // namespace

QString kindName(Kind kind)
{
    // These two words are also the ones the CHECK on series.kind accepts.
    return kind == Kind::Sn ? QStringLiteral("sn") : QStringLiteral("rolling");
}

bool kindNamed(const QString &t, Kind *kind)
{
    if (t == QLatin1String("rolling"))
        *kind = Kind::Rolling;
    else if (t == QLatin1String("sn"))
        *kind = Kind::Sn;
    else
        return false;
    return true;
}

quint64 maxValue(Kind kind)
{
    return kind == Kind::Sn ? std::numeric_limits<quint64>::max() : 0xFFFFFFFFull;
}

QString valueText(Kind kind, quint64 value)
{
    const int width = kind == Kind::Sn ? 16 : 8;
    // The width pads but never cuts: a value above maxValue(kind) would come out longer and be
    // unreadable later, which is why create checks the range first. 0x1F gives "0000001F" for a
    // rolling code.
    return QStringLiteral("%1").arg(value, width, 16, QLatin1Char('0')).toUpper();
}

bool parseValue(Kind kind, const QString &t, quint64 *value)
{
    QString digits = t;
    digits.remove(QLatin1Char(' '));
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]+$"));
    // The limit on digits also keeps toULongLong from overflowing, as 16 hex digits fill 64 bits
    // exactly. Empty text fails the pattern, and refused text leaves value untouched. "12 34" is
    // read as 0x1234.
    if (digits.size() > (kind == Kind::Sn ? 16 : 8) || !hex.match(digits).hasMatch())
        return false;
    bool ok = false;
    *value = digits.toULongLong(&ok, 16);
    return ok;
}

bool isSeriesName(const QString &t)
{
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_-]{0,31}$"));
    // The pattern alone would let "ABCD" through, which is also a hex value. Requiring a '-' or
    // '_' keeps names and values apart, since parseValue takes neither.
    return name.match(t).hasMatch() && (t.contains(QLatin1Char('-')) || t.contains(QLatin1Char('_')));
}

bool seriesInRollingFields(const QString &initial, QString *name)
{
    const QString candidate = initial.trimmed();
    if (!isSeriesName(candidate))
        return false;
    // A null name is allowed, for a caller that just wants the yes or no.
    if (name)
        *name = candidate;
    return true;
}

QString rollingFieldTip()
{
    return translate("TraceSeries",
                     "十六进制初值；或填码系列名（含“-”或“_”），初值和步长取自码系列");
}

QString snFieldTip()
{
    return translate("TraceSeries",
                     "16位十六进制SN码；或填SN码系列名（含“-”或“_”），SN码取自码系列");
}

quint64 Series::remaining() const
{
    if (exhausted || next > last)
        return 0;
    // The division needs a step above 0, which create enforces. With next 0x10, last 0x1F and step
    // 4 it gives 15 / 4 = 3 further codes, so 4 in all: 10, 14, 18 and 1C.
    const quint64 after = (last - next) / step;
    // A series over the full 64 bits with step 1 has one code more than quint64 can count; adding
    // 1 would wrap to 0 and make it look used up.
    return after == std::numeric_limits<quint64>::max() ? after : after + 1;
}

QString Lease::codeText() const
{
    const QString firstText = valueText(kind, first);
    return count == 1 ? firstText : firstText + QLatin1Char('-') + valueText(kind, last);
}

QString needsBurnLimitText()
{
    return translate("TraceSeries", "使用码系列离线下载时需要设置烧录次数！");
}

QString unusedPurpose(const QString &purpose)
{
    return purpose + QStringLiteral("/unused");
}

bool create(const Series &s, QString &error)
{
    if (!isSeriesName(s.name)) {
        error = translate(
            "TraceSeries",
            "系列名由字母、数字、“-”和“_”组成（最多32个），须含“-”或“_”，且不能以它们开头！");
        return false;
    }
    if (s.step == 0) {
        error = translate("TraceSeries", "步长需要大于0！");
        return false;
    }
    if (s.first > s.last) {
        error = translate("TraceSeries", "初值不能大于终值！");
        return false;
    }
    // first needs no test of its own, because it is already known not to exceed last.
    if (s.last > maxValue(s.kind) || s.step > maxValue(s.kind)) {
        error = s.kind == Kind::Sn ? translate("TraceSeries", "值超过8个字节！")
                                   : translate("TraceSeries", "值超过4个字节！");
        return false;
    }
    TraceStore::Connection c(TraceLog::seriesLocation(), BusyMs, false);
    if (!open(c, error))
        return false;
    // The name check and the insert share one transaction, so no other station can take the name
    // between them.
    if (!TraceStore::begin(c)) {
        error = storeFailure(c.failure);
        return false;
    }
    QSqlQuery taken(c.db());
    taken.prepare(QStringLiteral("SELECT count(*) FROM series WHERE name = ?"));
    taken.addBindValue(s.name);
    if (!taken.exec() || !taken.next()) {
        failed(c, taken, error);
        TraceStore::rollback(c);
        return false;
    }
    if (taken.value(0).toInt() > 0) {
        TraceStore::rollback(c);
        error = translate("TraceSeries", "码系列 %1 已存在！").arg(s.name);
        return false;
    }
    QSqlQuery insert(c.db());
    insert.prepare(QStringLiteral("INSERT INTO series (name, kind, first_value, step, last_value, "
                                  "next_value, created_utc) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    insert.addBindValue(s.name);
    insert.addBindValue(kindName(s.kind));
    insert.addBindValue(valueText(s.kind, s.first));
    insert.addBindValue(valueText(s.kind, s.step));
    insert.addBindValue(valueText(s.kind, s.last));
    // next_value starts at the first code, so the first lease begins there.
    insert.addBindValue(valueText(s.kind, s.first));
    insert.addBindValue(TraceStore::timeText(QDateTime::currentDateTimeUtc()));
    if (!insert.exec()) {
        failed(c, insert, error);
        TraceStore::rollback(c);
        return false;
    }
    // commit rolls back by itself when it fails, so only the text is left to set.
    if (TraceStore::commit(c))
        return true;
    error = storeFailure(c.failure);
    return false;
}

bool list(QVector<Series> &series, QString &error)
{
    series.clear();
    TraceStore::Connection c(TraceLog::seriesLocation(), BusyMs, false);
    if (!open(c, error))
        return false;
    QSqlQuery q(c.db());
    if (!q.exec(QLatin1String(SeriesColumns) + QStringLiteral(" ORDER BY name")))
        return failed(c, q, error);
    while (q.next()) {
        Series s;
        // One unreadable row fails the whole list; the series read before it stay in the result.
        if (!seriesFrom(q, s)) {
            error = badRowText(s.name);
            return false;
        }
        series << s;
    }
    return true;
}

bool show(const QString &name, Series &s, QVector<Lease> &leases, QString &error)
{
    leases.clear();
    TraceStore::Connection c(TraceLog::seriesLocation(), BusyMs, false);
    if (!open(c, error))
        return false;
    QSqlQuery q(c.db());
    q.prepare(QLatin1String(SeriesColumns) + QStringLiteral(" WHERE name = ?"));
    q.addBindValue(name);
    if (!q.exec())
        return failed(c, q, error);
    if (!q.next()) {
        error = unknownText(name);
        return false;
    }
    if (!seriesFrom(q, s)) {
        error = badRowText(name);
        return false;
    }
    // Lease rows hold neither kind nor step. Both come from the series read above, and the kind
    // also sets the width their values must have.
    QSqlQuery l(c.db());
    l.prepare(
        QStringLiteral("SELECT uid, time_utc, station, programmer_serial, first_value, "
                       "last_value, count, purpose FROM leases WHERE series = ? ORDER BY id"));
    l.addBindValue(name);
    if (!l.exec())
        return failed(c, l, error);
    while (l.next()) {
        Lease lease;
        lease.series = name;
        lease.kind = s.kind;
        lease.step = s.step;
        lease.uid = l.value(0).toString();
        lease.timeUtc = QDateTime::fromString(l.value(1).toString(), Qt::ISODateWithMs).toUTC();
        lease.station = l.value(2).toString();
        lease.programmerSerial = l.value(3).toString();
        lease.count = l.value(6).toULongLong();
        lease.purpose = l.value(7).toString();
        if (!storedValue(s.kind, l.value(4), &lease.first) ||
            !storedValue(s.kind, l.value(5), &lease.last)) {
            error = badRowText(name);
            return false;
        }
        leases << lease;
    }
    return true;
}

bool lease(const QString &name, Kind kind, quint64 count, const QString &station,
           const QString &programmerSerial, const QString &purpose, Lease &out, QString &error)
{
    // Zero has to be refused here: count - 1 further down would wrap around.
    if (count == 0) {
        error = translate("TraceSeries", "租用的码数需要大于0！");
        return false;
    }
    TraceStore::Connection c(TraceLog::seriesLocation(), BusyMs, false);
    if (!open(c, error))
        return false;
    if (!TraceStore::begin(c)) {
        error = storeFailure(c.failure);
        return false;
    }
    // The row stays locked until the commit: no other station reads the
    // same next value.
    const auto refuse = [&c, &error](const QString &why) {
        // Every refusal after begin goes through here, so the transaction never stays open and the
        // series row keeps its next_value.
        TraceStore::rollback(c);
        error = why;
        return false;
    };
    QSqlQuery q(c.db());
    // A SQLite file needs no row lock and has no FOR UPDATE: begin's BEGIN IMMEDIATE already holds
    // the write lock.
    q.prepare(QLatin1String(SeriesColumns) + QStringLiteral(" WHERE name = ?") +
              (c.server() ? QStringLiteral(" FOR UPDATE") : QString()));
    q.addBindValue(name);
    if (!q.exec()) {
        failed(c, q, error);
        return refuse(error);
    }
    if (!q.next())
        return refuse(unknownText(name));
    Series s;
    if (!seriesFrom(q, s))
        return refuse(badRowText(name));
    // Ends the read, so no SELECT is still open on the connection when the UPDATE and the COMMIT
    // run.
    q.finish();
    if (s.kind != kind)
        return refuse(kind == Kind::Sn
                          ? translate("TraceSeries", "码系列 %1 不是SN码系列！").arg(name)
                          : translate("TraceSeries", "码系列 %1 不是滚码系列！").arg(name));
    const quint64 left = s.remaining();
    if (left == 0)
        return refuse(translate("TraceSeries", "码系列 %1 已用完！").arg(name));
    // A lease is given whole or not at all. This test is also what keeps the arithmetic below
    // within last.
    if (count > left)
        return refuse(translate("TraceSeries", "码系列 %1 只剩 %2 个码，不够 %3 个！")
                          .arg(name)
                          .arg(left)
                          .arg(count));
    // count - 1 steps stay within last, so nothing here overflows.
    const quint64 leaseLast = s.next + (count - 1) * s.step;
    // Tested by subtraction because leaseLast + step could wrap near the top of the range. With
    // next 0x10, last 0x1F and step 4, a lease of 4 ends at 0x1C; 3 is left, less than a step, so
    // the series is used up. A lease of 2 ends at 0x14 and next becomes 0x18.
    const bool exhausted = s.last - leaseLast < s.step;
    const QString next = exhausted ? QString() : valueText(kind, leaseLast + s.step);

    QSqlQuery advance(c.db());
    advance.prepare(QStringLiteral("UPDATE series SET next_value = ? WHERE name = ?"));
    // next_value is NOT NULL and a null QString binds as NULL, so an empty text is bound instead,
    // which seriesFrom reads as used up.
    advance.addBindValue(next.isNull() ? QStringLiteral("") : next);
    advance.addBindValue(name);
    if (!advance.exec()) {
        failed(c, advance, error);
        return refuse(error);
    }
    // out is filled before the insert and the commit, so it counts as a lease only when this
    // returns true.
    out = Lease();
    out.uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    out.series = name;
    out.kind = kind;
    out.timeUtc = QDateTime::currentDateTimeUtc();
    out.station = station;
    out.programmerSerial = programmerSerial;
    out.first = s.next;
    out.step = s.step;
    out.last = leaseLast;
    out.count = count;
    out.purpose = purpose;
    QSqlQuery insert(c.db());
    insert.prepare(QStringLiteral("INSERT INTO leases (uid, series, time_utc, station, "
                                  "programmer_serial, first_value, last_value, count, purpose) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // The order follows the column list above. Null texts become empty ones because those columns
    // are NOT NULL.
    for (const QVariant &v :
         {QVariant(out.uid), QVariant(name), QVariant(TraceStore::timeText(out.timeUtc)),
          QVariant(station.isNull() ? QStringLiteral("") : station),
          QVariant(programmerSerial.isNull() ? QStringLiteral("") : programmerSerial),
          QVariant(valueText(kind, out.first)), QVariant(valueText(kind, out.last)),
          QVariant(qint64(count)), QVariant(purpose.isNull() ? QStringLiteral("") : purpose)})
        insert.addBindValue(v);
    // A failure here also undoes the UPDATE, so no codes are skipped without a lease row to
    // account for them.
    if (!insert.exec()) {
        failed(c, insert, error);
        return refuse(error);
    }
    if (TraceStore::commit(c))
        return true;
    error = storeFailure(c.failure);
    return false;
}

// The codes do not return to the series: next_value stays where it is, and only the lease row
// tells that they went unused.
bool markUnused(const Lease &l, QString &error)
{
    TraceStore::Connection c(TraceLog::seriesLocation(), BusyMs, false);
    if (!open(c, error))
        return false;
    QSqlQuery q(c.db());
    q.prepare(QStringLiteral("UPDATE leases SET purpose = ? WHERE uid = ?"));
    // The new text is built from the caller's copy, not from the stored row, so repeating the call
    // with the same Lease does not add the suffix twice.
    q.addBindValue(unusedPurpose(l.purpose));
    q.addBindValue(l.uid);
    if (!q.exec())
        return failed(c, q, error);
    return true;
}

} // namespace TraceSeries
