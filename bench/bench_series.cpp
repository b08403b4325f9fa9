// Code leases per second: one-code leases (as an online download takes
// them), each in its own transaction with its own connection, from one
// series in the store KELVO_TRACE_DB names (default: a SQLite file in a
// temporary folder). Run by 1 and by 4 stations (processes of this
// program) at once; the median of 3 runs each.
//
// bench_series [LEASES]: LEASES in all per run (default 2000).
#include "station/traceseries.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// A station: count one-code leases; exit 1 on the first refusal.
int station(const QString &name, int count)
{
    for (int i = 0; i < count; ++i) {
        TraceSeries::Lease lease;
        QString error;
        if (!TraceSeries::lease(name, TraceSeries::Kind::Rolling, 1, QStringLiteral("bench"),
                                QStringLiteral("P1"), QStringLiteral("program"), lease, error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    return 0;
}

// Seconds for stations processes to take leases codes together.
double run(const QString &name, int stations, int leases)
{
    std::vector<std::unique_ptr<QProcess>> running;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < stations; ++i) {
        running.push_back(std::make_unique<QProcess>());
        running.back()->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        running.back()->start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--station"), name, QString::number(leases / stations)});
    }
    for (auto &p : running)
        if (!p->waitForFinished(600000) || p->exitCode() != 0)
            return -1;
    return clock.elapsed() / 1000.0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--station"))
        return station(args.value(2), args.value(3).toInt());
    const int leases = args.size() > 1 ? args.at(1).toInt() : 2000;
    QTemporaryDir dir;
    if (qEnvironmentVariableIsEmpty("KELVO_TRACE_DB"))
        qputenv("KELVO_TRACE_DB", dir.filePath(QStringLiteral("trace.sqlite")).toLocal8Bit());
    std::printf("store: %s\n", qgetenv("KELVO_TRACE_DB").constData());
    for (const int stations : {1, 4}) {
        std::vector<double> rates;
        for (int n = 0; n < 3; ++n) {
            TraceSeries::Series s;
            s.name = QStringLiteral("BENCH-%1-%2-%3")
                         .arg(QCoreApplication::applicationPid())
                         .arg(stations)
                         .arg(n);
            s.first = 0;
            s.step = 1;
            s.last = 0xFFFFFFFF;
            QString error;
            if (!TraceSeries::create(s, error)) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return 1;
            }
            const double seconds = run(s.name, stations, leases);
            if (seconds < 0)
                return 1;
            rates.push_back(leases / seconds);
        }
        std::sort(rates.begin(), rates.end());
        std::printf("%d station(s), %d one-code leases: %.0f leases/s (%.0f-%.0f)\n", stations,
                    leases, rates[1], rates[0], rates[2]);
    }
    return 0;
}
