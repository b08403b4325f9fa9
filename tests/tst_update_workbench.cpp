// The update check of both workbenches against the emulated update server
// and the emulated programmers: the question and firmware boxes, the
// programmer asked for its version, firmware downloaded, verified and
// handed on (written into the Vireo, its folder shown for the Zelko), the
// refusals, and the automatic-update switch with its two settings files.
#include "emulators/emulatedvireo.h"
#include "emulators/emulatedzelko.h"
#include "formaccess.h"
#include "modalcloser.h"
#include "records/recordsview.h"
#include "station/vireosession.h"
#include "widgets/downloadwindows.h"
#include "widgets/workbenchupdates.h"
#include "update/updatetexts.h"
#include "update/updatetransfer.h"
#include "updatefixtures.h"
#include "vireo/rwthread.h"
#include "widgets/downloadwindows.h"
#include "workbench/vireo/vireo.h"
#include "workbench/zelko/zelko.h"
#include "workerrecords.h"

#include <QComboBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QtTest>
#include <memory>

using emu::UpdateServer;
using namespace UpdateFixture;

// Drives real Vireo and Zelko windows through their update menus and checks what the user would
// see, what was fetched and what reached the programmer. A test sets up the server's files and the
// stored switch first, then opens a window, since an automatic check starts with the window. The
// results are read from two records: the server's list of requests in order of arrival, and the
// closer's list of boxes shown. Waiting is done by polling; where something must not happen,
// settle() gives it time before the final comparison. The emulated Vireo, the settings files and
// the transfer timeout outlive a single test, so init() and cleanup() put them back.
class TestUpdateWorkbench : public QObject
{
    Q_OBJECT

    QTemporaryDir work; // the working directory, where the Zelko keeps its switch
    // One emulator shared by the whole process, so firmware or a version left by one test would be
    // seen by the next; init() resets it for that reason.
    emu::EmulatedVireo &vireo = emu::EmulatedVireo::instance();
    std::unique_ptr<Server> server;
    std::unique_ptr<ModalCloser> closer;

    // Positions in the update menu, used as indexes by choose() and autoUpdateChecked(). An entry
    // inserted before these would make the tests pick the wrong action; recordsEntry() checks that
    // CheckNow is still in its place.
    enum Entry { AutoUpdate = 0, AutoUpdateOff = 1, CheckNow = 2 };

    // An empty value removes the key instead of storing an empty text, so a test can begin with no
    // switch at all. Other keys in the file, such as the server setting, stay. The settings object
    // writes its change out when it goes out of scope.
    static void setSwitch(const QString &file, const QString &value)
    {
        QSettings settings(file, QSettings::IniFormat);
        if (value.isEmpty())
            settings.remove(UpdateSettings::AutoUpdateKey);
        else
            settings.setValue(UpdateSettings::AutoUpdateKey, value);
    }
    // Reads with a new settings object, not through the window, so it shows what was stored and
    // not what the menu displays. A missing key gives an empty string, which twoBaseFolders() uses
    // to show that nothing was written.
    static QString storedSwitch(const QString &file)
    {
        return QSettings(file, QSettings::IniFormat)
            .value(UpdateSettings::AutoUpdateKey)
            .toString();
    }
    // The version is carried in hexadecimal digits that read as decimal: 0x0215 is reported by the
    // window as 215 and stands for 2.1.5. Only this field changes; the rest of the emulator's
    // memory is copied out and put back.
    void setProgrammerVersion(uint16_t version)
    {
        emu::VireoMemory memory = vireo.memory();
        memory.firmwareVersion = version;
        vireo.setMemory(memory);
    }
    // The reply timing is set before the window is shown. The caller owns the window and destroys
    // it by leaving the scope, which menuSwitch() and twoBaseFolders() use to close one workbench
    // before opening the next.
    std::unique_ptr<Vireo> openVireo()
    {
        auto window = std::make_unique<Vireo>();
        setTiming(window->programmingSession()->programmerWorker(), &RWthread::Timing::reply, 300);
        window->show();
        return window;
    }
    // A template because both window classes offer updates() with the same menu. The slot is
    // called directly instead of triggering the action, so Qt does not toggle a check mark by
    // itself; what autoUpdateChecked() finds afterwards is the slot's own work.
    template <typename Window> void choose(Window *window, Entry entry)
    {
        window->updates()->SlotMenuClicked(window->updates()->menu()->actions().at(entry));
    }
    // Returns the state of the "on" entry after making sure the "off" entry shows the opposite.
    // qFatal ends the whole run; QVERIFY contains a plain return and so does not fit a function
    // that returns bool.
    template <typename Window> bool autoUpdateChecked(Window *window)
    {
        const QList<QAction *> actions = window->updates()->menu()->actions();
        // The two entries are kept opposite.
        if (actions.at(AutoUpdate)->isChecked() == actions.at(AutoUpdateOff)->isChecked())
            qFatal("both update entries alike");
        return actions.at(AutoUpdate)->isChecked();
    }
    // The paths in the order the server received them. Tests compare the full list, so an extra,
    // missing or reordered fetch fails them.
    QStringList requests() const { return server->server.requests; }
    // Lets a check that should not start have its chance to.
    static void settle() { QTest::qWait(300); }

private slots:
    // The Zelko's switch file and the temp folder for downloads are found relative to the current
    // directory. Moving into the temporary directory before a window exists keeps them out of the
    // real working directory.
    void initTestCase() { QVERIFY(QDir::setCurrent(work.path())); }
    // Runs before each test function and each data row. The server must exist before useServer()
    // points the settings to it, and both switches are cleared so that no window starts a check
    // unless the test asks for it.
    void init()
    {
        vireo.reset();
        server = std::make_unique<Server>();
        useServer();
        setSwitch(UpdateSettings::appFilePath(), QString());
        setSwitch(UpdateSettings::workingDirFilePath(), QString());
        // Downloads from an earlier test would otherwise be counted by hostileServer(), which
        // demands that no file is left in this folder.
        QDir(work.filePath("temp")).removeRecursively();
        closer = std::make_unique<ModalCloser>();
    }
    void cleanup()
    {
        // The closer goes before the server. The timeout is a static setting that the stalled rows
        // of hostileServer() shorten, so it is restored here, where it also happens after a failed
        // test.
        closer.reset();
        server.reset();
        UpdateTransfer::setInactivityTimeout(UpdateTransfer::InactivityTimeout);
    }
    void cleanupTestCase() { QFile::remove(UpdateSettings::appFilePath()); }

    // 1.4.3 against 142: the question lists points 1 to 3 (3 empty, 4 left
    // out); "否" ends the check, "是" opens the download, whose installer
    // starts and ends the tool.
    void newerClient()
    {
        auto window = openVireo();
        choose(window.get(), CheckNow);
        QTRY_COMPARE(closer->seen.size(), 1);
        // A seen box is recorded as three parts joined by "|": title, text and further text. The
        // further text is empty for plain notices, which is why their expected strings end in "|".
        QCOMPARE(closer->seen.at(0),
                 QString("上位机软件升级信息|检测到新版本上位机Ver1.4.3 ，是否升级？|"
                         "1. 新增：自动升级\n2. 修复：串口\n3. \n"));
        QVERIFY(!window->updates()->clientDownloadWindow());
        QCOMPARE(window->updates()->clientInstallerName, QString("KelvoProgrammerSetup_1.4.3.exe"));
        QVERIFY(!window->updates()->manualCheck);

        // The answer has to be set before the check starts, because the closer uses it as soon as
        // the question appears.
        closer->answer = "是";
        choose(window.get(), CheckNow);
        QTRY_VERIFY(window->updates()->clientDownloadWindow());
        ClientUpdata *download = window->updates()->clientDownloadWindow();
        QVERIFY(download->isVisible());
        QCOMPARE(download->downloadUrl().path(), QString(InstallerPath));
        QTemporaryDir folder;
        QString started;
        // Both hooks replace steps that would leave the test: the folder dialog and the start of a
        // real installer. Returning true reports the installer as started, after which the window
        // is expected to be hidden.
        download->chooseFolder = [&] { return folder.path(); };
        download->openInstaller = [&](const QString &path) {
            started = path;
            return true;
        };
        clickButton(download, "btnDownload");
        QTRY_VERIFY(!started.isEmpty());
        QCOMPARE(started, folder.filePath("KelvoProgrammerSetup_1.4.3.exe"));
        QVERIFY(window->isHidden());
        // One question for each of the two checks; the download itself must not have raised
        // another box.
        QCOMPARE(closer->seen.size(), 2);
    }

    // Current tool: the programmer reports 215, folder 2 offers 2.1.6, which
    // downloads, verifies and goes into the programmer.
    void vireoFirmwareUpdate()
    {
        // Offering 1.4.2, the tool's own version, lets the check pass the client stage and go on
        // to the firmware. With a newer client it would stop at the question, as in newerClient().
        server->put(ClientFile, versionFile("1.4.2", "Setup.exe.bin"));
        setProgrammerVersion(0x0215);
        auto window = openVireo();
        choose(window.get(), CheckNow);
        // Two waits with separate limits: up to 10 seconds for the work to begin, then up to 20
        // for it to finish. The second half of the condition covers a write so quick that the busy
        // state falls between two polls.
        QTRY_VERIFY_WITH_TIMEOUT(window->programmingSession()->programmerWorker().isBusy() || !vireo.memory().firmware.isEmpty(),
                                 10000);
        QTRY_VERIFY_WITH_TIMEOUT(
            !window->programmingSession()->programmerWorker().isBusy() && vireo.memory().firmware == vireoFirmware(), 20000);
        QCOMPARE(window->firmwareVersion(), 215);
        // The order shows the stages: client version file, firmware version file, firmware, and
        // its signature last.
        QCOMPARE(requests(), (QStringList{ClientFile, VireoFile, VireoFirmwarePath,
                                          QString(VireoFirmwarePath) + ".sig"}));
        QCOMPARE(closer->seen, QStringList{"固件升级信息|检测到新版本固件Ver2.1.6|1. 更稳定\n"});
        QTRY_VERIFY(formChild<QPlainTextEdit>(window.get(), "download_plainTextEdit")
                        ->toPlainText()
                        .contains("Vireo更新完成!"));
        QVERIFY(!window->updates()->manualCheck);
    }

    // The request count tells how far a check got: 1 is the client file alone, 2 adds the firmware
    // version file, 4 adds the firmware and its signature. The notices "signature" and "bad name"
    // are placeholders that the test replaces with the program's own texts.
    void vireoFirmwareChecks_data()
    {
        QTest::addColumn<int>("version");    // the programmer's, as its reply bytes
        QTest::addColumn<QString>("setup");  // what the server does differently
        QTest::addColumn<QString>("notice"); // "" none
        QTest::addColumn<int>("requestCount");
        QTest::newRow("manual, current") << 0x0216 << ""
                                         << "提示|当前已是最新版本！|" << 2;
        QTest::newRow("automatic, current") << 0x0216 << "automatic"
                                            << "" << 2;
        // 0x0099 reads as 99, so the firmware version file is not requested and the notice speaks
        // of the tool instead of the firmware.
        QTest::newRow("below 100: no firmware check") << 0x0099 << ""
                                                      << "提示|上位机已是最新版本！|" << 1;
        QTest::newRow("bad signature") << 0x0215 << "corrupt"
                                       << "signature" << 4;
        // The name is refused after the version file is read and before any download, hence 2
        // requests and not 4.
        QTest::newRow("version file names ../x") << 0x0215 << "../x"
                                                 << "bad name" << 2;
    }
    void vireoFirmwareChecks()
    {
        QFETCH(int, version);
        QFETCH(QString, setup);
        QFETCH(QString, notice);
        QFETCH(int, requestCount);
        server->put(ClientFile, versionFile("1.4.2", "Setup.exe.bin"));
        if (setup == "corrupt")
            server->server.setFault(VireoFirmwarePath, UpdateServer::Fault::Corrupt);
        if (setup == "../x")
            server->put(VireoFile, versionFile("2.1.6", "../x"));
        // The switch is written before the window opens, because the automatic check belongs to
        // the window's start. These rows then skip the menu.
        if (setup == "automatic")
            setSwitch(UpdateSettings::appFilePath(), "1");
        setProgrammerVersion(uint16_t(version));
        auto window = openVireo();
        if (setup != "automatic")
            choose(window.get(), CheckNow);
        // Waits for the expected count, then compares it again after settling. The first
        // comparison alone would miss a request that arrives one moment later.
        QTRY_COMPARE_WITH_TIMEOUT(requests().size(), requestCount, 10000);
        QTRY_VERIFY(!window->programmingSession()->programmerWorker().isBusy());
        settle();
        QCOMPARE(requests().size(), requestCount);
        QStringList notices;
        // Firmware offers are left out, since rows with an older programmer may show one before
        // the notice under test. With a bad signature, for example, the offer is dropped and only
        // the rejection is compared.
        for (const QString &seen : closer->seen)
            if (!seen.startsWith("固件升级信息"))
                notices << seen;
        if (notice == "signature")
            notice = "提示|" + UpdateTexts::signatureRejected() + "|";
        if (notice == "bad name")
            notice = "提示|" + UpdateTexts::badFileName() + "|";
        QCOMPARE(notices, notice.isEmpty() ? QStringList() : QStringList{notice});
        // Holds for all rows: whether the firmware was current, refused or never looked for,
        // nothing may have been written into the programmer.
        QVERIFY(vireo.memory().firmware.isEmpty());
    }

    // A hostile or broken update server: every check ends with the text of
    // what happened (a manual one always with a text; an automatic one only
    // with real network failures), and nothing is installed, handed on or
    // left in temp.
    void hostileServer_data()
    {
        QTest::addColumn<bool>("zelko");
        QTest::addColumn<bool>("manual");
        QTest::addColumn<QString>("path");   // the file that goes wrong
        QTest::addColumn<QString>("fault");  // how
        QTest::addColumn<QString>("notice"); // "" none, besides the firmware offer
        const QString timeout = "与远程服务器连接超时";
        const QString redirect = "服务器要求转到其他地址，未跟随";
        const QString invalid = "版本信息文件无效";
        QTest::newRow("client file 404") << false << true << ClientFile << "404"
                                         << "服务器上没有版本信息文件";
        // Differs from the automatic rows with an empty or HTML file below: a 404 is reported even
        // when nobody asked for the check, while unusable contents stay silent.
        QTest::newRow("client file 404, automatic") << false << false << ClientFile << "404"
                                                    << "服务器上没有版本信息文件";
        QTest::newRow("client file redirected")
            << false << true << ClientFile << "redirect" << redirect;
        QTest::newRow("client file empty") << false << true << ClientFile << "empty"
                                           << "版本信息文件为空";
        QTest::newRow("client file empty, automatic") << false << false << ClientFile << "empty"
                                                      << "";
        QTest::newRow("client file an HTML page")
            << false << true << ClientFile << "html" << invalid;
        QTest::newRow("client file an HTML page, automatic")
            << false << false << ClientFile << "html"
            << "";
        QTest::newRow("client file without version")
            << false << true << ClientFile << "no version" << invalid;
        QTest::newRow("client file stalled") << false << true << ClientFile << "stall" << timeout;
        QTest::newRow("firmware file an HTML page")
            << false << true << VireoFile << "html" << invalid;
        QTest::newRow("firmware file empty, automatic") << false << false << VireoFile << "empty"
                                                        << "";
        QTest::newRow("firmware 404") << false << true << VireoFirmwarePath << "404"
                                      << "服务器上没有升级文件";
        QTest::newRow("firmware stalled")
            << false << true << VireoFirmwarePath << "stall" << timeout;
        QTest::newRow("firmware redirected")
            << false << true << VireoFirmwarePath << "redirect" << redirect;
        QTest::newRow("Zelko: client file an HTML page")
            << true << true << ClientFile << "html" << invalid;
        QTest::newRow("Zelko: firmware file without file name")
            << true << true << ZelkoFile << "no file name" << invalid;
        QTest::newRow("Zelko: firmware 404") << true << true << ZelkoFirmwarePath << "404"
                                             << "服务器上没有升级文件";
        QTest::newRow("Zelko: firmware stalled")
            << true << true << ZelkoFirmwarePath << "stall" << timeout;
    }
    void hostileServer()
    {
        QFETCH(bool, zelko);
        QFETCH(bool, manual);
        QFETCH(QString, path);
        QFETCH(QString, fault);
        QFETCH(QString, notice);
        // The healthy default comes first and the row's fault is laid over it. The order matters
        // for "no version", where a second put() replaces this same file.
        server->put(ClientFile, versionFile("1.4.2", "Setup.exe.bin"));
        if (fault == "404")
            server->server.setFault(path, UpdateServer::Fault::NotFound);
        if (fault == "redirect")
            server->server.setRedirect(path, "/elsewhere");
        if (fault == "empty")
            server->server.setFault(path, UpdateServer::Fault::Empty);
        if (fault == "html")
            server->server.setFault(path, UpdateServer::Fault::Html);
        if (fault == "no version")
            server->put(path, versionFile("", "Setup.exe.bin"));
        // 1.3.6 is newer than the 1.3.5 of the emulated Zelko, so the missing file name is the
        // only thing wrong with this offer.
        if (fault == "no file name")
            server->put(path, versionFile("1.3.6", ""));
        if (fault == "stall") {
            server->server.setFault(path, UpdateServer::Fault::Stall);
            // Short, yet long enough for the fetches before the stalled one.
            UpdateTransfer::setInactivityTimeout(2000);
        }
        const QString switchFile =
            zelko ? UpdateSettings::workingDirFilePath() : UpdateSettings::appFilePath();
        // Manual rows store "0", so the check from the menu is the only one running and its
        // requests and boxes are not mixed with those of a start-up check.
        setSwitch(switchFile, manual ? "0" : "1");
        setProgrammerVersion(0x0215);

        // Declared before the windows and so destroyed after them: the open port keeps its
        // programmer, and the openFolder hook, which holds a reference to the list, never outlives
        // it.
        emu::EmulatedZelko programmer;
        QStringList shown; // folders the Zelko opened
        std::unique_ptr<Vireo> vireoWindow;
        std::unique_ptr<Zelko> zelkoWindow;
        if (zelko) {
            QVERIFY2(programmer.start(), qPrintable(programmer.errorString()));
            // The emulated port's path is stored before the window is built, then selected in its
            // port box. The port has to be open for the firmware rows; with it closed a check ends
            // at the client stage, as currentToolNoProgrammer() shows.
            QSettings(UpdateSettings::appFilePath(), QSettings::IniFormat)
                .setValue("/ports/extra", programmer.portPath());
            zelkoWindow = std::make_unique<Zelko>();
            zelkoWindow->openFolder = [&](const QString &folder) { shown << folder; };
            zelkoWindow->show();
            formChild<QComboBox>(zelkoWindow.get(), "comboPort")
                ->setCurrentText(programmer.portPath());
            clickButton(zelkoWindow.get(), "openOrClosePbt");
            QVERIFY(zelkoWindow->portOpen);
            if (manual)
                choose(zelkoWindow.get(), CheckNow);
        } else {
            vireoWindow = openVireo();
            if (manual)
                choose(vireoWindow.get(), CheckNow);
        }
        // Without this wait, a row that expects no box would match at once, before the check had
        // even reached the faulty file.
        QTRY_VERIFY_WITH_TIMEOUT(requests().contains(path), 10000);
        QStringList expected;
        // The offer appears once the version file has been read, so only rows whose fault lies in
        // the firmware itself expect it in addition to their notice.
        if (path == VireoFirmwarePath)
            expected << "固件升级信息|检测到新版本固件Ver2.1.6|1. 更稳定\n";
        if (path == ZelkoFirmwarePath)
            expected << "固件升级信息|检测到新版本固件Ver1.3.6|";
        if (!notice.isEmpty())
            expected << "提示|" + notice + "|";
        expected.sort();
        // The download's failure may come before or after its offer is closed.
        const auto seen = [&] {
            // Sorts a fresh copy at each poll, so the comparison follows new boxes and leaves the
            // closer's own list in its real order.
            QStringList sorted = closer->seen;
            sorted.sort();
            return sorted;
        };
        QTRY_COMPARE_WITH_TIMEOUT(seen(), expected, 10000);
        if (vireoWindow)
            QTRY_VERIFY(!vireoWindow->programmingSession()->programmerWorker().isBusy());
        settle();
        QCOMPARE(seen(), expected);
        QVERIFY(!(zelko ? zelkoWindow->updates()->manualCheck : vireoWindow->updates()->manualCheck));
        // The redirect target must not have been requested, and no signature may be fetched for a
        // file that failed to arrive.
        QVERIFY(!requests().contains("/elsewhere"));
        QVERIFY(!requests().contains(path + ".sig"));
        QVERIFY(vireo.memory().firmware.isEmpty());
        QVERIFY(shown.isEmpty());
        // Hidden files are included so that a partial download under a dotted name would count
        // too. A temp folder that was never created also gives an empty list.
        QCOMPARE(QDir(work.filePath("temp")).entryList(QDir::Files | QDir::Hidden), QStringList());
        // The extra port is kept in this file, and init() clears only the switch in it, so the
        // file is removed to keep later tests from listing a port that is gone.
        if (zelko)
            QFile::remove(UpdateSettings::appFilePath());
    }

    // The tool is current and no programmer is there to check: a manual
    // check still ends with a message, an automatic one says nothing.
    void currentToolNoProgrammer()
    {
        server->put(ClientFile, versionFile("1.4.2", "Setup.exe.bin"));
        // Set to "1" so that constructing the window starts the automatic check; the manual one
        // follows in the same window, and the two can be compared.
        setSwitch(UpdateSettings::workingDirFilePath(), "1");
        Zelko zelko; // its port closed
        QTRY_VERIFY(requests().contains(ClientFile));
        settle();
        QCOMPARE(closer->seen, QStringList());
        choose(&zelko, CheckNow);
        QTRY_COMPARE(closer->seen, QStringList{"提示|上位机已是最新版本！|"});
        QVERIFY(!zelko.updates()->manualCheck);
        // One client file for each check and no firmware version file, because no programmer's
        // version was there to compare with.
        QCOMPARE(requests(), (QStringList{ClientFile, ClientFile}));
    }

    // A manual check while the Vireo reads a chip: the tool is current and
    // the programmer is not asked now, so the check ends with a notice
    // instead of nothing; the chip's operation goes on untouched.
    void currentToolProgrammerBusy()
    {
        server->put(ClientFile, versionFile("1.4.2", "Setup.exe.bin"));
        auto window = openVireo();
        QTRY_VERIFY(!window->programmingSession()->programmerWorker().isBusy()); // the arrival's version read
        // The reply timing is raised well above the 1500 of the delayed reply, so the read is held
        // up but does not fail. That delay is the time in which the manual check has to finish.
        setTiming(window->programmingSession()->programmerWorker(), &RWthread::Timing::reply, 5000);
        vireo.injectFaultAfter(0, emu::Fault::DelayedReply, 1500);
        clickButton(window.get(), "readCheckSum_pBt");
        QVERIFY(window->programmingSession()->operationRunning());
        choose(window.get(), CheckNow);
        QTRY_COMPARE(closer->seen, QStringList{"提示|上位机已是最新版本！|"});
        QVERIFY(!window->updates()->manualCheck);
        // Checked on both sides of the notice: the read was running when the check began and still
        // is when it ends. The last wait then lets it come to its own end.
        QVERIFY(window->programmingSession()->operationRunning());
        QTRY_VERIFY_WITH_TIMEOUT(!window->programmingSession()->operationRunning(), 10000);
    }

    // No settings file: automatic update off, nothing fetched at start.
    void noSettingsFile()
    {
        // Deleting the file also deletes the server setting, so useServer() has to be called
        // again; otherwise an empty request list would prove nothing.
        QFile::remove(UpdateSettings::appFilePath());
        QFile::remove(UpdateSettings::workingDirFilePath());
        useServer(); // the server setting only; no switch
        setSwitch(UpdateSettings::appFilePath(), QString());
        auto vireoWindow = openVireo();
        Zelko zelko;
        QVERIFY(!autoUpdateChecked(vireoWindow.get()));
        QVERIFY(!autoUpdateChecked(&zelko));
        settle();
        QVERIFY(requests().isEmpty());
    }

    // 2: no check at start, but firmware checks run as with automatic update on.
    void switchValueTwo()
    {
        setSwitch(UpdateSettings::appFilePath(), "2");
        auto window = openVireo();
        QVERIFY(!autoUpdateChecked(window.get()));
        settle();
        QVERIFY(requests().isEmpty());
        // Hands over a version as if a programmer had just reported it, with no manual check
        // running. 215 is below the offered 2.1.6, and the request for the version file shows that
        // the value 2 lets this check through.
        window->getFirmwareVersion(215);
        QTRY_VERIFY(requests().contains(VireoFile));
    }

    // "自动升级" stores 1 and the next workbench checks at once; "关闭自动升级"
    // stores 0 only on "是".
    void menuSwitch()
    {
        const QString file = UpdateSettings::appFilePath();
        setSwitch(file, "0");
        {
            auto window = openVireo();
            choose(window.get(), AutoUpdate);
            QVERIFY(autoUpdateChecked(window.get()));
            QCOMPARE(storedSwitch(file), QString("1"));
            // Switching on only stores the value; the open window does not begin a check because
            // of it.
            settle();
            QVERIFY(requests().isEmpty());

            closer->answer = "否";
            choose(window.get(), AutoUpdateOff);
            QTRY_COMPARE(closer->seen.size(), 1);
            QCOMPARE(closer->seen.at(0), QString("提示|注意：取消自动升级，将不会推送升级消息！|"));
            QVERIFY(autoUpdateChecked(window.get()));
            QCOMPARE(storedSwitch(file), QString("1"));
        }
        {
            // The server still offers the newer client from init(), so the start-up check asks its
            // question. "否" lets it end without a download window.
            closer->answer = "否"; // the client question of the start-up check
            auto window = openVireo();
            QVERIFY(autoUpdateChecked(window.get()));
            QTRY_VERIFY(requests().contains(ClientFile));
            // One box from the first window and one from this start-up check. The answer may
            // change to "是" only after that, or it would accept the client download instead of
            // confirming the switch-off.
            QTRY_COMPARE(closer->seen.size(), 2);
            closer->answer = "是";
            choose(window.get(), AutoUpdateOff);
            QVERIFY(!autoUpdateChecked(window.get()));
            QCOMPARE(storedSwitch(file), QString("0"));
        }
    }

    // "生产记录" after the update's entries, which keep their places, opens
    // the records view of either window, one a window.
    void recordsEntry()
    {
        setSwitch(UpdateSettings::appFilePath(), "0");
        setSwitch(UpdateSettings::workingDirFilePath(), "0");
        auto vireoWindow = openVireo();
        auto zelkoWindow = std::make_unique<Zelko>();
        // The casts give the list one element type, as the two windows are different classes. The
        // menu is then picked by comparing the pointers.
        for (QWidget *window : {static_cast<QWidget *>(vireoWindow.get()),
                                static_cast<QWidget *>(zelkoWindow.get())}) {
            QMenu *menu = window == vireoWindow.get() ? vireoWindow->updates()->menu()
                                                      : zelkoWindow->updates()->menu();
            const QList<QAction *> actions = menu->actions();
            QCOMPARE(actions.at(CheckNow)->text(), QString("检查升级"));
            QCOMPARE(actions.last()->text(), QString("生产记录"));
            // Triggered twice on purpose: the second time must not create another view.
            // findChildren also shows that the view belongs to its window, although it is a
            // top-level window itself.
            actions.last()->trigger();
            actions.last()->trigger();
            const auto views = window->findChildren<RecordsView *>();
            QCOMPARE(views.size(), 1);
            QVERIFY(views.first()->isVisible() && views.first()->isWindow());
        }
        settle();
        QVERIFY(requests().isEmpty());
    }

    // The Zelko keeps its switch under the working directory, the Vireo
    // beside the executable.
    void twoBaseFolders()
    {
        setSwitch(UpdateSettings::workingDirFilePath(), "1");
        {
            auto vireoWindow = openVireo();
            QVERIFY(!autoUpdateChecked(vireoWindow.get()));
            settle();
            QVERIFY(requests().isEmpty());
        }
        {
            Zelko zelko;
            QVERIFY(autoUpdateChecked(&zelko));
            // Exactly one request: the newer client's question ends the check, so the firmware
            // version file is not asked for.
            QTRY_COMPARE(requests(), QStringList{ClientFile});
            QTRY_COMPARE(closer->seen.size(), 1); // the newer client's question
            closer->answer = "是";
            choose(&zelko, AutoUpdateOff);
        }
        // Switching off in the Zelko wrote "0" to its own file and left the other without any
        // switch.
        QCOMPARE(storedSwitch(UpdateSettings::workingDirFilePath()), QString("0"));
        QCOMPARE(storedSwitch(UpdateSettings::appFilePath()), QString());
    }

    // Current tool: the Zelko is asked for its version (1.3.5), 1.3.6 is
    // downloaded and verified, and its folder shown; a second check finds
    // the programmer current.
    void zelkoFirmwareUpdate()
    {
        server->put(ClientFile, versionFile("1.4.2", "Setup.exe.bin"));
        emu::EmulatedZelko programmer;
        QVERIFY2(programmer.start(), qPrintable(programmer.errorString()));
        QSettings(UpdateSettings::appFilePath(), QSettings::IniFormat)
            .setValue("/ports/extra", programmer.portPath());
        Zelko window;
        QStringList shown;
        window.openFolder = [&](const QString &folder) { shown << folder; };
        window.show();
        formChild<QComboBox>(&window, "comboPort")->setCurrentText(programmer.portPath());
        clickButton(&window, "openOrClosePbt");
        QVERIFY(window.portOpen);

        choose(&window, CheckNow);
        QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 10000);
        // Only the folder is handed on, once and with a closing slash. The verified file stays in
        // it, where its contents are compared with the served firmware below.
        QCOMPARE(shown, QStringList{work.filePath("temp") + "/"});
        QVERIFY(programmer.lastCommand().startsWith("1822_6xxxxx_"));
        // The digits of 1.3.5 read as one number, 135, the same form as the Vireo's 215.
        QCOMPARE(window.firmwareVersionNumber, 135);
        QCOMPARE(requests(), (QStringList{ClientFile, ZelkoFile, ZelkoFirmwarePath,
                                          QString(ZelkoFirmwarePath) + ".sig"}));
        QCOMPARE(closer->seen, QStringList{"固件升级信息|检测到新版本固件Ver1.3.6|"});
        QFile file(work.filePath("temp/zelko_fw_1.3.6.bin"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), zelkoFirmware());

        // Plays a programmer that has been updated in the meantime: the next version reply gives
        // 1.3.6, equal to the offer, so the second check ends with a notice and the folder is not
        // shown again.
        emu::ZelkoMemory memory = programmer.memory();
        memory.versionText = "V1.3.6!\r\n";
        programmer.setMemory(memory);
        choose(&window, CheckNow);
        QTRY_COMPARE_WITH_TIMEOUT(closer->seen.size(), 2, 10000);
        QCOMPARE(closer->seen.at(1), QString("提示|当前已是最新版本！|"));
        QCOMPARE(shown.size(), 1);
        QFile::remove(UpdateSettings::appFilePath());
    }
};

// Supplies main() with the application object that the widgets need. The moc file is included
// after it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestUpdateWorkbench)
#include "tst_update_workbench.moc"
