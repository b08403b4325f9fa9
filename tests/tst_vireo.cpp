// The Vireo window frame against the emulated programmer: construction, the
// connection label through open, arrival and removal, pages, log, progress,
// menu bar, minimising and closing.
#include "emulators/emulatedvireo.h"
#include "formaccess.h"
#include "modalcloser.h"
#include "platform/devicename.h"
#include "platform/devicewatcher.h"
#include "production/models.h"
#include "update/updatesettings.h"
#include "vireo/rwthread.h"
#include "widgets/floatball.h"
#include "workbench/vireo/vireo.h"
#include "workerrecords.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStackedWidget>
#include <QtTest>
#include <memory>

namespace {

// Name under which the tests announce the programmer in injected arrivals and removals. The window
// goes by vendor and product: the same product under vendor 0x1234 leaves the label alone in
// connectionLabelStates.
const QString ProgrammerName = deviceInterfaceName(0x0483, 0x5750, QStringLiteral("0001"));

// Puts a value into the settings file the window uses. The tests call it before build(), so the
// value is there even if the constructor is what reads it.
void setSetting(const QString &key, const QVariant &value)
{
    // A local object on purpose: its destructor writes pending changes out before the window opens
    // the same file.
    QSettings settings(UpdateSettings::appFilePath(), QSettings::IniFormat);
    settings.setValue(key, value);
}

// Reads back what the window stored. A key that is absent gives an empty string.
QString setting(const QString &key)
{
    QSettings settings(UpdateSettings::appFilePath(), QSettings::IniFormat);
    return settings.value(key).toString();
}

} // namespace

// Each test gets a window of its own, while the emulated programmer is shared by them all. A test
// first sets presence, faults it needs early and stored settings, then calls build(), then drives
// the window by clicks, injected device events or direct calls. Whatever the constructor looks at
// has to be in place before build().
class TestVireo : public QObject
{
    Q_OBJECT

    emu::EmulatedVireo &vireo = emu::EmulatedVireo::instance();
    // Null until build() and again after cleanup(), so the helpers below may only be used in
    // between.
    std::unique_ptr<Vireo> window;

    // Finds a widget by its object name in the form. A widget renamed there still compiles here
    // and only shows up when the test runs.
    template <typename T> T *child(const char *name) const
    {
        return formChild<T>(window.get(), name);
    }
    QString label() const { return child<QLabel>("usbStateLabel")->text(); }
    QString labelStyle() const { return child<QLabel>("usbStateLabel")->styleSheet(); }
    QString log() const { return child<QPlainTextEdit>("download_plainTextEdit")->toPlainText(); }

    // Creates and shows the window; showing matters to tests that ask isVisible(). The version
    // delay is cut to 10 after construction, because the worker belongs to the window's session
    // and doesn't exist earlier.
    void build()
    {
        window = std::make_unique<Vireo>();
        setTiming(window->programmingSession()->programmerWorker(), &RWthread::Timing::versionDelay, 10);
        window->show();
    }

private slots:
    // Clears what the previous test left in the shared emulator and in the settings file, so a
    // test that stores nothing runs on the defaults.
    void init()
    {
        vireo.reset();
        QFile::remove(UpdateSettings::appFilePath());
    }
    // QtTest runs this after a failed test too, so the old window is gone before init() resets the
    // emulator under it.
    void cleanup() { window.reset(); }

    void constructsConnected()
    {
        build();
        QCOMPARE(window->windowTitle(), QString("Vireo烧录软件"));
        QCOMPARE(child<QStackedWidget>("stackedWidget")->currentIndex(), 0);
        QCOMPARE(child<QProgressBar>("progressBar")->value(), 0);
        // The text for a programmer found at start. An arrival later gives 调试器已链接, which differs
        // in one character, so the two must not be merged.
        QCOMPARE(label(), QString("调试器已连接"));
        QCOMPARE(labelStyle(), QString("background-color: green;;border-radius:10px;"));
        QVERIFY(window->programmerOpen());
        // With no settings file the flash read button stays hidden. isVisibleTo() asks about the
        // button itself, whatever the state of the window.
        QVERIFY(!child<QPushButton>("readFlashBtn")->isVisibleTo(window.get()));
    }

    // The rules index the model tables by box position: the form's lists
    // must be those tables, and an IAP entry the same model on the burn page.
    void modelBoxesFollowTheTables()
    {
        build();
        // Collects the entries in box order. The list comparison is sensitive to order, so swapped
        // models fail as well as missing ones.
        const auto items = [this](const char *box) {
            QStringList names;
            for (int i = 0; i < child<QComboBox>(box)->count(); ++i)
                names << child<QComboBox>(box)->itemText(i);
            return names;
        };
        using Production::boxNames;
        using Production::ModelBox;
        QCOMPARE(items("mcuType_cBox"), boxNames(ModelBox::VireoBurn));
        // The IAP and merge boxes are both filled from the one VireoIap table.
        QCOMPARE(items("mcuIapType_cBox"), boxNames(ModelBox::VireoIap));
        QCOMPARE(items("mcuMergeType_cBox"), boxNames(ModelBox::VireoIap));
        QCOMPARE(items("mcuBlxType_cBox"), boxNames(ModelBox::VireoBlx));
    }

    void connectionLabelStates()
    {
        // Absent before build(), since the constructor already tries to open the programmer.
        vireo.setPresent(false);
        build();
        QCOMPARE(label(), QString("调试器打开失败"));
        QCOMPARE(labelStyle(), QString("background-color: white;;border-radius:10px;"));
        QVERIFY(!window->programmerOpen());

        // Someone else's device, and a name of the wrong form, change nothing.
        vireo.setPresent(true);
        // The programmer can be opened by now, so a window that reacted to just any arrival would
        // succeed here and change its label.
        window->deviceWatcher()->inject(true, deviceInterfaceName(0x1234, 0x5750));
        window->deviceWatcher()->inject(true, QStringLiteral("HID#VID_0483&PID_5750#1"));
        QCOMPARE(label(), QString("调试器打开失败"));

        // Set up before the arrival so that the signal can't be missed. The handle is open as soon
        // as inject() returns, but the version comes later from the worker.
        QSignalSpy versionCheck(window.get(), &Vireo::firmwareMesCheck);
        window->deviceWatcher()->inject(true, ProgrammerName);
        QCOMPARE(label(), QString("调试器已链接"));
        QCOMPARE(labelStyle(), QString("background-color: green;;border-radius:10px;"));
        QVERIFY(window->programmerOpen());
        QVERIFY(versionCheck.wait(5000));
        QCOMPARE(window->firmwareVersion(), 142);

        window->deviceWatcher()->inject(false, ProgrammerName);
        QCOMPARE(label(), QString("调试器已断开"));
        QCOMPARE(labelStyle(), QString("background-color: white;;border-radius:10px;"));
        QVERIFY(!window->programmerOpen());
    }

    // With chkBox ticked an arrival still opens the programmer and changes the label, but no
    // version request follows.
    void arrivalWithPowerDownUpgradeAsksNoVersion()
    {
        build();
        child<QCheckBox>("chkBox")->setChecked(true);
        window->deviceWatcher()->inject(true, ProgrammerName);
        QCOMPARE(label(), QString("调试器已链接"));
        QVERIFY(!window->programmingSession()->programmerWorker().isBusy());
        // Ten times the delay of 10 set in build(), so an unwanted version request would have
        // started by now.
        QTest::qWait(100);
        // 999 is what the window holds while no version has been read; after a check it is the
        // emulator's 142.
        QCOMPARE(window->firmwareVersion(), 999);
    }

    // A wrong-code reply makes the worker ask for a re-open; the window opens
    // a fresh handle and the command still completes on it.
    void wrongCodeReopens()
    {
        build();
        // Counted after the window has opened its own handle, so an equal count at the end means
        // the re-open left none behind.
        const int handles = vireo.openHandles();
        vireo.injectFault(emu::Fault::WrongCode);
        window->programmingSession()->programmerWorker().startCommand(commandJob(10, window->programmingSession()->nextCommand()));
        // Polling keeps the event loop running, which lets the window serve the worker's request
        // for a new handle while the test waits.
        QTRY_COMPARE(child<QLineEdit>("getSnCode_lineEdit")->text(),
                     QString("01 02 03 04 05 06 07 08"));
        QTRY_COMPARE(vireo.openHandles(), handles); // the replaced handle was closed
        QVERIFY(window->programmerOpen());
        // Still the text from construction: a re-open during a command is not treated as an
        // arrival.
        QCOMPARE(label(), QString("调试器已连接"));
    }

    // Leaving the burn page pauses the worker's loop and hides the progress bar; coming back
    // undoes both.
    void pagesAndWorkerLoop()
    {
        build();
        auto *pages = child<QStackedWidget>("stackedWidget");
        auto *progress = child<QProgressBar>("progressBar");
        QTest::mouseClick(child<QPushButton>("downLoad_pBt_2"), Qt::LeftButton);
        QVERIFY(window->currentPage() == Vireo::Page::Iap);
        QCOMPARE(pages->currentWidget()->objectName(), QString("page_2"));
        QTest::mouseClick(child<QPushButton>("pbtDebugAssistant"), Qt::LeftButton);
        QVERIFY(window->currentPage() == Vireo::Page::Debug);
        QCOMPARE(pages->currentWidget()->objectName(), QString("page_4"));
        QVERIFY(!progress->isVisible());
        QVERIFY(!window->programmingSession()->programmerWorker().loopRunning());

        // A command started while the loop is paused waits for the burn page.
        window->programmingSession()->programmerWorker().startCommand(commandJob(10, window->programmingSession()->nextCommand()));
        // Long enough for a running loop to have picked the command up, so still being busy
        // afterwards shows that it is held back and not lost.
        QTest::qWait(100);
        QVERIFY(window->programmingSession()->programmerWorker().isBusy());
        QTest::mouseClick(child<QPushButton>("downLoad_pBt"), Qt::LeftButton);
        QVERIFY(window->currentPage() == Vireo::Page::Burn);
        QCOMPARE(pages->currentWidget()->objectName(), QString("page"));
        QVERIFY(progress->isVisible());
        QVERIFY(window->programmingSession()->programmerWorker().loopRunning());
        QTRY_VERIFY(!window->programmingSession()->programmerWorker().isBusy());
        QTRY_COMPARE(child<QLineEdit>("getSnCode_lineEdit")->text(),
                     QString("01 02 03 04 05 06 07 08"));
    }

    // The closer has to exist before the click, because a modal box would otherwise block
    // mouseClick().
    void touchButtonWithoutProgrammer()
    {
        vireo.setPresent(false);
        build();
        ModalCloser closer;
        QTest::mouseClick(child<QPushButton>("touch_pBt"), Qt::LeftButton);
        QCOMPARE(closer.seen, QStringList{"提示|请检查是否连接调试器！|"});
    }

    // The raw mode lasts for one entry, which gets neither time stamp nor line end. The stamp of
    // "third" therefore follows "00 01 02" on the same line.
    void logEntries()
    {
        build();
        window->printPlainTextEdit("first");
        window->showNextLogTextRaw();
        window->printPlainTextEdit("00 01 02");
        window->printPlainTextEdit("third");
        const QRegularExpression stamped("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:first\\n00 01 "
                                         "02\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:third\\n$");
        QVERIFY2(stamped.match(log().remove('\r')).hasMatch(), qPrintable(log()));
        // The entry used the flag up; if it stayed set, later entries would lose their stamps.
        QVERIFY(!window->nextLogTextRaw());

        QTest::mouseClick(child<QPushButton>("clearPlainTextEdit_pBt"), Qt::LeftButton);
        QCOMPARE(log(), QString());
    }

    // A failed programmer update keeps the ball's progress off until an update
    // completes.
    // The window learns how the worker ended from its outcome, not its
    // texts: the box for a transfer the programmer refused, broke or left
    // unanswered after it took the update record; nothing for the rest.
    void firmwareUpdateOutcomes_data()
    {
        // The state says at which step the worker stopped, the outcome how. Only the pair decides:
        // StatusFailed brings the box at a firmware reply but not at the handshake.
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("box");
        QTest::newRow("record refused")
            << int(RWthread::FirmwareRecordReply) << int(RWthread::StatusFailed) << true;
        QTest::newRow("record CRC")
            << int(RWthread::FirmwareRecordReply) << int(RWthread::CrcFailed) << true;
        QTest::newRow("record time-out")
            << int(RWthread::FirmwareRecordReply) << int(RWthread::TimedOut) << true;
        QTest::newRow("header refused")
            << int(RWthread::FirmwareHeaderReply) << int(RWthread::StatusFailed) << true;
        // Unlike a refused header, a header reply with a bad CRC shows no box.
        QTest::newRow("header CRC")
            << int(RWthread::FirmwareHeaderReply) << int(RWthread::CrcFailed) << false;
        QTest::newRow("handshake refused")
            << int(RWthread::FirmwareHandshake) << int(RWthread::StatusFailed) << false;
        QTest::newRow("record not sent")
            << int(RWthread::FirmwareRecord) << int(RWthread::SendFailed) << false;
        // The same refusal in an ordinary download must not be taken for a failed programmer
        // update.
        QTest::newRow("download record refused")
            << int(RWthread::DownloadRecordReply) << int(RWthread::StatusFailed) << false;
    }

    void firmwareUpdateOutcomes()
    {
        QFETCH(int, state);
        QFETCH(int, outcome);
        QFETCH(bool, box);
        build();
        ModalCloser closer;
        QVERIFY(!window->firmwareUpdateMode());
        // Hands the end of a command straight to the window, so no transfer has to run or fail for
        // real.
        window->onCommandEnded(Station::VireoSession::commandEndOf(state, outcome));
        // Update mode and the box go together: a row that shows no box must also leave the mode
        // off.
        QCOMPARE(window->firmwareUpdateMode(), box);
        QCOMPARE(closer.seen.size(), box ? 1 : 0);
        if (box)
            QCOMPARE(closer.seen.first(),
                     QString("提示信息||Vireo升级失败，请重新操作升级，如不知道怎么操作，"
                             "具体操作请查看vireo 用户手册！"));
    }

    void firmwareUpdateProgress()
    {
        build();
        // A loaded firmware of 25600 bytes: the ball shows its length.
        QTemporaryDir folder;
        QFile firmware(folder.filePath("fw.bin"));
        QVERIFY(firmware.open(QIODevice::WriteOnly));
        firmware.write(QByteArray(25600, '\x5A'));
        firmware.close();
        // The model is dereferenced unchecked, so the name has to be one in the production tables.
        QVERIFY(window->programmingSession()->loadFirmware(firmware.fileName(),
                                                           *Production::modelNamed("KM2A4X659")));
        QSignalSpy toBall(window.get(), &Vireo::sendPbarsignal);
        ModalCloser closer;
        // A transfer the programmer broke off puts the window in update mode.
        window->onCommandEnded(
            Station::VireoSession::commandEndOf(RWthread::FirmwareRecordReply, RWthread::TimedOut));
        QVERIFY(window->firmwareUpdateMode());
        QCOMPARE(closer.seen.size(), 1);
        // Emptied so that the count at the end covers only what follows the failure.
        closer.seen.clear();
        window->printProgressBar(0.5);
        QCOMPARE(child<QProgressBar>("progressBar")->value(), 50);
        QCOMPARE(toBall.size(), 0);

        window->onCommandEnded(Station::VireoSession::commandEndOf(RWthread::FirmwareRecordReply,
                                                                   RWthread::Completed));
        QVERIFY(!window->firmwareUpdateMode());
        // The percentage is cut, not rounded: 0.999 reaches the ball as 99, along with the
        // firmware's length of 25600.
        window->printProgressBar(0.999);
        QCOMPARE(toBall.size(), 1);
        QCOMPARE(toBall.first(), (QList<QVariant>{25600, 99}));
        // One report counted, so the 0.5 sent during update mode was dropped and not kept for
        // later.
        QCOMPARE(window->floatBall()->progressCount(), 1u);
        QCOMPARE(closer.seen.size(), 0);
    }

    // The bar is animated between 30 and 115 pixels times the screen's DPI ratio.
    void menuBarTwiceReturns()
    {
        build();
        const QScreen *screen = QGuiApplication::primaryScreen();
        // At 120 logical DPI and a pixel ratio of 1 this is 1.25, so the bar ends at 144 open
        // (143.75 rounded) and 38 collapsed (37.5 rounded).
        const double ratio = screen->logicalDotsPerInch() * screen->devicePixelRatio() / 96.0;
        auto *bar = child<QWidget>("leftWidget");
        const int windowWidth = window->width();
        auto *menu = child<QPushButton>("menu_pBt");
        QTest::mouseClick(menu, Qt::LeftButton);
        // The window widens by 20 at once, while the bar's width is animated and has to be polled.
        QCOMPARE(window->width(), windowWidth + 20);
        QVERIFY(!window->menuCollapsed());
        QTRY_COMPARE(bar->minimumWidth(), qRound(115 * ratio));
        QTest::mouseClick(menu, Qt::LeftButton);
        QTRY_COMPARE(bar->minimumWidth(), qRound(30 * ratio));
        QCOMPARE(window->width(), windowWidth);
        QVERIFY(window->menuCollapsed());
    }

    void floatBallOnMinimise_data()
    {
        // A QVariant, so that a missing key, which is an invalid value, can be told from a stored
        // "0".
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("shown");
        QTest::newRow("absent") << QVariant() << false;
        QTest::newRow("0") << QVariant("0") << false;
        QTest::newRow("1") << QVariant("1") << true;
    }
    void floatBallOnMinimise()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, shown);
        if (stored.isValid())
            setSetting("/updata/floatballStatic", stored);
        build();
        window->showMinimized();
        // Minimising may take effect only after events are handled, so it is polled; the ball must
        // have its final state by then.
        QTRY_VERIFY(window->isMinimized());
        QCOMPARE(window->floatBall()->isVisible(), shown);
        window->showNormal();
        QTRY_VERIFY(!window->floatBall()->isVisible());
    }

    void readFlashButtonFromSettings()
    {
        setSetting("/updata/readFlash", "1");
        build();
        QVERIFY(child<QPushButton>("readFlashBtn")->isVisibleTo(window.get()));
    }

    void closingStoresFirmwareFolder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("stored");
        // The folder is kept up to and including the last slash, without the file name.
        QTest::newRow("long") << "/data/fw/app.hex"
                              << "/data/fw/";
        // A path this short, like an empty one, leaves the stored folder as it was.
        QTest::newRow("four characters") << "a.hx"
                                         << "/keep/";
        QTest::newRow("empty") << ""
                               << "/keep/";
    }
    void closingStoresFirmwareFolder()
    {
        QFETCH(QString, path);
        QFETCH(QString, stored);
        // A known folder beforehand tells a key left alone from one overwritten with an empty
        // string.
        setSetting("/path/fPath", "/keep/");
        build();
        child<QLineEdit>("loadFile_lineEdit")->setText(path);
        window->close();
        QCOMPARE(setting("/path/fPath"), stored);
    }

    // Going back to the device chooser hides the window, signals once and stores the firmware
    // folder just as closing does.
    void deviceChooserButtonStoresAndHandsBack()
    {
        build();
        QSignalSpy back(window.get(), &Vireo::showMainWindow);
        child<QLineEdit>("loadFile_lineEdit")->setText("/srv/images/x.bin");
        QTest::mouseClick(child<QPushButton>("pbtDeviceEnum"), Qt::LeftButton);
        QCOMPARE(back.size(), 1);
        QVERIFY(!window->isVisible());
        QCOMPARE(setting("/path/fPath"), QString("/srv/images/"));
    }

    // The window can go while its worker waits for a reply.
    void destroyedWhileWaiting()
    {
        build();
        // Far above the limit of 5000 checked below, so passing means that destruction cut the
        // wait short and did not sit it out.
        setTiming(window->programmingSession()->programmerWorker(), &RWthread::Timing::reply, 20000);
        vireo.injectFault(emu::Fault::NoReply);
        window->programmingSession()->programmerWorker().startCommand(commandJob(5, window->programmingSession()->nextCommand()));
        // Gives the worker time to send the command and start waiting for the reply that never
        // comes.
        QTest::qWait(50);
        QElapsedTimer clock;
        clock.start();
        // Destroys the window here so that it can be timed; cleanup() then finds a null pointer,
        // which is harmless.
        window.reset();
        QVERIFY(clock.elapsed() < 5000);
    }
};

QTEST_MAIN(TestVireo)
#include "tst_vireo.moc"
