// The Vireo window tells a programmer this user may not open from no
// programmer at all, and names the udev rule that lets the user open it.
#include "emulators/emulatedvireo.h"
#include "formaccess.h"
#include "modalcloser.h"
#include "platform/devicename.h"
#include "platform/devicewatcher.h"
#include "station/vireosession.h"
#include "vireo/rwthread.h"
#include "workbench/vireo/burnpage.h"
#include "workbench/vireo/vireo.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QtTest>
#include <memory>

Q_DECLARE_METATYPE(Station::Operation)

class TestVireoAccess : public QObject
{
    Q_OBJECT

    emu::EmulatedVireo &vireo = emu::EmulatedVireo::instance();

    static QString label(Vireo &window)
    {
        return formChild<QLabel>(&window, "usbStateLabel")->text();
    }
    static QString log(Vireo &window)
    {
        return formChild<QPlainTextEdit>(&window, "download_plainTextEdit")->toPlainText();
    }

private slots:
    void init() { vireo.reset(); }

    void labelAndLog_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<bool>("openable");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("ruleNamed");
        QTest::newRow("opened") << true << true << "调试器已连接" << false;
        QTest::newRow("no programmer") << false << true << "调试器打开失败" << false;
        QTest::newRow("no permission") << true << false << "调试器无访问权限" << true;
    }
    void labelAndLog()
    {
        QFETCH(bool, present);
        QFETCH(bool, openable);
        QFETCH(QString, label);
        QFETCH(bool, ruleNamed);
        vireo.setPresent(present);
        vireo.setOpenable(openable);
        Vireo window;
        QCOMPARE(TestVireoAccess::label(window), label);
        QCOMPARE(log(window).contains("70-kelvo-vireo.rules"), ruleNamed);
        QCOMPARE(log(window).contains("sudo udevadm control --reload-rules"), ruleNamed);

        // Once the rule is in place the programmer plugged in again opens.
        vireo.setOpenable(true);
        vireo.setPresent(true);
        window.deviceWatcher()->inject(true,
                                       deviceInterfaceName(0x0483, 0x5750, QStringLiteral("1")));
        QVERIFY(window.programmerOpen());
    }

    // Each burn-page operation ends once, with what the operator was shown.
    void operationEndedFollowsTheLaunchers()
    {
        Vireo window;
        QSignalSpy ended(window.programmingSession(), &Station::Session::ended);
        QMetaObject::invokeMethod(window.burnPage(), "on_readCheckSum_pBt_clicked");
        QVERIFY(ended.wait(5000));
        const auto result = ended.first().first().value<Station::Result>();
        QVERIFY(result.ok());
        // The checksum read, bare: four hex digits.
        QVERIFY2(QRegularExpression("^[0-9A-F]{4}$").match(result.value).hasMatch(),
                 qPrintable(result.value));
        QTRY_VERIFY(!window.programmingSession()->programmerWorker().isBusy());
    }

    // The launchers live on their pages and connect by their names: each
    // button starts its own operation, once.
    void launchersStartTheirOperation_data()
    {
        using Op = Station::Operation;
        QTest::addColumn<QString>("button");
        QTest::addColumn<Op>("operation");
        QTest::newRow("blank check") << "checkEmpty_pBt" << Op::BlankCheck;
        QTest::newRow("rolling code") << "readRollingCode_pBt" << Op::RollingCode;
        QTest::newRow("checksum") << "readCheckSum_pBt" << Op::Checksum;
        QTest::newRow("offline checksum") << "offlineCheckSum_btn" << Op::OfflineCheck;
        QTest::newRow("flash read") << "readFlashBtn" << Op::FlashRead;
        QTest::newRow("serial number") << "getSnCode_pBt" << Op::SerialNumber;
        QTest::newRow("online download") << "onlineDownload_pBt" << Op::Program;
        QTest::newRow("offline download") << "offLineDownload_pBt" << Op::Store;
        QTest::newRow("EEPROM write") << "updataEeprom_pBt" << Op::EepromWrite;
    }
    void launchersStartTheirOperation()
    {
        QFETCH(QString, button);
        QFETCH(Station::Operation, operation);
        ModalCloser closer;
        Vireo window;
        QSignalSpy ended(window.programmingSession(), &Station::Session::ended);
        // click(), not a mouse click: the flash read's button shows only
        // when the settings ask for it.
        formChild<QAbstractButton>(&window, qPrintable(button))->click();
        QVERIFY(ended.wait(5000));
        QTRY_VERIFY(!window.programmingSession()->programmerWorker().isBusy());
        QCoreApplication::processEvents();
        QCOMPARE(ended.count(), 1);
        QCOMPARE(ended.first().first().value<Station::Result>().operation, operation);
    }
};

QTEST_MAIN(TestVireoAccess)
#include "tst_vireo_access.moc"
