// Whole Zelko exchanges through the real window and QSerialPort against the
// emulated programmer on a pseudo-terminal: what the programmer keeps is
// what was sent, and every failure ends with the window usable.
#include "emulators/emulatedzelko.h"
#include "formaccess.h"
#include "modalcloser.h"
#include "testbytes.h"
#include "update/updatesettings.h"
#include "workbench/zelko/zelko.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <cstring>
#include <memory>

using emu::ZelkoFault;

namespace {

// The header block of an online download without options, written out:
// n, name, 0, size, 0, CRC, 0, byte sum, 0 (numbers most significant first).
QByteArray headerFor(const QByteArray &image)
{
    const uint16_t crc = crcOf(image);
    uint16_t sum = 0;
    for (const char byte : image)
        sum = uint16_t(sum + uint8_t(byte));
    QByteArray header = QByteArray(1, 3) + "app" + char(0) + char(image.size() >> 8) +
                        char(image.size() & 0xFF) + char(0) + char(crc >> 8) + char(crc & 0xFF) +
                        char(0) + char(sum >> 8) + char(sum & 0xFF) + char(0);
    return header.leftJustified(256, '\0');
}

} // namespace

class TestZelkoExchanges : public QObject
{
    Q_OBJECT

    std::unique_ptr<emu::EmulatedZelko> zelko;
    std::unique_ptr<Zelko> window;
    std::unique_ptr<ModalCloser> closer;
    QTemporaryDir dir;
    QByteArray image;

    QString messages() const
    {
        return formChild<QPlainTextEdit>(window.get(), "plainTextEditMessage")->toPlainText();
    }
    int progress() const { return formChild<QProgressBar>(window.get(), "progressBar")->value(); }

    // An online download of bytes as app.bin, through the button.
    void startDownload(const QByteArray &bytes)
    {
        image = bytes;
        formChild<QLineEdit>(window.get(), "appPathLineEdit")
            ->setText(writeFixture(dir.filePath("app.bin"), image));
        formChild<QCheckBox>(window.get(), "checkBoxResetRun")->setChecked(true);
        clickButton(window.get(), "onlineDownloadPBt");
        QVERIFY(closer->seen.isEmpty());
    }

private slots:
    void init()
    {
        zelko = std::make_unique<emu::EmulatedZelko>();
        QVERIFY2(zelko->start(), qPrintable(zelko->errorString()));
        QSettings(UpdateSettings::appFilePath(), QSettings::IniFormat)
            .setValue("/ports/extra", zelko->portPath());
        window = std::make_unique<Zelko>();
        window->show();
        formChild<QComboBox>(window.get(), "comboPort")->setCurrentText(zelko->portPath());
        clickButton(window.get(), "openOrClosePbt");
        QVERIFY(window->portOpen);
        closer = std::make_unique<ModalCloser>();
    }
    void cleanup()
    {
        closer.reset();
        window.reset();
        zelko.reset();
        QFile::remove(UpdateSettings::appFilePath());
    }

    // 1000 bytes: header, four blocks, EOT, end block; the bar steps to 100.
    void download()
    {
        startDownload(pattern(1000, 3));
        QTRY_VERIFY_WITH_TIMEOUT(messages().contains("> 在线烧录完成 !"), 10000);
        QCOMPARE(zelko->memory().image, image);
        QCOMPARE(zelko->memory().header.left(16), headerFor(image).left(16));
        QCOMPARE(zelko->memory().command, QByteArray("1822_20xx10_410X "));
        QCOMPARE(progress(), 100);
        QVERIFY(closer->seen.isEmpty());
    }

    // 65,536 bytes: block numbers wrap from 255 to 0.
    void longDownload()
    {
        formChild<QComboBox>(window.get(), "mcuType_cBox")->setCurrentIndex(8); // 64 KiB
        startDownload(randomBytes(65536));
        QTRY_VERIFY_WITH_TIMEOUT(messages().contains("> 在线烧录完成 !"), 30000);
        QCOMPARE(zelko->memory().image, image);
    }

    // The read-back buttons against what the programmer keeps.
    void readBacks()
    {
        emu::ZelkoMemory memory = zelko->memory();
        memory.image = QByteArray("123456789");
        memory.eeprom = pattern(256, 4);
        zelko->setMemory(memory);
        clickButton(window.get(), "readCheckSumPBt");
        QTRY_VERIFY(messages().contains("读取校验和：31C3"));
        QCOMPARE(zelko->lastCommand(), QByteArray("1822_4xxx0x_410X "));
        clickButton(window.get(), "readRollingCodePBt");
        QTRY_VERIFY(messages().contains("滚码值："));
        QSignalSpy versions(window->zelkoSession(), &ZelkoSession::versionRead);
        clickButton(window.get(), "readFirmwareVersionPbt");
        QTRY_COMPARE(window->firmwareVersionNumber, 135);
        // Asked for by the operator: told as such, so no update check follows.
        QCOMPARE(versions.size(), 1);
        QCOMPARE(versions.first().value(1).toBool(), true);

        formChild<QComboBox>(window.get(), "mcuType_cBox")->setCurrentIndex(1); // KM2A5207
        clickButton(window.get(), "readEepromPbt");
        QPlainTextEdit *view = formChild<QPlainTextEdit>(window.get(), "plainTextEditEeprom");
        QTRY_COMPARE(view->toPlainText().count('\n'), 9);
        QVERIFY(view->toPlainText().startsWith("回读EEPROM数据："));
        QVERIFY(view->toPlainText().contains(pattern(256, 4).left(16).toHex(' ').toUpper()));
        QCOMPARE(zelko->lastCommand(), QByteArray("1822_9xxx0x_5207 "));
        QVERIFY(closer->seen.isEmpty());
    }

    void readBackRefusals()
    {
        formChild<QComboBox>(window.get(), "mcuType_cBox")->setCurrentIndex(2); // KM2A4362
        clickButton(window.get(), "readEepromPbt");
        QCOMPARE(closer->seen, QStringList{"提示|KM2A4362不支持EEPROM读取！|"});
        clickButton(window.get(), "openOrClosePbt");
        closer->seen.clear();
        for (const char *button :
             {"readCheckSumPBt", "readRollingCodePBt", "readEepromPbt", "readFirmwareVersionPbt"})
            clickButton(window.get(), button);
        QCOMPARE(closer->seen, QStringList({"提示|请打开串口！|", "提示|请打开串口！|",
                                            "提示|请打开串口！|", "提示|请打开串口！|"}));
    }

    void erase()
    {
        clickButton(window.get(), "wipePBt");
        QTRY_VERIFY_WITH_TIMEOUT(messages().contains("> 擦除flash完成 !"), 5000);
        QCOMPARE(progress(), 100);
        QCOMPARE(zelko->lastCommand(), QByteArray("1822_1xxx00_410X "));
    }

    // Faults go to the requests in order: the command line is answered
    // normally, the header block with garbage; nothing more is sent.
    void garbageAbandonsTransfer()
    {
        zelko->injectFault(ZelkoFault::SplitReply);
        zelko->injectFault(ZelkoFault::Garbage);
        startDownload(pattern(1000));
        QTRY_VERIFY(zelko->counters().frames >= 1);
        QTRY_VERIFY(!window->zelkoSession()->operationRunning());
        QTest::qWait(100);
        QCOMPARE(zelko->counters().frames, 1);
        QVERIFY(zelko->memory().image.isEmpty());
        QVERIFY(window->portOpen);
    }
};

QTEST_MAIN(TestZelkoExchanges)
#include "tst_zelko_exchanges.moc"
