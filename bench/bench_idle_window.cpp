// CPU use of the tool with the Vireo window open and no command running,
// against the emulated programmer. Prints one line.
#include "cpuclock.h"
#include "emulators/emulatedvireo.h"
#include "vireo/workbench/vireo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    emu::EmulatedVireo::instance().reset();
    Vireo window;
    window.show();

    const int seconds = 5;
    double cpuBefore = 0;
    QElapsedTimer clock;
    // Let start-up settle before measuring.
    QTimer::singleShot(1000, [&] {
        cpuBefore = cpuSeconds();
        clock.start();
        QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    });
    app.exec();
    const double share = (cpuSeconds() - cpuBefore) / (double(clock.nsecsElapsed()) / 1e9);
    std::printf(
        "idle Vireo window, whole process CPU: %.3f %% of one core over %d s (target < 1 %%)\n",
        share * 100.0, seconds);
    return 0;
}
