// The touch page against the emulated programmer: the window's reaction to
// each enter/leave result, entering touch mode and reading the key channels,
// the question before leaving and closing, the touch test download and its
// return to touch mode, and the panel's parameter file.
#include "emulators/emulatedvireo.h"
#include "emulators/touchchannels.h"
#include "formaccess.h"
#include "hexrecords.h"
#include "modalcloser.h"
#include "production/models.h"
#include "station/vireosession.h"
#include "testbytes.h"
#include "vireo/rwthread.h"
#include "workbench/vireo/touchlib.h"
#include "workbench/vireo/touchpage.h"
#include "workbench/vireo/touchparams.h"
#include "workbench/vireo/touchrules.h"
#include "workbench/vireo/vireo.h"
#include "workerrecords.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// Whole requests as the emulator records them, two bytes long. touchRequests() picks them out by
// the first byte, and the tests then compare the full array.
const QByteArray Enter = QByteArray::fromHex("e401");
const QByteArray Leave = QByteArray::fromHex("e402");
const QByteArray Read = QByteArray::fromHex("e403");

// Has to give the same path the window builds under its program folder, which in a test is the
// folder of the test program. Unlike TouchRules::touchTestFirmwarePath(), it takes the model name
// without checking it.
QString touchTestFile(const QString &model)
{
    return QCoreApplication::applicationDirPath() + "/hexFile/" + model + "_Touch_TEST_V1.hex";
}

} // namespace

// The tests share one emulated programmer, whose request list proves what was sent and in what
// order. Building the window is left to the tests, since some write their fixtures first and
// touchTestFiles() needs no window.
class TestTouch : public QObject
{
    Q_OBJECT

    emu::EmulatedVireo &vireo = emu::EmulatedVireo::instance();
    std::unique_ptr<Vireo> window;
    QTemporaryDir scratch;

    template <typename T> T *child(const char *name) const
    {
        return formChild<T>(window.get(), name);
    }
    // The page numbers used below are 0 for burn, 1 for IAP, 2 for touch and 3 for debug.
    int page() const { return child<QStackedWidget>("stackedWidget")->currentIndex(); }
    TouchLib *panel() const { return window->touchLib(); }
    QString paramFile() const { return scratch.filePath("touchParam/touchParam.ini"); }
    QTableWidget *table() const { return child<QTableWidget>("touchChannels_table"); }
    // Works for the text columns: 1 is the raw value, 2 the baseline, 6 the key state. Columns 4
    // and 5, threshold and sensitivity, hold spin boxes and are reached through cellWidget().
    QString cell(int row, int column) const { return table()->item(row, column)->text(); }
    // Keeps the order of sending, so first() and last() tell how a touch session began and ended.
    QList<QByteArray> touchRequests() const
    {
        QList<QByteArray> touch;
        for (const QByteArray &request : vireo.requests())
            if (request.startsWith(char(0xE4)))
                touch << request;
        return touch;
    }

    void build()
    {
        window = std::make_unique<Vireo>();
        // Set before the window is shown, so that saving goes to the scratch folder and not to the
        // usual parameter file.
        panel()->setParamFilePath(paramFile());
        window->show();
    }

    // Through the touch button, as the operator enters.
    void enterTouchMode()
    {
        // The mode turns on when the programmer's reply has been handled, hence the wait. A failed
        // check returns from this helper alone, and the calling test runs on.
        QTest::mouseClick(child<QPushButton>("touch_pBt"), Qt::LeftButton);
        QTRY_VERIFY(window->touchPage()->state().modeActive);
        QCOMPARE(page(), 2);
    }

private slots:
    void init()
    {
        vireo.reset();
        // Holds the emulated touch at time 0, when no key is pressed, so that readings can be
        // compared with raw(row, 0).
        emu::setTouchTime(0);
        // Thresholds saved by one test would otherwise load into the next one's panel.
        QFile::remove(paramFile());
    }
    // The fixtures and the binary copies their loading wrote beside them.
    void cleanupTestCase()
    {
        QDir(QCoreApplication::applicationDirPath() + "/hexFile").removeRecursively();
    }
    // Runs after a failed test too, when the window may still be in touch mode and its question
    // would find no one to answer it. The null check covers tests that build no window.
    void cleanup()
    {
        // Closing asks nothing once touch mode is off.
        if (window)
            window->touchPage()->setState({});
        window.reset();
        emu::setTouchTime(-1);
    }

    // The window in touch mode on the touch page hears each result.
    void codeTable_data()
    {
        // Code 1 reports entering touch mode; 2 to 5 report leaving it for the burn page, the IAP
        // page, the settings menu and the debug page.
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<int>("pageAfter");
        QTest::addColumn<bool>("activeAfter");
        QTest::addColumn<bool>("progressShown");
        QTest::addColumn<bool>("workerRuns");
        QTest::addColumn<QStringList>("boxes");
        const QStringList none;
        // A box is noted as its title and its text, each closed by a bar.
        const QStringList failed{"提示|退出Touch调试模式失败！|"};
        QTest::newRow("1 ok") << 1 << true << false << 2 << true << false << true << none;
        // The row starts with the mode on, so a failed entry has to switch it off, not just leave
        // it alone.
        QTest::newRow("1 failed") << 1 << false << false << 2 << false << false << true << none;
        QTest::newRow("2 ok") << 2 << true << false << 0 << false << true << true << none;
        QTest::newRow("3 ok") << 3 << true << false << 1 << false << true << true << none;
        QTest::newRow("4 ok") << 4 << true << false << 2 << false << false << true << none;
        // The one row in which the worker's loop has to stop: leaving for the debug page.
        QTest::newRow("5 ok") << 5 << true << false << 3 << false << false << false << none;
        QTest::newRow("2 failed") << 2 << false << false << 2 << true << false << true << failed;
        QTest::newRow("2 failed, download pending")
            << 2 << false << true << 2 << true << false << true << failed;
        QTest::newRow("3 failed") << 3 << false << false << 2 << true << false << true << failed;
        QTest::newRow("4 failed") << 4 << false << false << 2 << true << false << true << failed;
        QTest::newRow("5 failed") << 5 << false << false << 2 << true << false << true << failed;
        // Codes outside 1 to 5 change nothing, even when reported as good.
        QTest::newRow("0") << 0 << true << false << 2 << true << false << true << none;
        QTest::newRow("6") << 6 << true << false << 2 << true << false << true << none;
    }
    void codeTable()
    {
        QFETCH(int, code);
        QFETCH(bool, ok);
        QFETCH(bool, pending);
        QFETCH(int, pageAfter);
        QFETCH(bool, activeAfter);
        QFETCH(bool, progressShown);
        QFETCH(bool, workerRuns);
        QFETCH(QStringList, boxes);
        build();
        // The three values are modeActive, downloadPending and returnPending, in that order.
        window->touchPage()->setState({true, pending, false});
        child<QStackedWidget>("stackedWidget")->setCurrentIndex(2);
        // Hidden first, so that a visible bar afterwards is the slot's doing.
        child<QProgressBar>("progressBar")->hide();

        // Has to exist before the slot runs, because a modal box would block inside that call.
        ModalCloser closer;
        window->touchPage()->touchInOrOutSlot(uint8_t(code), ok);
        QCOMPARE(page(), pageAfter);
        QCOMPARE(window->touchPage()->state().modeActive, activeAfter);
        QCOMPARE(window->touchPage()->state().downloadPending, pending);
        QCOMPARE(child<QProgressBar>("progressBar")->isVisible(), progressShown);
        QCOMPARE(bool(window->programmingSession()->programmerWorker().loopRunning()), workerRuns);
        QCOMPARE(closer.seen, boxes);
        if (code == 4 && ok) {
            auto *menu = window->findChild<QMenu *>();
            QVERIFY(menu && menu->isVisible());
            menu->hide();
        }
    }

    void enterReadAndLeave()
    {
        build();
        enterTouchMode();
        // The window's page state and the panel each tell whether touch mode is on, and both must
        // agree.
        QVERIFY(panel()->inTouchMode());
        QVERIFY(!child<QProgressBar>("progressBar")->isVisible());
        QCOMPARE(table()->rowCount(), emu::TouchChannels::Channels);

        // At rest every key reads near its baseline.
        panel()->pollChannels();
        QCOMPARE(panel()->lastChannels().count, emu::TouchChannels::Channels);
        for (int row = 0; row < emu::TouchChannels::Channels; ++row) {
            QCOMPARE(cell(row, 1), QString::number(emu::TouchChannels::raw(row, 0)));
            QCOMPARE(cell(row, 2), QString::number(emu::TouchChannels::baseline(row)));
            QCOMPARE(cell(row, 6), QString("松开"));
        }
        // The finger on key 2.
        emu::setTouchTime(2000);
        panel()->pollChannels();
        // Key 2 is channel 1 and row 1, as both count from 0. Its press of at least 590 doesn't
        // reach the 700 set below, so the same reading turns from pressed to released without
        // another poll.
        QVERIFY(panel()->lastChannels().channels[1].difference() >= 590);
        QCOMPARE(cell(1, 6), QString("按下"));
        QCOMPARE(cell(0, 6), QString("松开"));
        // A threshold above the press lets it go.
        qobject_cast<QSpinBox *>(table()->cellWidget(1, 4))->setValue(700);
        QCOMPARE(cell(1, 6), QString("松开"));
        // The timer polls on its own, too.
        const int reads = touchRequests().count(Read);
        QTRY_VERIFY(touchRequests().count(Read) > reads);

        // "否" keeps touch mode and sends nothing.
        ModalCloser closer;
        // The closer answers from inside the click, which returns once the box is gone, so the
        // checks after it need no wait.
        closer.answer = "否";
        QTest::mouseClick(child<QPushButton>("downLoad_pBt"), Qt::LeftButton);
        QCOMPARE(closer.seen, QStringList{"提示|请确定是否已保存调试参数！|"});
        QVERIFY(window->touchPage()->state().modeActive);
        QVERIFY(!touchRequests().contains(Leave));
        QVERIFY(!QFile::exists(paramFile()));

        // "是" saves the parameters, leaves touch mode, then shows the page.
        closer.answer = "是";
        QTest::mouseClick(child<QPushButton>("downLoad_pBt_2"), Qt::LeftButton);
        // The page changes after the programmer has confirmed the exit, not within the click, so
        // it is waited for.
        QTRY_COMPARE(page(), 1);
        QVERIFY(!window->touchPage()->state().modeActive);
        QVERIFY(!panel()->inTouchMode());
        QCOMPARE(touchRequests().first(), Enter);
        QCOMPARE(touchRequests().last(), Leave);
        QSettings saved(paramFile(), QSettings::IniFormat);
        // Row 1 is saved as key2: the file counts keys from 1.
        QCOMPARE(saved.value("key2/threshold").toInt(), 700);

        // Out of touch mode nothing polls.
        const int before = touchRequests().size();
        QTest::qWait(3 * TouchLib::PollIntervalMs);
        QCOMPARE(touchRequests().size(), before);
    }

    // The pages and the menu button each leave through the panel.
    void leavingForEachPage_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("pageAfter");
        QTest::newRow("burn page") << "downLoad_pBt" << 0;
        QTest::newRow("IAP page") << "downLoad_pBt_2" << 1;
        QTest::newRow("debug page") << "pbtDebugAssistant" << 3;
        // The settings menu opens over the touch page, so the page stays at 2 although the mode
        // ends.
        QTest::newRow("settings menu") << "checkUpdata_pBt" << 2;
    }
    void leavingForEachPage()
    {
        QFETCH(QString, button);
        QFETCH(int, pageAfter);
        build();
        enterTouchMode();
        ModalCloser closer;
        closer.answer = "是";
        QTest::mouseClick(child<QPushButton>(qPrintable(button)), Qt::LeftButton);
        QTRY_VERIFY(!window->touchPage()->state().modeActive);
        // The page is compared without a further wait, so it has to change in the same step as the
        // mode.
        QCOMPARE(page(), pageAfter);
        QCOMPARE(touchRequests().last(), Leave);
        if (auto *menu = window->findChild<QMenu *>(); menu && menu->isVisible())
            menu->hide();
    }

    void enterRefusedOrUnanswered()
    {
        build();
        // An injected fault is used up by one request, so each attempt below needs its own.
        vireo.injectFault(emu::Fault::BadStatus);
        QTest::mouseClick(child<QPushButton>("touch_pBt"), Qt::LeftButton);
        // The flag is off from the start, so waiting for it to be off would pass at once. The
        // pause gives a wrong switch time to happen.
        QTest::qWait(50);
        QVERIFY(!window->touchPage()->state().modeActive);
        QCOMPARE(page(), 0);
        QCOMPARE(panel()->stateText(), QString("进入触摸模式失败：编程器拒绝"));

        vireo.injectFault(emu::Fault::NoReply);
        QTest::mouseClick(child<QPushButton>("touch_pBt"), Qt::LeftButton);
        QTest::qWait(50);
        QVERIFY(!window->touchPage()->state().modeActive);
        QVERIFY(panel()->stateText().startsWith("进入触摸模式失败："));
        QVERIFY(panel()->stateText().contains("无应答"));

        // The reply spread over reports of a few bytes still counts.
        vireo.injectFault(emu::Fault::SplitReply);
        enterTouchMode();
    }

    // Broken channel replies leave the last good values and say why; a
    // programmer that has left touch mode stops the polling.
    void brokenChannelReplies()
    {
        build();
        enterTouchMode();
        panel()->pollChannels();
        const QString raw = cell(0, 1);

        // The test runs no event loop between setting a fault and polling, so the panel's timer
        // can't use up the fault first.
        vireo.injectFault(emu::Fault::ShortReply);
        panel()->pollChannels();
        QVERIFY(panel()->stateText().contains("应答格式错误"));
        QCOMPARE(cell(0, 1), raw);
        vireo.injectFault(emu::Fault::BadFcs);
        panel()->pollChannels();
        QVERIFY(panel()->stateText().contains("应答校验错误"));
        vireo.injectFault(emu::Fault::NoReply);
        panel()->pollChannels();
        QVERIFY(panel()->stateText().contains("无应答"));
        // Three malformed or absent replies in a row don't end the mode; the refusal that follows
        // does.
        QVERIFY(panel()->inTouchMode());

        vireo.injectFault(emu::Fault::BadStatus);
        panel()->pollChannels();
        QVERIFY(!panel()->inTouchMode());
        QVERIFY(panel()->stateText().contains("已退出触摸模式"));
    }

    void touchTestDownloadReturnsToTouchMode()
    {
        const QByteArray image = pattern(700, 3);
        // Written before the button is clicked, as the download loads this file from disk.
        writeFixture(touchTestFile("KM2B4X687"), hexrecords::file(image));
        build();
        enterTouchMode();
        child<QComboBox>("touchModel_cBox")->setCurrentText("KM2B4X687");

        QTest::mouseClick(child<QPushButton>("touchDownload_pBt"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(vireo.memory().flash.left(image.size()) == image, 10000);
        QCOMPARE(child<QComboBox>("mcuType_cBox")->currentText(), QString("KM2B4X687"));
        QCOMPARE(child<QLineEdit>("loadFile_lineEdit")->text(), touchTestFile("KM2B4X687"));
        // The flash can be complete before the operation has ended, so the return to touch mode
        // needs a wait of its own.
        QTRY_VERIFY_WITH_TIMEOUT(window->touchPage()->state().modeActive, 10000);
        QVERIFY(panel()->inTouchMode());
        QCOMPARE(page(), 2);
        QVERIFY(!window->touchPage()->state().returnPending);
        QVERIFY(!window->touchPage()->state().downloadPending);

        // Leave, then the download, then back in: never both at once.
        const QList<QByteArray> requests = vireo.requests();
        // The search starts at the last leave and stops at the first 0x1E request after it, so an
        // earlier command can't be mistaken for the download.
        const int left = requests.lastIndexOf(Leave);
        int command = -1;
        for (int i = left + 1; i < requests.size() && command < 0; ++i)
            if (requests[i].startsWith(char(0x1E)))
                command = i;
        QVERIFY(left >= 0 && command > left);
        QCOMPARE(uint8_t(requests[command][2]), uint8_t(1)); // online download
        const int back = requests.lastIndexOf(Enter);
        QVERIFY(back > command);
        // Channel polls begin with 0xE4 too, so this also shows that the panel's timer kept quiet
        // during the download.
        for (int i = left + 1; i < back; ++i)
            QVERIFY(!requests[i].startsWith(char(0xE4)));
    }

    // A failed download is told on the touch page, where the operator looks,
    // and leaves nothing that later switches the window into touch mode.
    void failedTouchTestDownload()
    {
        writeFixture(touchTestFile("KM2B4X687"), hexrecords::file(pattern(700, 3)));
        build();
        // A shorter reply limit keeps the failing handshake from taking long.
        setTiming(window->programmingSession()->programmerWorker(), &RWthread::Timing::reply, 300);
        enterTouchMode();
        ModalCloser closer;
        vireo.injectFaultAfter(1, emu::Fault::BadStatus); // the leave, then the download
        window->touchPage()->touchDownLoadFileSlot("KM2B4X687");
        QTRY_VERIFY_WITH_TIMEOUT(panel()->noticeText().contains("在线下载握手失败!"), 10000);
        // The request to return is cleared after a failure as after a success, so the wipe below
        // can't trigger another return.
        QVERIFY(!window->touchPage()->state().returnPending);
        QTRY_VERIFY(window->touchPage()->state().modeActive);
        QCOMPARE(page(), 2);

        closer.answer = "是";
        QTest::mouseClick(child<QPushButton>("downLoad_pBt"), Qt::LeftButton);
        QTRY_COMPARE(page(), 0);
        // An ordinary operation is run to its end, because that is the moment when a leftover
        // return request would act.
        QTest::mouseClick(child<QPushButton>("wipe_pBt"), Qt::LeftButton);
        QTRY_VERIFY(
            child<QPlainTextEdit>("download_plainTextEdit")->toPlainText().contains("擦除完成!"));
        QTRY_VERIFY(!window->programmingSession()->operationRunning());
        // Leaves time for a late switch into touch mode before checking that there was none.
        QTest::qWait(50);
        QVERIFY(!window->touchPage()->state().modeActive);
        QCOMPARE(page(), 0);
    }

    // A second reader would take the running command's replies: the button
    // is refused while it runs, and the return after a download waits for
    // the command's end.
    void enteringWaitsForARunningCommand()
    {
        build();
        ModalCloser closer;
        // Holding the reply back for 400 ms keeps the worker busy through the steps below.
        vireo.injectFault(emu::Fault::DelayedReply, 400);
        QTest::mouseClick(child<QPushButton>("checkEmpty_pBt"), Qt::LeftButton);
        QTRY_VERIFY(window->programmingSession()->programmerWorker().isBusy());
        QTest::mouseClick(child<QPushButton>("touch_pBt"), Qt::LeftButton);
        QCOMPARE(closer.seen, QStringList{"提示|正在执行中，请稍等！|"});
        QVERIFY(touchRequests().isEmpty());

        // A touch test download's end while the worker still runs.
        window->touchPage()->setState({false, false, true});
        // This result is made up and handed in directly, while the real blank check is still
        // waiting for its reply.
        Station::Result ended;
        ended.operation = Station::Operation::TouchDownload;
        ended.failure = "下载接收返回超时！";
        window->onOperationEnded(ended);
        // The request is taken off at once, though entering itself waits for the worker.
        QVERIFY(!window->touchPage()->state().returnPending);
        QVERIFY(panel()->noticeText().contains("下载接收返回超时！"));
        QVERIFY(touchRequests().isEmpty());
        QTRY_VERIFY(window->touchPage()->state().modeActive);
        // indexOf() gives -1 when nothing entered touch mode and 0 when that came before the
        // command, so a value above 0 rules out both.
        QVERIFY(vireo.requests().indexOf(Enter) > 0);
        QVERIFY(vireo.requests().first().startsWith(char(0x1E)));
        // The blank check still reports its result, so the panel didn't take its reply.
        QTRY_VERIFY(
            child<QPlainTextEdit>("download_plainTextEdit")->toPlainText().contains("空片"));
    }

    // The exit fails while a download is pending: the box, touch mode and
    // the pending download stay; the next good exit for the burn page runs it.
    void failedExitKeepsDownloadPending()
    {
        const QByteArray image = pattern(300, 5);
        writeFixture(touchTestFile("KM2B41658"), hexrecords::file(image));
        build();
        enterTouchMode();

        ModalCloser closer;
        // Hits the request to leave, which goes out ahead of the download, so the download doesn't
        // start.
        vireo.injectFault(emu::Fault::NoReply);
        window->touchPage()->touchDownLoadFileSlot("KM2B41658");
        QTRY_COMPARE(closer.seen, QStringList{"提示|退出Touch调试模式失败！|"});
        QVERIFY(window->touchPage()->state().downloadPending);
        QVERIFY(window->touchPage()->state().modeActive);
        QCOMPARE(page(), 2);
        QCOMPARE(vireo.memory().flash, QByteArray());

        closer.answer = "是";
        // Going to the burn page in the ordinary way picks up the kept download, without naming
        // the model again.
        QTest::mouseClick(child<QPushButton>("downLoad_pBt"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(vireo.memory().flash.left(image.size()) == image, 10000);
        QCOMPARE(child<QComboBox>("mcuType_cBox")->currentText(), QString("KM2B41658"));
        QTRY_VERIFY_WITH_TIMEOUT(window->touchPage()->state().modeActive, 10000);
        QCOMPARE(page(), 2);
    }

    // The chip maker's file is missing: the load failure is shown, the log
    // names where it was looked for, nothing is sent, and the panel is back.
    void missingTouchTestFirmware()
    {
        QFile::remove(touchTestFile("KM2A4X659"));
        build();
        enterTouchMode();
        ModalCloser closer;
        window->touchPage()->touchDownLoadFileSlot("KM2A4X659");
        QTRY_VERIFY(!closer.seen.isEmpty());
        QCOMPARE(closer.seen.first(), QString("提示|无法读取,请检查Hex文件路径!|"));
        QVERIFY(child<QPlainTextEdit>("download_plainTextEdit")
                    ->toPlainText()
                    .contains("未找到Touch测试固件：" + touchTestFile("KM2A4X659")));
        QTRY_VERIFY(window->touchPage()->state().modeActive);
        for (const QByteArray &request : vireo.requests())
            QVERIFY(!request.startsWith(char(0x1E)));
    }

    void closingInTouchMode()
    {
        build();
        enterTouchMode();
        ModalCloser closer;
        closer.answer = "否";
        // The window asks for the chooser through this signal, and a declined question must hold
        // it back.
        QSignalSpy chooser(window.get(), &Vireo::showMainWindow);
        clickButton(window.get(), "pbtDeviceEnum");
        QVERIFY(window->isVisible());
        QCOMPARE(chooser.count(), 0);
        window->close();
        QVERIFY(window->isVisible());
        QVERIFY(!touchRequests().contains(Leave));

        closer.answer = "是";
        window->close();
        QVERIFY(!window->isVisible());
        // Three questions: one for the button, one for the declined close and one for the accepted
        // close.
        QCOMPARE(closer.seen.size(), 3);
        // Checked without a wait, so close() has to send the request to leave before it returns.
        QCOMPARE(touchRequests().last(), Leave);
        QVERIFY(QFile::exists(paramFile()));
    }

    // The three models by their exact names; the demo's samples follow the same rule.
    void touchTestFiles()
    {
        QCOMPARE(TouchRules::touchTestFirmwarePath("/opt/kp", "KM2B41658"),
                 QString("/opt/kp/hexFile/KM2B41658_Touch_TEST_V1.hex"));
        // Model names must match in case. An empty path stands for a model without a touch test.
        QCOMPARE(TouchRules::touchTestFirmwarePath("/opt/kp", "km2b41658"), QString());
        QCOMPARE(TouchRules::touchTestFirmwarePath("/opt/kp", "KM2A410X"), QString());
        // The demo ships a sample for every model the catalogue gives one.
        for (const QString &model : Production::boxNames(Production::ModelBox::VireoBurn)) {
            const QString firmware = TouchRules::touchTestFirmwarePath(KELVO_SAMPLES_DIR, model);
            // Path and catalogue must agree both ways: a model with a touch test has a path, and
            // one without has none.
            QCOMPARE(!firmware.isEmpty(), Production::hasTouchTest(model));
            QVERIFY(firmware.isEmpty() || QFileInfo(firmware).isFile());
            QCOMPARE(QFileInfo(QString(KELVO_SAMPLES_DIR) + "/NONPARAM/" + model).isDir(),
                     Production::hasDemoProject(model));
        }
    }

    void parameterFile()
    {
        build();
        enterTouchMode();
        child<QComboBox>("touchModel_cBox")->setCurrentText("KM2A4X659");
        // Row 0, column 4 is the threshold of key1, and row 3, column 5 the sensitivity of key4.
        // Values left alone are saved too, as their defaults.
        qobject_cast<QSpinBox *>(table()->cellWidget(0, 4))->setValue(150);
        qobject_cast<QSpinBox *>(table()->cellWidget(3, 5))->setValue(7);
        panel()->writeParamToCfgSlot();

        QSettings saved(paramFile(), QSettings::IniFormat);
        QCOMPARE(saved.value("touch/model").toString(), QString("KM2A4X659"));
        QCOMPARE(saved.value("touch/channels").toInt(), 4);
        QCOMPARE(saved.value("key1/threshold").toInt(), 150);
        QCOMPARE(saved.value("key1/sensitivity").toInt(), TouchParams::DefaultSensitivity);
        QCOMPARE(saved.value("key4/sensitivity").toInt(), 7);
        QCOMPARE(saved.value("key2/threshold").toInt(), TouchParams::DefaultThreshold);
        QVERIFY(panel()->stateText().contains(paramFile()));

        // A new panel starts from the file; values out of range read as defaults.
        saved.setValue("key2/threshold", 0);
        // Text that isn't a number falls back just as the zero above does, while the good values
        // of the other keys are kept.
        saved.setValue("key3/sensitivity", "loud");
        // Writes the changes to disk now, since load() is given the path and not this object.
        saved.sync();
        const TouchParams::Settings loaded = TouchParams::load(paramFile());
        QCOMPARE(loaded.model, QString("KM2A4X659"));
        QCOMPARE(loaded.channels.size(), 4);
        QCOMPARE(loaded.channels[0].threshold, 150);
        QCOMPARE(loaded.channels[1].threshold, TouchParams::DefaultThreshold);
        QCOMPARE(loaded.channels[2].sensitivity, TouchParams::DefaultSensitivity);
        QCOMPARE(loaded.channels[3].sensitivity, 7);

        // A file that cannot be written is said so; the one there stays.
        QFile blocker(scratch.filePath("blocked"));
        // An ordinary file stands where a folder is needed, so saving below it fails whatever the
        // user's rights. A read-only folder wouldn't stop root.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        panel()->setParamFilePath(scratch.filePath("blocked/touchParam.ini"));
        panel()->writeParamToCfgSlot();
        QVERIFY(panel()->stateText().contains("参数保存失败"));
    }
};

QTEST_MAIN(TestTouch)
#include "tst_touch.moc"
