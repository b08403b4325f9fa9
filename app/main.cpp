#include "mainwindow.h"
#include "platform/language.h"
#include "terminationsignals.h"
#include "update/appversion.h"

#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstring>

#ifdef KELVO_DEMO
#include "emulators/emulatedtarget.h"
#include "emulators/emulatedzelko.h"
#include "emulators/updateserver.h"
#include "station/tracelog.h"
#include "update/updatesettings.h"

#include <QFile>
#include <QSettings>
#include <cstdio>
#endif

int main(int argc, char *argv[])
{
    // Answered before QApplication, which needs a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("kelvo-programmer %s\n", qPrintable(AppVersion::text()));
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("Usage: kelvo-programmer [--version | --help] [Qt options]\n\n"
                        "Opens the programmer window (a display is needed). The Vireo or the\n"
                        "Zelko is chosen in the window; kelvo-tool does the same work from\n"
                        "the command line.\n");
            return 0;
        }
    }

    QApplication app(argc, argv);
    app.setWindowIcon(QIcon(QStringLiteral(":/app_icon.svg")));
    // Made before the windows, so it outlives them: a second signal while
    // they are torn down is still only a byte on the socket.
    TerminationSignals terminationSignals;

#ifdef KELVO_DEMO
    // Emulated chips are not production: their records go to a file of their own.
    TraceLog::useDemoDatabase();
    // The debug page shows the emulated target's output once "开启" is pressed.
    emu::EmulatedTarget::setOutputEnabled(true);
    // The emulated Zelko's port is a pseudo-terminal the system does not
    // list; the Zelko window takes it from the extra ports.
    emu::EmulatedZelko zelko;
    if (zelko.start()) {
        QSettings settings(UpdateSettings::appFilePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("/ports/extra"), zelko.portPath());
    } else {
        std::fprintf(stderr, "emulated Zelko not started: %s\n", qPrintable(zelko.errorString()));
    }
    // The update server: the demo's files on 127.0.0.1:8081, signed with the
    // demo key, which only the demo program trusts, for its own run only. A
    // server already on the port (kelvo-update-server, for example with
    // --corrupt) is used instead.
    emu::UpdateServer updateServer(QStringLiteral(KELVO_DEMO_UPDATE_ROOT "/root"));
    if (!updateServer.listen(UpdateSettings::ServerPort))
        std::fprintf(stderr, "update server: port %d is taken; the server there is used\n",
                     UpdateSettings::ServerPort);
    QFile demoKey(QStringLiteral(KELVO_DEMO_UPDATE_ROOT "/keys/DEMO-ONLY-public-key.txt"));
    if (!demoKey.open(QIODevice::ReadOnly))
        std::fprintf(stderr, "update: %s cannot be read; the demo's downloads will be refused\n",
                     qPrintable(demoKey.fileName()));
    UpdateSettings::setTrustForThisRun(QString::fromLatin1(demoKey.read(64).trimmed()),
                                       QStringLiteral("127.0.0.1"));
    {
        // Older demo builds kept the two in updata.inf, where they are now ignored.
        QSettings settings(UpdateSettings::appFilePath(), QSettings::IniFormat);
        settings.remove(QLatin1String(UpdateSettings::ServerHostKey));
        settings.remove(QLatin1String(UpdateSettings::PublicKeyKey));
    }
#endif

    // Before the first window, so that it is built in the operator's language.
    Language::apply(Language::chosen());

    // The chooser decides in its constructor whether it or a workbench shows.
    MainWindow chooser;
    return app.exec();
}
