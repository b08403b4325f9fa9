#include "mainwindow.h"
#include "terminationsignals.h"

#include <QApplication>
#include <QIcon>

#ifdef KELVO_DEMO
#include "emulators/emulatedzelko.h"
#include "update/updatesettings.h"

#include <QSettings>
#include <cstdio>
#endif

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setWindowIcon(QIcon(QStringLiteral(":/app_icon.svg")));
    // Made before the windows, so it outlives them: a second signal while
    // they are torn down is still only a byte on the socket.
    TerminationSignals terminationSignals;

#ifdef KELVO_DEMO
    // The emulated Zelko's port is a pseudo-terminal the system does not
    // list; the Zelko window takes it from the extra ports.
    emu::EmulatedZelko zelko;
    if (zelko.start()) {
        QSettings settings(UpdateSettings::appFilePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("/ports/extra"), zelko.portPath());
    } else {
        std::fprintf(stderr, "emulated Zelko not started: %s\n", qPrintable(zelko.errorString()));
    }
#endif

    // The chooser decides in its constructor whether it or a workbench shows.
    MainWindow chooser;
    return app.exec();
}
