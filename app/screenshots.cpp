// kelvo-screenshots [--language en] OUTDIR: the README's pictures of the demo
// program. Wired to the emulated programmers like kelvo-programmer-demo, it
// opens the chooser, the Vireo window's burn, IAP, debug and touch pages and
// the Zelko window the way an operator does (by their buttons) and grabs each
// window into OUTDIR/<name>.png, or in English into OUTDIR/<name>-en.png.
// The Vireo programs a chip from the sample firmware first and the Zelko is
// asked to program with no firmware loaded, so that their result strips show
// a good chip and a refused one; the records view then shows those records.
// Run by scripts/screenshots.sh; needs no display with QT_QPA_PLATFORM=offscreen.
#include "mainwindow.h"
#include "workbench/vireo/vireo.h"
#include "workbench/zelko/zelko.h"

#include "emulators/emulatedtarget.h"
#include "emulators/emulatedzelko.h"
#include "platform/language.h"
#include "production/models.h"
#include "records/recordsview.h"
#include "update/updatesettings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QIcon>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>
#include <cstdio>
#include <cstring>

namespace {

// Lets the windows and the emulators work for a while.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool click(QWidget *window, const char *name)
{
    auto *button = window->findChild<QAbstractButton *>(QLatin1String(name));
    if (!button) {
        std::fprintf(stderr, "no button %s\n", name);
        return false;
    }
    button->click();
    return true;
}

bool shoot(QWidget *window, const QString &file)
{
    settle(300);
    if (!window->grab().save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setWindowIcon(QIcon(QStringLiteral(":/app_icon.svg")));
    const bool english =
        argc == 4 && std::strcmp(argv[1], "--language") == 0 && std::strcmp(argv[2], "en") == 0;
    if (argc != 2 && !english) {
        std::fprintf(stderr, "usage: kelvo-screenshots [--language en] OUTDIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[argc - 1]));
    if (!QDir().mkpath(out.path()))
        return 1;
    // Chinese unless asked: the operator's setting does not decide here.
    if (!Language::apply(QLatin1String(english ? "en" : "zh"))) {
        std::fprintf(stderr, "the English catalogue cannot be loaded\n");
        return 1;
    }
    const auto picture = [&out, english](const char *name) {
        return out.filePath(QLatin1String(name) + QLatin1String(english ? "-en.png" : ".png"));
    };

    emu::EmulatedTarget::setOutputEnabled(true);
    emu::EmulatedZelko zelko;
    {
        QSettings settings(UpdateSettings::appFilePath(), QSettings::IniFormat);
        // Not the set-up an earlier run left: every picture starts afresh.
        settings.remove(QStringLiteral("station"));
        if (zelko.start())
            settings.setValue(QStringLiteral("/ports/extra"), zelko.portPath());
    }

    // A notice or question that opens, even inside a button's slot, is
    // reported and closed (Escape), so nothing waits for a click.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            std::fprintf(stderr, "closed a notice: %s\n", qPrintable(box->text()));
            box->reject();
        }
    });
    closer.start(20);

    bool ok = true;
    MainWindow chooser;
    ok &= shoot(&chooser, picture("chooser"));

    // The Vireo: chosen in the chooser, connected to the emulated programmer.
    ok &= click(&chooser, "rbt_vireo") && click(&chooser, "pbt_saveState");
    settle(1000);
    Vireo *vireo = chooser.vireoWindow();
    if (!vireo)
        return 1;
    // A chip programmed from the sample firmware, so that the result strip
    // shows a good chip and the burn page the image's checksum.
    const QString firmware = QDir::current().filePath(QStringLiteral("sample_firmware.hex"));
    QFile::copy(QStringLiteral(KELVO_SAMPLE_FIRMWARE), firmware);
    VireoDialogs dialogs = vireo->dialogs();
    dialogs.openFile = [firmware](const QString &, const QString &) { return firmware; };
    vireo->setDialogs(dialogs);
    ok &= click(vireo, "downLoad_pBt") && click(vireo, "loadFirmwareFile_pBt");
    ok &= click(vireo, "onlineDownload_pBt");
    settle(3000);
    ok &= shoot(vireo, picture("vireo-burn"));
    ok &= click(vireo, "downLoad_pBt_2") && shoot(vireo, picture("vireo-iap"));
    ok &= click(vireo, "pbtDebugAssistant") && click(vireo, "pbtStartDebug");
    settle(1500);
    ok &= shoot(vireo, picture("vireo-debug"));
    click(vireo, "pbtStopDebug");
    // The touch panel serves the touch models only.
    click(vireo, "downLoad_pBt");
    if (auto *model = vireo->findChild<QComboBox *>(QStringLiteral("mcuType_cBox")))
        model->setCurrentIndex(qMax(0, model->findText(Production::touchModels().first())));
    ok &= click(vireo, "touch_pBt");
    settle(1500);
    ok &= shoot(vireo, picture("vireo-touch"));
    click(vireo, "downLoad_pBt");
    settle(500);

    // The Zelko, by way of the chooser again, with the emulated Zelko's port open.
    ok &= click(vireo, "pbtDeviceEnum");
    settle(500);
    ok &= click(&chooser, "rbt_zelko") && click(&chooser, "pbt_saveState");
    settle(500);
    Zelko *zelkoWindow = chooser.zelkoWindow();
    if (!zelkoWindow)
        return 1;
    if (auto *ports = zelkoWindow->findChild<QComboBox *>(QStringLiteral("comboPort")))
        ports->setCurrentIndex(ports->count() - 1);
    click(zelkoWindow, "openOrClosePbt");
    settle(1000);
    // Asked to program with no firmware loaded: refused, and the strip says so.
    click(zelkoWindow, "onlineDownloadPBt");
    settle(500);
    ok &= shoot(zelkoWindow, picture("zelko"));

    // The records view of the records just written, from the Vireo's menu entry.
    RecordsView *records = RecordsView::showFor(vireo);
    settle(2000);
    ok &= shoot(records, picture("records"));
    return ok ? 0 : 1;
}
