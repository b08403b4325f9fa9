// The record store left out, for bench_gang_norecords: every record is
// "written" at once, and handed back through the event loop as the real
// writer does. Defines what the sessions call, so the linker pulls nothing
// of the real store; a session calling more shows as a duplicate symbol.
#include "station/tracelog.h"

#include <QMetaObject>
#include <QObject>

TraceWrite TraceLog::write(const TraceRecord &)
{
    TraceWrite written;
    written.where = TraceWrite::Where::Database;
    return written;
}

bool TraceLog::append(const TraceRecord &, QString *)
{
    return true;
}

void TraceLog::submit(const TraceRecord &record, QObject *context,
                      std::function<void(const TraceWrite &)> then)
{
    const TraceWrite written = write(record);
    if (context && then)
        QMetaObject::invokeMethod(
            context, [then, written] { then(written); }, Qt::QueuedConnection);
}

// A session taking codes from a series reaches the store through these.
QString TraceLog::stationName()
{
    return QStringLiteral("bench");
}

QString TraceLog::seriesLocation()
{
    return QString();
}

QString TraceLog::outcomeOf(const TraceRecord &record)
{
    return record.ok ? QStringLiteral("done") : QStringLiteral("failed");
}

bool TraceLog::isServer(const QString &)
{
    return false;
}

QString TraceLog::urlRefusal(const QString &)
{
    return QString();
}
