// CPU use of the tool with a workbench open and no command running: the
// Vireo window against the emulated programmer, or the Zelko window with the
// emulated Zelko's port open. Prints one line.
// Usage: bench_idle_window [vireo|zelko]
#include "cpuclock.h"
#include "emulators/emulatedvireo.h"
#include "emulators/emulatedzelko.h"
#include "update/updatesettings.h"
#include "workbench/vireo/vireo.h"
#include "workbench/zelko/zelko.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QSettings>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const bool zelko = argc > 1 && std::strcmp(argv[1], "zelko") == 0;

    std::unique_ptr<QWidget> window;
    emu::EmulatedZelko emulatedZelko;
    if (zelko) {
        if (!emulatedZelko.start()) {
            std::fprintf(stderr, "emulated Zelko not started\n");
            return 1;
        }
        QSettings(UpdateSettings::appFilePath(), QSettings::IniFormat)
            .setValue(QStringLiteral("/ports/extra"), emulatedZelko.portPath());
        window = std::make_unique<Zelko>();
        window->show();
        auto *ports = window->findChild<QComboBox *>(QStringLiteral("comboPort"));
        auto *open = window->findChild<QAbstractButton *>(QStringLiteral("openOrClosePbt"));
        if (!ports || !open)
            return 1;
        ports->setCurrentIndex(ports->findText(emulatedZelko.portPath()));
        open->click();
    } else {
        emu::EmulatedVireo::instance().reset();
        window = std::make_unique<Vireo>();
        window->show();
    }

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
        "idle %s window, whole process CPU: %.3f %% of one core over %d s (target < 1 %%)\n",
        zelko ? "Zelko" : "Vireo", share * 100.0, seconds);
    return 0;
}
