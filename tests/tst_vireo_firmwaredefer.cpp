// A downloaded programmer firmware that arrives while the programmer is not
// free (an operation runs, debug printing runs, no programmer, a start the
// programmer never took) waits and is written once the programmer is free:
// never during an operation or debug printing, never lost, and the chip's
// operation runs as if nothing had arrived.
#include "emulators/emulatedvireo.h"
#include "formaccess.h"
#include "modalcloser.h"
#include "platform/devicename.h"
#include "platform/devicewatcher.h"
#include "station/vireosession.h"
#include "testbytes.h"
#include "updatefixtures.h"
#include "vireo/debugassistant.h"
#include "vireo/rwthread.h"
#include "workbench/vireo/touchpage.h"
#include "workbench/vireo/vireo.h"
#include "workerrecords.h"

#include <QComboBox>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

const QString ProgrammerName = deviceInterfaceName(0x0483, 0x5750, QStringLiteral("0001"));
const QString WaitLine = QStringLiteral("Vireo固件已下载，待调试器可用且调试打印关闭后自动更新");
const QString RetryLine = QStringLiteral("Vireo固件未写入，待调试器重新连接后自动更新");
const QString StartLine = QStringLiteral(":开始更新Vireo...");

} // namespace

class TestVireoFirmwareDefer : public QObject
{
    Q_OBJECT

    QTemporaryDir work; // the working directory: downloads land in its "temp"
    emu::EmulatedVireo &vireo = emu::EmulatedVireo::instance();
    std::unique_ptr<Vireo> window;
    std::unique_ptr<ModalCloser> closer;
    QString chosen;

    void open()
    {
        window = std::make_unique<Vireo>();
        setTiming(window->programmingSession()->programmerWorker(), &RWthread::Timing::versionDelay, 50);
        VireoDialogs hooks = window->dialogs();
        hooks.openFile = [this](const QString &, const QString &) { return chosen; };
        window->setDialogs(hooks);
        window->show();
        closer = std::make_unique<ModalCloser>();
    }
    void click(const char *button) { clickButton(window.get(), button); }
    QString log() const
    {
        return formChild<QPlainTextEdit>(window.get(), "download_plainTextEdit")->toPlainText();
    }
    // Where the firmware downloader leaves a verified file.
    QString downloaded(const QString &name, const QByteArray &bytes)
    {
        return writeFixture(QDir(work.path()).filePath("temp/" + name), bytes);
    }
    // Positions in the programmer's requests of the firmware updates' command records.
    QList<int> firmwareUpdatesSent() const
    {
        QList<int> at;
        const QList<QByteArray> sent = vireo.requests();
        for (int i = 0; i < sent.size(); ++i)
            if (sent[i].size() == 9 && uint8_t(sent[i][0]) == 0x1E && uint8_t(sent[i][2]) == 254)
                at << i;
        return at;
    }
    // Nothing starts of itself while the programmer is not free.
    void nothingWritten()
    {
        QTest::qWait(300);
        QVERIFY(firmwareUpdatesSent().isEmpty());
        QVERIFY(!log().contains(StartLine));
        QVERIFY(!window->programmingSession()->programmerWorker().isBusy());
        QVERIFY(!window->pendingFirmwarePath().isEmpty());
        QVERIFY(QFile::exists(window->pendingFirmwarePath()));
    }
    void writtenOnce(const QByteArray &firmware, const QStringList &boxes = {})
    {
        QTRY_VERIFY_WITH_TIMEOUT(log().contains("Vireo更新完成!"), 20000);
        QCOMPARE(vireo.memory().firmware, firmware);
        QCOMPARE(firmwareUpdatesSent().size(), 1);
        QVERIFY(window->pendingFirmwarePath().isEmpty());
        // The worker's end reaches the window in an event after its last
        // line: the window may show the line before it has heard the end.
        QTRY_VERIFY_WITH_TIMEOUT(!window->firmwareUpdateMode(), 5000);
        QCOMPARE(closer->seen, boxes);
    }

private slots:
    void initTestCase() { QVERIFY(QDir::setCurrent(work.path())); }
    void init()
    {
        vireo.reset();
        QDir(work.filePath("temp")).removeRecursively();
    }
    void cleanup()
    {
        closer.reset();
        window.reset();
    }

    // Two downloads arrive while a chip is programmed: the download ends as
    // it would have, then the newer firmware alone is written, unasked.
    void waitsForTheRunningOperation()
    {
        open();
        QSignalSpy ended(window->programmingSession(), &Station::Session::ended);
        const QByteArray image = pattern(5000);
        formChild<QComboBox>(window.get(), "mcuType_cBox")->setCurrentIndex(2); // KM2A5207
        chosen = writeFixture(work.filePath("chip.bin"), image);
        click("loadFirmwareFile_pBt");
        QVERIFY(window->programmingSession()->state().firmwareLoaded);

        click("onlineDownload_pBt");
        QVERIFY(window->programmingSession()->operationRunning());
        const QString older = downloaded("vireo_fw_2.1.5.bin", pattern(2000, 7));
        window->downloadFirmware(older);
        const QString newer = downloaded("vireo_fw_2.1.6.bin", UpdateFixture::vireoFirmware());
        window->downloadFirmware(newer);
        QCOMPARE(log().count(WaitLine), 2);
        // Kept aside from the download folder; the replaced one is gone.
        const QString pending = window->pendingFirmwarePath();
        QCOMPARE(QFileInfo(pending).fileName(), QString("vireo_fw_2.1.6.bin"));
        QVERIFY(QFile::exists(pending));
        QVERIFY(!QFile::exists(newer));
        QVERIFY(QDir(QFileInfo(pending).path()).entryList(QDir::Files) ==
                QStringList{"vireo_fw_2.1.6.bin"});
        // The hold is this user's alone, and what another operator puts in
        // the shared download folder meanwhile is not what gets written.
        const QFile::Permissions owner = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                         QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
        QCOMPARE(QFileInfo(QFileInfo(pending).path()).permissions(), owner);
        writeFixture(newer, pattern(3000, 9));

        writtenOnce(UpdateFixture::vireoFirmware());
        QVERIFY(!QFile::exists(pending)); // the copy set aside goes once written
        QCOMPARE(vireo.memory().firmwareName, QByteArray("vireo_fw_2"));
        QCOMPARE(vireo.memory().flash.left(image.size()), image);
        QTRY_COMPARE(ended.size(), 2);
        const auto chip = ended.at(0).at(0).value<Station::Result>();
        QCOMPARE(chip.operation, Station::Operation::Program);
        QVERIFY(chip.ok());
        QCOMPARE(ended.at(1).at(0).value<Station::Result>().operation,
                 Station::Operation::FirmwareUpdate);
        QVERIFY(log().indexOf(":下载完成!") < log().indexOf(StartLine));
    }

    // Debug printing keeps it waiting, on the burn page too; it is written
    // once printing has stopped and the worker runs.
    void waitsForDebugPrintingToStop_data()
    {
        QTest::addColumn<bool>("stopOnBurnPage"); // the worker's loop runs when printing stops
        QTest::newRow("stopped on the debug page") << false;
        QTest::newRow("stopped while the burn page shows") << true;
    }
    void waitsForDebugPrintingToStop()
    {
        QFETCH(bool, stopOnBurnPage);
        open();
        auto *pages = formChild<QStackedWidget>(window.get(), "stackedWidget");
        click("pbtDebugAssistant");
        click("pbtStartDebug");
        QTRY_VERIFY(vireo.memory().debugForwarding);
        window->downloadFirmware(downloaded("vireo_fw_2.1.6.bin", UpdateFixture::vireoFirmware()));
        QCOMPARE(log().count(WaitLine), 1);
        nothingWritten();

        click("downLoad_pBt");
        QCOMPARE(pages->currentIndex(), 0);
        QVERIFY(window->programmingSession()->debugReader()->runFlag);
        nothingWritten();

        if (stopOnBurnPage) {
            // The hidden page's button, as the slot it was before.
            formChild<QPushButton>(window.get(), "pbtStopDebug")->click();
        } else {
            click("pbtDebugAssistant");
            click("pbtStopDebug");
            QVERIFY(window->programmingSession()->debugReader()->wait(10000));
            nothingWritten(); // the worker stands still on the debug page
            click("downLoad_pBt");
        }
        writtenOnce(UpdateFixture::vireoFirmware());
        QVERIFY(!vireo.memory().debugForwarding);
        // The programmer was told to stop forwarding before the update began.
        const QList<QByteArray> sent = vireo.requests();
        int lastStop = -1;
        for (int i = 0; i < sent.size(); ++i)
            if (uint8_t(sent[i][0]) == 0xFB)
                lastStop = i;
        QVERIFY(lastStop >= 0);
        QVERIFY(lastStop < firmwareUpdatesSent().first());
    }

    // The touch panel has the programmer in touch mode: written once the
    // operator has left it.
    void waitsForTouchModeToEnd()
    {
        open();
        click("touch_pBt");
        QTRY_VERIFY(window->touchPage()->modeActive());
        window->downloadFirmware(downloaded("vireo_fw_2.1.6.bin", UpdateFixture::vireoFirmware()));
        QCOMPARE(log().count(WaitLine), 1);
        nothingWritten();

        closer->answer = "是";
        click("downLoad_pBt");
        QTRY_VERIFY(!window->touchPage()->modeActive());
        writtenOnce(UpdateFixture::vireoFirmware(), {"提示|请确定是否已保存调试参数！|"});
    }

    // No programmer, or one pulled before the window heard of it (the start
    // fails before the programmer takes anything): it waits for the next
    // arrival, which writes it after the arrival's version query.
    void waitsForTheProgrammer_data()
    {
        QTest::addColumn<bool>("pulledUnnoticed");
        QTest::newRow("no programmer") << false;
        QTest::newRow("pulled before the window heard of it") << true;
    }
    void waitsForTheProgrammer()
    {
        QFETCH(bool, pulledUnnoticed);
        vireo.setPresent(pulledUnnoticed);
        open();
        QCOMPARE(bool(window->programmerOpen()), pulledUnnoticed);
        vireo.setPresent(false);
        window->downloadFirmware(downloaded("vireo_fw_2.1.6.bin", UpdateFixture::vireoFirmware()));
        if (pulledUnnoticed) {
            QTRY_VERIFY_WITH_TIMEOUT(log().contains(RetryLine), 10000);
            QVERIFY(log().contains(StartLine));
            QTRY_VERIFY(!window->programmingSession()->operationRunning());
            QVERIFY(!log().contains(WaitLine));
        } else {
            QCOMPARE(log().count(WaitLine), 1);
        }
        // Plugged in again without the window hearing of it: still waiting.
        vireo.setPresent(true);
        QTest::qWait(300);
        QVERIFY(!window->pendingFirmwarePath().isEmpty());
        QVERIFY(QFile::exists(window->pendingFirmwarePath()));
        QVERIFY(vireo.memory().firmware.isEmpty());

        window->deviceWatcher()->inject(true, ProgrammerName);
        QTRY_VERIFY_WITH_TIMEOUT(log().contains("Vireo更新完成!"), 20000);
        QCOMPARE(vireo.memory().firmware, UpdateFixture::vireoFirmware());
        QCOMPARE(window->firmwareVersion(), 142); // the arrival's query went first
        QCOMPARE(firmwareUpdatesSent().size(), 1);
        QVERIFY(window->pendingFirmwarePath().isEmpty());
    }

    // Free programmer: written at once, as before, from where it was
    // downloaded. The same firmware downloaded again while it is written (a
    // second check that raced it) is not written twice.
    void freeProgrammerWritesAtOnce()
    {
        open();
        const QString path = downloaded("vireo_fw_2.1.6.bin", UpdateFixture::vireoFirmware());
        window->downloadFirmware(path);
        QVERIFY(log().contains(StartLine));
        QVERIFY(!QFile::exists(path)); // taken out of the shared download folder
        QVERIFY(window->programmingSession()->operationRunning());
        window->downloadFirmware(downloaded("vireo_fw_2.1.6.bin", UpdateFixture::vireoFirmware()));
        QVERIFY(!log().contains(WaitLine));
        writtenOnce(UpdateFixture::vireoFirmware());
        QTest::qWait(300);
        QCOMPARE(firmwareUpdatesSent().size(), 1);
    }
};

QTEST_MAIN(TestVireoFirmwareDefer)
#include "tst_vireo_firmwaredefer.moc"
