// The debug page's receive view under a target that prints continuously:
// blocks reach the Vireo window's display slot from another thread through
// a queued connection, as from the debug reader, at 20 KB/s and flat out,
// with the offscreen platform. Prints, per display mode, the bytes per second
// the view took in, the GUI event loop's latency (how late a 10 ms timer
// fires: median, 99th percentile, worst) and the process CPU; then the memory
// of a view filled to its line bound by output that never ends a line, and
// the time a save of everything received (from the spool on disk) takes.
// Usage: bench_debugview [seconds per run, default 5] [paced|flat: that feed only]
#include "cpuclock.h"
#include "emulators/emulatedvireo.h"
#include "workbench/vireo/debugpage.h"
#include "workbench/vireo/debugview.h"
#include "workbench/vireo/vireo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int BlockBytes = 60; // about what one frame of debug output carries
constexpr int InFlight = 256;  // blocks sent and not yet taken in, flat out

// Stands in for the debug reader's thread.
class Producer : public QThread
{
    Q_OBJECT
public:
    double bytesPerSecond = 0; // 0: flat out
    int seconds = 5;
    bool hex = false;
    std::atomic<long long> sent{0};
    std::atomic<long long> taken{0};

signals:
    void block(QByteArray data, unsigned int count);

protected:
    void run() override
    {
        QElapsedTimer clock;
        clock.start();
        long long bytes = 0;
        unsigned line = 0;
        QByteArray text;
        while (clock.elapsed() < seconds * 1000LL) {
            if (bytesPerSecond > 0) {
                const qint64 due = qint64(double(bytes) * 1000.0 / bytesPerSecond);
                if (due > clock.elapsed()) {
                    msleep(unsigned(due - clock.elapsed()));
                    continue;
                }
            } else if (sent - taken >= InFlight) {
                yieldCurrentThread();
                continue;
            }
            // Printable lines ("tick N"), or binary bytes.
            while (text.size() < BlockBytes) {
                if (hex)
                    text += char(line++ & 0xFF);
                else
                    text += "tick " + QByteArray::number(line++) + "\r\n";
            }
            const QByteArray data = text.left(BlockBytes);
            text.remove(0, BlockBytes);
            emit block(data, unsigned(data.size()));
            ++sent;
            bytes += data.size();
        }
    }
};

struct Figures
{
    double bytesPerSecond;
    double medianMs, p99Ms, worstMs;
    double cpuShare;
};

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

Figures runOnce(QApplication &app, Vireo &window, bool hex, bool log, bool lineBreak,
                double bytesPerSecond, int seconds)
{
    window.findChild<QRadioButton *>(hex ? "rButtonHex" : "rButtonAscii")->setChecked(true);
    window.findChild<QCheckBox *>("cBoxBylog")->setChecked(log);
    window.findChild<QCheckBox *>("cBoxByBreak")->setChecked(lineBreak);
    window.findChild<QAbstractButton *>("pbtClearData")->click();

    Producer producer;
    producer.hex = hex;
    producer.seconds = seconds;
    producer.bytesPerSecond = bytesPerSecond;
    long long bytesTaken = 0;
    QObject::connect(&producer, &Producer::block, window.debugPage(),
                     &DebugPage::printfDebugAssistant, Qt::QueuedConnection);
    QObject::connect(
        &producer, &Producer::block, &app,
        [&](const QByteArray &data, unsigned) {
            bytesTaken += data.size();
            ++producer.taken;
        },
        Qt::QueuedConnection);

    std::vector<double> lateness;
    QElapsedTimer tickClock;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        lateness.push_back(std::max(0.0, double(tickClock.nsecsElapsed()) / 1e6 - 10.0));
        tickClock.restart();
    });

    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    tickClock.start();
    tick.start();
    producer.start();
    // Until the producer has ended and the window has taken in every block,
    // then one flush more.
    QTimer done;
    QObject::connect(&done, &QTimer::timeout, [&] {
        if (producer.isFinished() && producer.taken == producer.sent) {
            done.stop();
            QTimer::singleShot(2 * DebugView::FlushMs, &app, &QApplication::quit);
        }
    });
    done.start(20);
    app.exec();
    tick.stop();
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    return {double(bytesTaken) / elapsed, percentile(lateness, 0.5), percentile(lateness, 0.99),
            percentile(lateness, 1.0), (cpuSeconds() - cpuBefore) / elapsed};
}

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const QByteArray only = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    emu::EmulatedVireo::instance().reset();
    Vireo window;
    window.show();
    window.findChild<QAbstractButton *>("pbtDebugAssistant")->click();

    struct Mode
    {
        const char *name;
        bool hex, log, lineBreak;
    };
    const Mode modes[] = {
        {"ASCII plain", false, false, false},
        {"ASCII log", false, true, false},
        {"HEX plain, line breaks", true, false, true},
        {"HEX log", true, true, false},
    };
    std::printf("debug view, %d-byte blocks, %d s per run, offscreen\n", BlockBytes, seconds);
    std::printf("%-24s %-9s %12s %24s %8s\n", "mode", "feed", "taken in",
                "loop latency med/p99/max", "CPU");
    for (const Mode &mode : modes) {
        for (const double rate : {20000.0, 0.0}) {
            if ((only == "paced" && rate == 0) || (only == "flat" && rate > 0))
                continue;
            const Figures f =
                runOnce(app, window, mode.hex, mode.log, mode.lineBreak, rate, seconds);
            std::printf("%-24s %-9s %8.1f KB/s %7.2f/%6.2f/%6.2f ms %7.1f %%\n", mode.name,
                        rate > 0 ? "20 KB/s" : "flat out", f.bytesPerSecond / 1000.0, f.medianMs,
                        f.p99Ms, f.worstMs, f.cpuShare * 100.0);
        }
    }

    if (!only.isEmpty())
        return 0;
    // A night of HEX output without line breaks: the view holds its newest
    // MaxLines lines of at most MaxColumns characters and no more.
    auto *view = window.findChild<QPlainTextEdit *>("plainTextEditLog");
    auto *debugView = window.findChild<DebugView *>();
    window.findChild<QRadioButton *>("rButtonHex")->setChecked(true);
    window.findChild<QCheckBox *>("cBoxBylog")->setChecked(false);
    window.findChild<QCheckBox *>("cBoxByBreak")->setChecked(false);
    window.findChild<QAbstractButton *>("pbtClearData")->click();
    const long before = residentKiB();
    const QByteArray chunk(4096, char(0x5A));
    const long long needed =
        (long long)DebugView::MaxLines * (DebugText::LineBound::MaxColumns / 3 + 1) * 6 / 5;
    QElapsedTimer fill;
    fill.start();
    for (long long fed = 0; fed < needed; fed += chunk.size()) {
        window.debugPage()->printfDebugAssistant(chunk, unsigned(chunk.size()));
        if ((fed / chunk.size()) % 64 == 0)
            app.processEvents();
    }
    QTimer::singleShot(2 * DebugView::FlushMs, &app, &QApplication::quit);
    app.exec();
    std::printf("HEX without line breaks, %lld bytes fed in %.1f s: %d lines in the view "
                "(bound %d, %lld dropped), resident memory %+.0f MiB (%.0f MiB in all)\n",
                needed, double(fill.elapsed()) / 1000.0, view->blockCount(), DebugView::MaxLines,
                debugView->droppedLines(), double(residentKiB() - before) / 1024.0,
                double(residentKiB()) / 1024.0);

    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("debug.txt"));
    QElapsedTimer save;
    save.start();
    const QString error = debugView->saveTo(saved);
    std::printf("save of everything received: %.0f MiB in %.2f s%s%s\n",
                double(QFileInfo(saved).size()) / (1 << 20), double(save.elapsed()) / 1000.0,
                error.isEmpty() ? "" : ", failed: ", qPrintable(error));
    return 0;
}

#include "bench_debugview.moc"
