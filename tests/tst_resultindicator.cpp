// The result strip under both windows against the emulated programmers: a
// chip's end reads 良品 on green or 不良 on red with the text the log shows,
// any other operation's 完成 or 失败, the next start clears it; the strip
// names the programmer the window drives, and hiding it moves nothing.
#include "emulators/emulatedvireo.h"
#include "emulators/emulatedzelko.h"
#include "formaccess.h"
#include "modalcloser.h"
#include "platform/devicename.h"
#include "platform/devicewatcher.h"
#include "station/vireosession.h"
#include "station/zelkosession.h"
#include "testbytes.h"
#include "update/updatesettings.h"
#include "vireo/rwthread.h"
#include "widgets/resultindicator.h"
#include "workbench/vireo/vireo.h"
#include "workbench/zelko/zelko.h"
#include "workerrecords.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <memory>

using State = ResultIndicator::State;

// Lets State travel in a QVariant, which the test data columns and QFETCH need. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(ResultIndicator::State)

namespace {

// Used for plugging in and for pulling out alike, even when the second emulated programmer is the
// one present.
const QString VireoName = deviceInterfaceName(0x0483, 0x5750, QStringLiteral("0001"));

// One set of troubles for both emulators; each test maps it to its own emulator's faults. In
// vireoEnds() Status becomes BadStatus and Garbage becomes ShortReply. The columns carry it as
// int, so it needs no metatype.
enum Trouble { None, Silence, Status, Garbage };

// What the operator sees of the strip: the word, the text, and the colour
// behind them as green, red, gray or none.
struct Seen
{
    QString word;
    QString detail;
    QString tone;
};

// Judges the colour from the painted strip, not from a property, by comparing one pixel inside the
// panel with one just outside it. State and colour are thus checked independently of each other.
Seen seenOn(const QMainWindow *window)
{
    auto *strip = formChild<QWidget>(window, "resultStatusBar");
    auto *panel = formChild<QWidget>(window, "resultPanel");
    const QImage image = strip->grab().toImage();
    // The geometry is relative to the panel's parent, so it fits the image only as long as the
    // panel is a direct child of the strip and a pixel of the image is a pixel of the widget.
    const QRect area = panel->geometry();
    // QRect::right() is the last column inside: for a panel over columns 0 to 199 this reads
    // column 196, and the pixel below reads 201, outside it.
    const QColor c = image.pixelColor(area.right() - 3, area.center().y());
    const QColor around = image.pixelColor(area.right() + 2, area.top() + 1);
    QString tone = QStringLiteral("none");
    // A lead of more than 60 between the channels is needed, so a slightly tinted gray is not
    // taken for a result: green 180 over red 100 is green, 140 over 100 is not. Gray counts only
    // if it differs from the surroundings; else there is no panel colour at all.
    if (c.green() > c.red() + 60)
        tone = QStringLiteral("green");
    else if (c.red() > c.green() + 60)
        tone = QStringLiteral("red");
    else if (c != around)
        tone = QStringLiteral("gray");
    return {formChild<QLabel>(window, "resultWord")->text(),
            formChild<QLabel>(window, "resultDetail")->text(), tone};
}

ResultIndicator *stripOf(const QMainWindow *window)
{
    return formChild<ResultIndicator>(window, "resultStatusBar");
}

QString programmerShown(const QMainWindow *window)
{
    return formChild<QLabel>(window, "programmerLabel")->text();
}

} // namespace

// A test opens a window, lets run() press a button and wait for the session's end, then compares
// the strip's state, texts and colour with the result that came with the signal. The Vireo
// emulator is one shared instance put back by init(); the Zelko emulator is made anew by
// openZelko().
class TestResultIndicator : public QObject
{
    Q_OBJECT

    emu::EmulatedVireo &vireo = emu::EmulatedVireo::instance();
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<emu::EmulatedZelko> zelko;
    // Held by pointer so that cleanup() can choose the order in which windows, emulator and folder
    // go.
    std::unique_ptr<Vireo> vireoWindow;
    std::unique_ptr<Zelko> zelkoWindow;
    std::unique_ptr<ModalCloser> closer;
    // Watches the session of the window opened last. With both windows open, as in
    // hidingMovesNothing(), that is the one openZelko() set.
    std::unique_ptr<QSignalSpy> ended;

    QString vireoLog() const
    {
        return formChild<QPlainTextEdit>(vireoWindow.get(), "download_plainTextEdit")
            ->toPlainText();
    }
    QString zelkoLog() const
    {
        return formChild<QPlainTextEdit>(zelkoWindow.get(), "plainTextEditMessage")->toPlainText();
    }

    void openVireo()
    {
        vireoWindow = std::make_unique<Vireo>();
        RWthread &worker = vireoWindow->programmingSession()->programmerWorker();
        // Short reply waits, set before an operation can start, let the silence row end well
        // within the 20 seconds that run() allows.
        setTiming(worker, &RWthread::Timing::reply, 300);
        setTiming(worker, &RWthread::Timing::slowReply, 300);
        vireoWindow->show();
        ended = std::make_unique<QSignalSpy>(vireoWindow->programmingSession(),
                                             &Station::Session::ended);
    }
    void openZelko()
    {
        zelko = std::make_unique<emu::EmulatedZelko>();
        QVERIFY2(zelko->start(), qPrintable(zelko->errorString()));
        // The emulator's port is entered after start(), when its path is known, and before the
        // window is made, so the window can find it. The QSettings object is a temporary; its
        // destruction at the end of the statement writes the file.
        QSettings(UpdateSettings::appFilePath(), QSettings::IniFormat)
            .setValue("/ports/extra", zelko->portPath());
        zelkoWindow = std::make_unique<Zelko>();
        zelkoWindow->show();
        formChild<QComboBox>(zelkoWindow.get(), "comboPort")->setCurrentText(zelko->portPath());
        clickButton(zelkoWindow.get(), "openOrClosePbt");
        QVERIFY(zelkoWindow->portOpen);
        // Either session's signal carries a Station::Result as its first argument, which is what
        // lets run() serve both windows.
        ended = std::make_unique<QSignalSpy>(zelkoWindow->zelkoSession(), &ZelkoSession::ended);
    }
    // The button's operation to its end (and a refusal's, queued after it).
    Station::Result run(QMainWindow *window, const QString &button)
    {
        // Counted before the click, so an end signalled during the click is seen as well;
        // QSignalSpy::wait() would miss that one and run into its timeout.
        const int before = ended->size();
        clickButton(window, qPrintable(button));
        if (!QTest::qWaitFor([&] { return ended->size() > before; }, 20000))
            qFatal("%s did not end", qPrintable(button));
        return ended->last().first().value<Station::Result>();
    }

private slots:
    void init()
    {
        // The emulator outlives each test, so faults and presence set by the one before have to be
        // undone here.
        vireo.reset();
        dir = std::make_unique<QTemporaryDir>();
        qputenv("KELVO_TRACE_DB", dir->filePath("trace.sqlite").toLocal8Bit());
        writeFixture(dir->filePath("fw.bin"), pattern(3000));
        writeFixture(dir->filePath("app.bin"), pattern(1000));
        closer = std::make_unique<ModalCloser>();
    }
    void cleanup()
    {
        // The spy goes before the session it watches, and the Zelko window before the emulator
        // whose port it may hold open.
        ended.reset();
        closer.reset();
        vireoWindow.reset();
        zelkoWindow.reset();
        zelko.reset();
        // Without this the next test would find the port of an emulator that no longer exists
        // among the extra ports.
        QFile::remove(UpdateSettings::appFilePath());
        dir.reset();
    }

    // The rows keep one rule: operations that end a chip read Good or Bad, other operations Done
    // or Failed, and one called off leaves the strip Idle. The same fault therefore reads 不良 after
    // programming and 失败 after a checksum.
    void vireoEnds_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("firmware"); // an image named on the burn page
        QTest::addColumn<int>("trouble");
        QTest::addColumn<State>("state");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("tone");

        QTest::newRow("program") << "onlineDownload_pBt" << true << int(None) << State::Good
                                 << "良品"
                                 << "green";
        QTest::newRow("program, silence")
            << "onlineDownload_pBt" << true << int(Silence) << State::Bad << "不良"
            << "red";
        QTest::newRow("program, programmer refuses")
            << "onlineDownload_pBt" << true << int(Status) << State::Bad << "不良"
            << "red";
        // Refused before anything is burned, yet still Bad and not Failed: the button decides the
        // pair of words, not how far the operation came.
        QTest::newRow("program, refused: no image")
            << "onlineDownload_pBt" << false << int(None) << State::Bad << "不良"
            << "red";
        // Needs no image on the burn page, since it takes the application file that vireoEnds()
        // names in every row.
        QTest::newRow("IAP") << "appUpdata_pBt" << false << int(None) << State::Good << "良品"
                             << "green";
        // Stores the image for offline use and ends no chip, so success is gray 完成 and not green
        // 良品.
        QTest::newRow("store") << "offLineDownload_pBt" << true << int(None) << State::Done
                               << "完成"
                               << "gray";
        QTest::newRow("checksum") << "readCheckSum_pBt" << false << int(None) << State::Done
                                  << "完成"
                                  << "gray";
        QTest::newRow("checksum, programmer refuses")
            << "readCheckSum_pBt" << false << int(Status) << State::Failed << "失败"
            << "red";
        QTest::newRow("blank check, garbage")
            << "checkEmpty_pBt" << false << int(Garbage) << State::Failed << "失败"
            << "red";
        // Answered "否": nothing sent, nothing to tell.
        QTest::newRow("programmer firmware, called off")
            << "vireoFirmware_pBt" << false << int(None) << State::Idle << ""
            << "none";
    }
    void vireoEnds()
    {
        QFETCH(QString, button);
        QFETCH(bool, firmware);
        QFETCH(int, trouble);
        QFETCH(State, state);
        QFETCH(QString, word);
        QFETCH(QString, tone);

        openVireo();
        QWidget *w = vireoWindow.get();
        formChild<QComboBox>(w, "mcuType_cBox")->setCurrentIndex(2); // KM2A5207
        formChild<QLineEdit>(w, "loadFile_lineEdit")
            ->setText(firmware ? dir->filePath("fw.bin") : QString());
        formChild<QLineEdit>(w, "appFilePath_lineEdit")->setText(dir->filePath("app.bin"));
        // Changed on a copy of the present hooks and set back whole, so the other dialogs keep
        // theirs.
        VireoDialogs hooks = vireoWindow->dialogs();
        hooks.openFile = [this](const QString &, const QString &) {
            return dir->filePath("fw.bin");
        };
        vireoWindow->setDialogs(hooks);
        // Calls off the programmer firmware row at its question.
        closer->answer = "否";
        QCOMPARE(seenOn(vireoWindow.get()).tone, QString("none"));
        // Injected only after the window is open and filled in, so the fault is there for the
        // operation under test.
        if (trouble == Silence)
            vireo.injectFault(emu::Fault::NoReply);
        else if (trouble == Status)
            vireo.injectFault(emu::Fault::BadStatus);
        else if (trouble == Garbage)
            vireo.injectFault(emu::Fault::ShortReply);
        const Station::Result result = run(vireoWindow.get(), button);
        // The end can be signalled while the worker is still winding down; the second click below
        // should meet an idle one.
        QTRY_VERIFY(!vireoWindow->programmingSession()->programmerWorker().isBusy());

        QCOMPARE(stripOf(vireoWindow.get())->state(), state);
        const Seen seen = seenOn(vireoWindow.get());
        QCOMPARE(seen.word, word);
        QCOMPARE(seen.tone, tone);
        QCOMPARE(seen.detail, result.failure);
        // Idle is named apart from ok(), so the row called off must show an empty detail whatever
        // ok() says about it.
        if (result.ok() || state == State::Idle) {
            QVERIFY(seen.detail.isEmpty());
        } else { // what the log or the box told
            QVERIFY(!seen.detail.isEmpty());
            // Some failures are told in the log and refusals may come in a message box, so either
            // place will do, but the wording has to be the same.
            QVERIFY2(vireoLog().contains(seen.detail) ||
                         closer->seen.join('\n').contains(seen.detail),
                     qPrintable(vireoLog() + closer->seen.join('\n')));
        }

        // The next start clears it while it runs.
        vireo.injectFault(emu::Fault::DelayedReply, 300);
        // The delay keeps the operation running during the checks that follow. None of them runs
        // the event loop, so the strip has to be cleared within the click itself.
        const int before = ended->size();
        clickButton(w, "readRollingCode_pBt");
        QVERIFY(vireoWindow->programmingSession()->operationRunning());
        QCOMPARE(stripOf(vireoWindow.get())->state(), State::Idle);
        const Seen cleared = seenOn(vireoWindow.get());
        QVERIFY(cleared.word.isEmpty() && cleared.detail.isEmpty());
        QCOMPARE(cleared.tone, QString("none"));
        QTRY_COMPARE_WITH_TIMEOUT(ended->size(), before + 1, 10000);
        QCOMPARE(seenOn(vireoWindow.get()).word, QString("完成"));
    }

    void zelkoEnds_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("rolling"); // the rolling code box ticked
        QTest::addColumn<int>("trouble");
        QTest::addColumn<State>("state");
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("tone");

        QTest::newRow("program") << "onlineDownloadPBt" << false << int(None) << State::Good
                                 << "良品"
                                 << "green";
        QTest::newRow("program, silence")
            << "onlineDownloadPBt" << false << int(Silence) << State::Bad << "不良"
            << "red";
        // The port and the chip are fine here; the ticked rolling code box alone makes the online
        // download a refusal.
        QTest::newRow("program, refused: rolling code online")
            << "onlineDownloadPBt" << true << int(None) << State::Bad << "不良"
            << "red";
        // Erasing works on the chip but does not finish one, so it reads 完成 on gray.
        QTest::newRow("erase") << "wipePBt" << false << int(None) << State::Done << "完成"
                               << "gray";
        QTest::newRow("checksum") << "readCheckSumPBt" << false << int(None) << State::Done
                                  << "完成"
                                  << "gray";
        QTest::newRow("checksum, garbage")
            << "readCheckSumPBt" << false << int(Garbage) << State::Failed << "失败"
            << "red";
    }
    void zelkoEnds()
    {
        QFETCH(QString, button);
        QFETCH(bool, rolling);
        QFETCH(int, trouble);
        QFETCH(State, state);
        QFETCH(QString, word);
        QFETCH(QString, tone);

        openZelko();
        QWidget *w = zelkoWindow.get();
        formChild<QComboBox>(w, "mcuType_cBox")->setCurrentIndex(3); // KM2A41275
        formChild<QLineEdit>(w, "appPathLineEdit")->setText(dir->filePath("app.bin"));
        // Set in both directions, so a row does not depend on the state the window starts with.
        formChild<QCheckBox>(w, "rollingCodeCheckBox")->setChecked(rolling);
        QCOMPARE(seenOn(zelkoWindow.get()).tone, QString("none"));
        if (trouble == Silence)
            zelko->injectFault(emu::ZelkoFault::Silence);
        else if (trouble == Garbage)
            zelko->injectFault(emu::ZelkoFault::Garbage);
        const Station::Result result = run(zelkoWindow.get(), button);

        QCOMPARE(stripOf(zelkoWindow.get())->state(), state);
        const Seen seen = seenOn(zelkoWindow.get());
        QCOMPARE(seen.word, word);
        QCOMPARE(seen.tone, tone);
        QCOMPARE(seen.detail, result.failure);
        if (result.ok()) {
            QVERIFY(seen.detail.isEmpty());
        } else { // what the view or the box told
            QVERIFY(!seen.detail.isEmpty());
            // As for the Vireo, the detail must repeat words the operator was given in the log or
            // in a box.
            QVERIFY2(zelkoLog().contains(seen.detail) ||
                         closer->seen.join('\n').contains(seen.detail),
                     qPrintable(zelkoLog() + closer->seen.join('\n')));
        }

        // The next start clears it while it runs.
        zelko->clearFaults();
        // Replies are withheld until releaseHeld(), so the operation cannot end during the checks,
        // however slow the machine is.
        zelko->injectFault(emu::ZelkoFault::Hold);
        const int before = ended->size();
        clickButton(w, "readRollingCodePBt");
        QVERIFY(zelkoWindow->zelkoSession()->operationRunning());
        QCOMPARE(stripOf(zelkoWindow.get())->state(), State::Idle);
        const Seen cleared = seenOn(zelkoWindow.get());
        QVERIFY(cleared.word.isEmpty() && cleared.detail.isEmpty());
        QCOMPARE(cleared.tone, QString("none"));
        // Waits until the emulator really holds a reply; released any sooner, there would be
        // nothing to let go.
        QTRY_VERIFY_WITH_TIMEOUT(zelko->heldReplies() > 0, 5000);
        zelko->releaseHeld();
        QTRY_COMPARE_WITH_TIMEOUT(ended->size(), before + 1, 10000);
        QCOMPARE(seenOn(zelkoWindow.get()).word, QString("完成"));
    }

    // Serial and firmware once it answered; another programmer plugged in is
    // not named with the first one's firmware; nothing once it is gone.
    void vireoProgrammerShown()
    {
        openVireo();
        QCOMPARE(programmerShown(vireoWindow.get()), QString("调试器序列号：EMU0001  固件版本：—"));
        vireoWindow->deviceWatcher()->inject(true, VireoName);
        // The version is asked for after the plug event and answered through the event loop, so
        // the label needs a retry here. Removal below is compared at once, as it has to take
        // effect inside inject().
        QTRY_COMPARE(programmerShown(vireoWindow.get()),
                     QString("调试器序列号：EMU0001  固件版本：142"));
        QCOMPARE(vireoWindow->programmingSession()->identity().firmware, QString("142"));

        vireoWindow->deviceWatcher()->inject(false, VireoName);
        QCOMPARE(programmerShown(vireoWindow.get()), QString());

        // The second programmer, its version not asked (power-down upgrade).
        vireo.setPresent(false);
        emu::EmulatedVireo::setAttached(2);
        // With the first of two programmers absent, the one found is EMU0002.
        emu::EmulatedVireo::device(0).setPresent(false);
        // Ticked before the plug event, so the version is not asked. The dash then proves that 142
        // from the first programmer was not carried over.
        formChild<QCheckBox>(vireoWindow.get(), "chkBox")->setChecked(true);
        vireoWindow->deviceWatcher()->inject(true, VireoName);
        QCOMPARE(programmerShown(vireoWindow.get()), QString("调试器序列号：EMU0002  固件版本：—"));
        QCOMPARE(vireoWindow->programmingSession()->identity().firmware, QString());
        // The number attached is static and would otherwise reach into the tests that follow.
        emu::EmulatedVireo::setAttached(1);
    }

    // Port and firmware once it answered; nothing once the port is closed;
    // the firmware is asked again after the port is opened again.
    void zelkoProgrammerShown()
    {
        openZelko();
        const QString port = zelko->portPath();
        QCOMPARE(programmerShown(zelkoWindow.get()), "串口：" + port + "  固件版本：—");
        // Here the version comes only from this button; opening the port shows the dash.
        run(zelkoWindow.get(), "readFirmwareVersionPbt");
        QCOMPARE(programmerShown(zelkoWindow.get()), "串口：" + port + "  固件版本：135");
        QCOMPARE(seenOn(zelkoWindow.get()).word, QString("完成"));

        clickButton(zelkoWindow.get(), "openOrClosePbt");
        QCOMPARE(programmerShown(zelkoWindow.get()), QString());
        // The same button closes and opens. The port path is unchanged, yet 135 must not come
        // back: another programmer may sit behind it by now.
        clickButton(zelkoWindow.get(), "openOrClosePbt");
        QCOMPARE(programmerShown(zelkoWindow.get()), "串口：" + port + "  固件版本：—");
        QCOMPARE(zelkoWindow->zelkoSession()->identity().firmware, QString());

        zelko->stop(); // the adapter pulled
        // The window notices the lost port by itself, through its event loop, so this has to be
        // waited for.
        QTRY_VERIFY(!zelkoWindow->portOpen);
        QCOMPARE(programmerShown(zelkoWindow.get()), QString());
    }

    // The strip lies under the form: the form keeps the size it was drawn
    // at, shown or hidden, and the operator's choice is kept.
    void hidingMovesNothing()
    {
        openVireo();
        openZelko();
        // Taken before anything is toggled. The Vireo form is held against fixed numbers, the
        // Zelko form against its own start, whose size is checked below: a menu bar of 22 leaves
        // 1000 by 738.
        const QList<QPair<QMainWindow *, QRect>> forms = {
            {vireoWindow.get(), QRect(0, 0, 972, 724)},
            {zelkoWindow.get(), zelkoWindow->centralWidget()->geometry()}};
        QCOMPARE(forms.first().first->centralWidget()->geometry(), forms.first().second);
        QCOMPARE(forms.last().second.size(), QSize(1000, 760 - zelkoWindow->menuBar()->height()));
        for (const auto &form : forms) {
            QMainWindow *window = form.first;
            ResultIndicator *strip = stripOf(window);
            QVERIFY(strip->resultShown());
            const int height = window->height();
            clickButton(window, "resultToggle");
            QVERIFY(!strip->resultShown());
            QVERIFY(!formChild<QWidget>(window, "resultPanel")->isVisible());
            QVERIFY(formChild<QWidget>(window, "programmerLabel")->isVisible());
            // Layout follows in the event loop, hence the retry. The form must keep its rectangle
            // while the window gives up the height of the panel.
            QTRY_COMPARE(window->centralWidget()->geometry(), form.second);
            QVERIFY(window->height() < height);
            clickButton(window, "resultToggle");
            QVERIFY(strip->resultShown());
            QTRY_COMPARE(window->centralWidget()->geometry(), form.second);
            QCOMPARE(window->height(), height);
        }

        // Hidden, it stays hidden in the next window.
        clickButton(vireoWindow.get(), "resultToggle");
        // Leaves a dangling window pointer in forms; from here on only the stored rectangle may be
        // used.
        zelkoWindow.reset();
        zelkoWindow = std::make_unique<Zelko>();
        zelkoWindow->show();
        // The choice was made in the Vireo window and holds for a new Zelko window, so both
        // windows share it.
        QVERIFY(!stripOf(zelkoWindow.get())->resultShown());
        QCOMPARE(zelkoWindow->centralWidget()->geometry(), forms.last().second);
    }
};

QTEST_MAIN(TestResultIndicator)
#include "tst_resultindicator.moc"
