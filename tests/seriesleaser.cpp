// One "station" for the code-series test: leases CODES codes from the
// series NAME in leases of 1 to 9, as a line of programmers would, and
// gives every fifth lease back as unused. The store is the one
// TraceLog::seriesLocation() names (KELVO_TRACE_DB for the test).
// Prints one line per lease: "first count used|unused".
#include "station/traceseries.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: seriesleaser NAME CODES STATION\n");
        return 2;
    }
    const QString name = args.at(1);
    quint64 left = args.at(2).toULongLong();
    const QString station = args.at(3);
    QTextStream out(stdout);
    for (int n = 0; left > 0; ++n) {
        const quint64 count = qMin<quint64>(left, quint64(n % 9 + 1));
        TraceSeries::Lease lease;
        QString error;
        if (!TraceSeries::lease(name, TraceSeries::Kind::Rolling, count, station,
                                QStringLiteral("P%1").arg(n % 4), QStringLiteral("store"), lease,
                                error)) {
            QTextStream(stderr) << error << '\n';
            return 1;
        }
        const bool unused = n % 5 == 4;
        if (unused && !TraceSeries::markUnused(lease, error)) {
            QTextStream(stderr) << error << '\n';
            return 1;
        }
        out << lease.first << ' ' << lease.count << (unused ? " unused" : " used") << '\n';
        left -= count;
    }
    return 0;
}
