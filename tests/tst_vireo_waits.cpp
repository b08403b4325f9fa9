// The Vireo window's two waits against the emulated programmer: the pause
// after a programmer's arrival before its version is asked, and the one
// before the touch test download starts. The window answers events while
// it waits, a click that would take the programmer is refused as busy, a
// waiting firmware keeps waiting, and a removal or a close ends the wait
// with nothing sent to the programmer.
#include "emulators/emulatedvireo.h"
#include "emulators/touchchannels.h"
#include "formaccess.h"
#include "modalcloser.h"
#include "platform/devicename.h"
#include "platform/devicewatcher.h"
#include "testbytes.h"
#include "updatefixtures.h"
#include "vireo/rwthread.h"
#include "workbench/vireo/touchlib.h"
#include "workbench/vireo/touchpage.h"
#include "workbench/vireo/vireo.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <memory>

namespace {

const QString ProgrammerName = deviceInterfaceName(0x0483, 0x5750, QStringLiteral("0001"));
const QString Busy = QStringLiteral("提示|正在执行中，请稍等！|");
// Longer than any test runs: the wait ends only as the test ends it.
const int Forever = 600000;

} // namespace

class TestVireoWaits : public QObject
{
    Q_OBJECT

    emu::EmulatedVireo &vireo = emu::EmulatedVireo::instance();
    std::unique_ptr<Vireo> window;
    QTemporaryDir scratch;

    void build()
    {
        window = std::make_unique<Vireo>();
        window->touchLib()->setParamFilePath(scratch.filePath("touchParam.ini"));
        window->show();
    }
    QString label() const { return formChild<QLabel>(window.get(), "usbStateLabel")->text(); }
    // The event loop runs: a call queued now is made.
    static bool eventLoopRuns()
    {
        QObject context;
        bool ran = false;
        QTimer::singleShot(0, &context, [&ran] { ran = true; });
        return QTest::qWaitFor([&ran] { return ran; }, 5000);
    }
    // What the programmer was sent from index on.
    QList<QByteArray> sentSince(int index) const { return vireo.requests().mid(index); }
    void holdFirmware()
    {
        window->downloadFirmware(
            writeFixture(scratch.filePath("vireo_fw_2.1.6.bin"), UpdateFixture::vireoFirmware()));
        QVERIFY(!window->pendingFirmwarePath().isEmpty());
    }
    // The wait has ended: it does not come back, and nothing followed it.
    void endedWithNothingSent(int sentBefore)
    {
        QVERIFY(!window->waitingAfterArrival());
        QVERIFY(!window->waitingForTouchStart());
        QVERIFY(eventLoopRuns());
        QCOMPARE(sentSince(sentBefore), QList<QByteArray>());
        QVERIFY(vireo.memory().firmware.isEmpty());
        QVERIFY(!window->programmingSession()->programmerWorker().isBusy());
    }

private slots:
    void init()
    {
        vireo.reset();
        emu::setTouchTime(0);
    }
    void cleanup()
    {
        window.reset();
        emu::setTouchTime(-1);
    }

    void arrivalWait_data()
    {
        QTest::addColumn<bool>("closed"); // else the programmer is pulled
        QTest::newRow("programmer pulled") << false;
        QTest::newRow("window closed") << true;
    }
    void arrivalWait()
    {
        QFETCH(bool, closed);
        build();
        window->setArrivalWait(Forever);
        const int sentBefore = vireo.requests().size();
        window->deviceWatcher()->inject(true, ProgrammerName);
        QVERIFY(window->waitingAfterArrival());
        QCOMPARE(label(), QString("调试器已链接"));
        QVERIFY(eventLoopRuns());
        QVERIFY(window->waitingAfterArrival());
        QVERIFY(!window->programmingSession()->programmerWorker().isBusy()); // the version is not asked yet

        holdFirmware();
        ModalCloser closer;
        clickButton(window.get(), "touch_pBt");
        QCOMPARE(closer.seen, QStringList{Busy});

        if (closed) {
            window->close();
            QVERIFY(!window->isVisible());
        } else {
            window->deviceWatcher()->inject(false, ProgrammerName);
            QCOMPARE(label(), QString("调试器已断开"));
        }
        endedWithNothingSent(sentBefore);
    }

    // The panel has let go of the programmer for the touch test download.
    void touchStartWait()
    {
        build();
        clickButton(window.get(), "touch_pBt");
        QTRY_VERIFY(window->touchPage()->modeActive());
        window->setTouchStartWait(Forever);
        window->touchPage()->touchDownLoadFileSlot("KM2B4X687");
        QTRY_VERIFY(window->waitingForTouchStart());
        const int sentBefore = vireo.requests().size();
        QVERIFY(!window->touchPage()->modeActive());
        QVERIFY(eventLoopRuns());
        QVERIFY(window->waitingForTouchStart());

        holdFirmware();
        ModalCloser closer;
        clickButton(window.get(), "touch_pBt");
        QCOMPARE(closer.seen, QStringList{Busy});

        window->close();
        QVERIFY(!window->isVisible());
        QCOMPARE(closer.seen, QStringList{Busy}); // no question: touch mode was left
        endedWithNothingSent(sentBefore);
    }
};

QTEST_MAIN(TestVireoWaits)
#include "tst_vireo_waits.moc"
