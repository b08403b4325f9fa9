// Code series: ranges of rolling codes or serial numbers that the line
// hands out so that no two chips get the same one. A series lives where
// TraceLog::seriesLocation() says (the line's server, else the local file);
// every lease is taken in one transaction and kept as a row, so where each
// code went can be read back.
//
// Values are upper-case hex of fixed width: 8 digits for a rolling code,
// 16 for a serial number.
#pragma once

#include <QDateTime>
#include <QString>
#include <QVector>

namespace TraceSeries {

enum class Kind { Rolling, Sn };

// "rolling" or "sn", and back; false for another text.
QString kindName(Kind kind);
bool kindNamed(const QString &text, Kind *kind);
// The largest value of a kind: 4 or 8 bytes.
quint64 maxValue(Kind kind);
// Upper-case, zero-padded to the kind's width.
QString valueText(Kind kind, quint64 value);
// Hex digits (spaces ignored) within the kind's width; false otherwise.
bool parseValue(Kind kind, const QString &text, quint64 *value);

// A series name: 1 to 32 letters, digits, '-' and '_', at least one of
// them '-' or '_' and not first: a value typed into a rolling-code or SN
// field never holds one, so a field can take either.
bool isSeriesName(const QString &text);
// The rolling-code fields name a series when the initial value is a series
// name (name gets it; the step is the series'). Anything else is a typed
// value, checked as ever.
bool seriesInRollingFields(const QString &initial, QString *name);

// The windows' tool tips saying so.
QString rollingFieldTip();
QString snFieldTip();

struct Series
{
    QString name;
    Kind kind = Kind::Rolling;
    quint64 first = 0;
    quint64 step = 1;
    quint64 last = 0;
    bool exhausted = false;
    quint64 next = 0; // the next code to lease, when not exhausted
    QDateTime createdUtc;
    // Codes not yet leased (saturating at the largest quint64).
    quint64 remaining() const;
};

struct Lease
{
    QString uid;
    QString series;
    Kind kind = Kind::Rolling;
    QDateTime timeUtc;
    QString station;
    QString programmerSerial;
    quint64 first = 0;
    quint64 step = 1; // the series' step: the lease's codes are first, first+step, ..., last
    quint64 last = 0;
    quint64 count = 0;
    QString purpose; // "store", "program", "blx"; with "/unused" when the operation failed
    // "FIRST-LAST", or the one code of a lease of one.
    QString codeText() const;
};

// A store leases as many codes as its burn-count limit allows: without one
// it is refused with this text.
QString needsBurnLimitText();

// The series purpose of a lease returned unused.
QString unusedPurpose(const QString &purpose);

// False with error, a text for the operator, when the values are bad, the
// name is taken or the store cannot be written.
bool create(const Series &series, QString &error);
bool list(QVector<Series> &series, QString &error);
// The series of that name and its leases, oldest first.
bool show(const QString &name, Series &series, QVector<Lease> &leases, QString &error);
// count consecutive codes of the series, in one transaction: the series
// must exist, be of kind and have count codes left. False with error
// (nothing leased) otherwise.
bool lease(const QString &name, Kind kind, quint64 count, const QString &station,
           const QString &programmerSerial, const QString &purpose, Lease &lease, QString &error);
// The operation the lease was taken for failed or was refused: its codes
// went to no chip. The lease's purpose gets "/unused".
bool markUnused(const Lease &lease, QString &error);

} // namespace TraceSeries
