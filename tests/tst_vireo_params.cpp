// The burn page's parameters and file loading through the real window: the
// EEPROM controls that follow the model, EEPROM files, the information
// record, and HEX/BIN/BLX loading with every size limit.
#include "emulators/emulatedvireo.h"
#include "formaccess.h"
#include "images/blx.h"
#include "modalcloser.h"
#include "testbytes.h"
#include "vireo/rwthread.h"
#include "workbench/vireo/burnpage.h"
#include "workbench/vireo/iappage.h"
#include "workbench/vireo/vireo.h"
#include "workerrecords.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// Each test drives a real Vireo window over the emulated programmer: it sets widgets by object
// name or calls a page's loader, then reads the outcome from the form, from the session's next
// command and from the messages that were shown. A file travels from a temporary folder through
// the stubbed open dialog into the page, and from there into the packed information record. Window
// and folder are new for each test and each data row, while the emulator is one shared instance
// that has to be reset first.
class TestVireoParams : public QObject
{
    Q_OBJECT

    std::unique_ptr<Vireo> window;
    // Holds the fixtures of one test; tests also look here for files the window writes itself.
    std::unique_ptr<QTemporaryDir> dir;
    // It is read when the dialog opens, so a test sets it before the click. Empty stands for a
    // cancelled dialog. init() does not clear it, so a test that needs the cancelled case clears
    // it itself.
    QString chosen; // what the stubbed file dialog answers

    // Callers use the result without a check, so the name and the widget type must both match the
    // form.
    template <typename T> T *child(const char *name) const
    {
        return formChild<T>(window.get(), name);
    }
    void click(const char *button) { clickButton(window.get(), button); }
    QString text(const char *lineEdit) const { return child<QLineEdit>(lineEdit)->text(); }
    // Copies count bytes of the packed record starting at offset, so a result stays as it was when
    // a later load repacks the record.
    QByteArray info(int offset, int count) const
    {
        return QByteArray(
            reinterpret_cast<const char *>(window->programmingSession()->nextCommand().infoRecord) +
                offset,
            count);
    }

    // Returns the full path, ready to be put into chosen or handed to a loader. The name may
    // include a subfolder, as in "fw/app.bin".
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        return writeFixture(dir->filePath(name), bytes);
    }

private slots:
    void init()
    {
        emu::EmulatedVireo::instance().reset();
        dir = std::make_unique<QTemporaryDir>();
        window = std::make_unique<Vireo>();
        // The hooks are taken, changed in one place and put back, so the window's other dialogs
        // keep their behaviour.
        VireoDialogs hooks = window->dialogs();
        hooks.openFile = [this](const QString &, const QString &) { return chosen; };
        window->setDialogs(hooks);
        window->show();
    }
    void cleanup()
    {
        // The window goes first, while the folder its loaded files came from still exists.
        window.reset();
        dir.reset();
    }

    void modelControlsEeprom_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<bool>("eeprom");
        QTest::addColumn<bool>("bigFlash");
        // Indexed by the model's position in mcuType_cBox: models 0, 1 and 4 have no EEPROM
        // controls, and only model 8 counts as big flash.
        const bool expected[] = {false, false, true, true, false, true, true, true, true};
        for (int model = 0; model < 9; ++model)
            QTest::newRow(qPrintable(QString::number(model)))
                << model << expected[model] << (model == 8);
    }
    void modelControlsEeprom()
    {
        QFETCH(int, model);
        QFETCH(bool, eeprom);
        QFETCH(bool, bigFlash);
        // A combo box signals only a changed index. Choosing model 0 while it is already at 0
        // would run no handler, so that row starts from 1 and the others start from 0.
        child<QComboBox>("mcuType_cBox")->setCurrentIndex(model == 0 ? 1 : 0); // make it a change
        // The box, the path and the session flag are all set beforehand, so a model without EEPROM
        // has something to clear. For model 1 all three must be gone after the switch; for model 2
        // all three must survive it.
        child<QCheckBox>("clear_cBox")->setChecked(true);
        child<QLineEdit>("loadEepromFile_lineEdit")->setText("x.txt");
        window->programmingSession()->setEepromAfterDownload(true);
        child<QComboBox>("mcuType_cBox")->setCurrentIndex(model);
        QCOMPARE(child<QGroupBox>("eeprom_gBox")->isEnabled(), eeprom);
        QCOMPARE(child<QCheckBox>("clear_cBox")->isEnabled(), eeprom);
        QCOMPARE(child<QCheckBox>("clear_cBox")->isChecked(), eeprom);
        QCOMPARE(text("loadEepromFile_lineEdit").isEmpty(), !eeprom);
        QCOMPARE(window->programmingSession()->nextCommand().eepromAfterDownload, eeprom);
        QCOMPARE(window->programmingSession()->nextCommand().bigFlashModel, bigFlash);
        QCOMPARE(window->burnPage()->modelName(), child<QComboBox>("mcuType_cBox")->currentText());
    }

    // Walks the EEPROM boxes through one session in order: refused without data, loaded, switched
    // on and off, excluded by erasing, then a bad file and a model without EEPROM. The steps build
    // on each other, so the order matters.
    void eepromFileAndBoxes()
    {
        // Must exist before the first click that raises a message, since a modal box would
        // otherwise hold up the test. It records each message as title and text separated by bars.
        ModalCloser closer;
        child<QComboBox>("mcuType_cBox")->setCurrentIndex(2); // KM2A5207: every second byte
        click("eeprom_checkBox");
        QCOMPARE(closer.seen, QStringList{"提示|请先载入需要更新的EEPROM数据！|"});
        QVERIFY(!child<QCheckBox>("eeprom_checkBox")->isChecked());

        // Spaces and line breaks both separate the hex values. For this model each value is
        // followed by a zero byte, so 0A 0B 0C becomes 0a 00 0b 00 0c 00.
        chosen = writeFile("e.txt", "0A 0B\r\n0C");
        click("loadEepromFile_pBt");
        QVERIFY(window->programmingSession()->state().eepromLoaded);
        QCOMPARE(text("loadEepromFile_lineEdit"), chosen);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(
                                window->programmingSession()->nextCommand().eepromData),
                            6)
                     .toHex(' '),
                 QByteArray("0a 00 0b 00 0c 00"));

        click("eeprom_checkBox");
        QVERIFY(child<QCheckBox>("eeprom_checkBox")->isChecked());
        QVERIFY(!child<QCheckBox>("clear_cBox")->isEnabled());
        QVERIFY(window->programmingSession()->nextCommand().eepromAfterDownload);
        click("eeprom_checkBox");
        QVERIFY(child<QCheckBox>("clear_cBox")->isEnabled());

        // Erasing the EEPROM excludes programming it.
        click("eeprom_checkBox");
        // Ticking the EEPROM box has just disabled this one, and a disabled box ignores clicks. It
        // is enabled by hand to reach the handler that makes the two exclusive.
        child<QCheckBox>("clear_cBox")->setEnabled(true);
        click("clear_cBox");
        QVERIFY(!child<QCheckBox>("eeprom_checkBox")->isChecked());
        QVERIFY(!child<QGroupBox>("eeprom_gBox")->isEnabled());
        QVERIFY(window->programmingSession()->nextCommand().eraseEepromAfterDownload);
        QVERIFY(!window->programmingSession()->nextCommand().eepromAfterDownload);
        click("clear_cBox");
        QVERIFY(child<QGroupBox>("eeprom_gBox")->isEnabled());
        QVERIFY(!window->programmingSession()->nextCommand().eraseEepromAfterDownload);

        closer.seen.clear();
        // XY is not hex. The earlier good load had set the loaded flag, so this also shows that a
        // failed load withdraws it. Two messages come, one naming the bad character and one for
        // the failed load.
        chosen = writeFile("bad.txt", "01 XY");
        click("loadEepromFile_pBt");
        QVERIFY(!window->programmingSession()->state().eepromLoaded);
        QCOMPARE(closer.seen,
                 (QStringList{"提示|eeprom数据中有非法字符！|", "提示|载入EEPROM数据失败！|"}));

        closer.seen.clear();
        child<QComboBox>("mcuType_cBox")->setCurrentIndex(4);
        child<QGroupBox>("eeprom_gBox")->setEnabled(true); // as a package import may leave it
        click("eeprom_checkBox");
        QCOMPARE(closer.seen, QStringList{"提示|KM2A4362不支持EEPROM烧录！|"});
    }

    void packedFromTheForm()
    {
        child<QCheckBox>("burnTimes_checkBox")->setChecked(true);
        child<QLineEdit>("burnTimes_lineEdit")->setText("1000");
        child<QCheckBox>("rollingCode_checkBox")->setChecked(true);
        child<QLineEdit>("rollinginitial_lineEdit")->setText("12345678");
        child<QLineEdit>("stepValue_lineEdit")->setText("1");
        child<QCheckBox>("restoration_checkBox")->setChecked(true);
        QVERIFY(window->burnPage()->packProductionInfo());
        // Multi-byte numbers are stored low byte first. The burn count is read as decimal, so 1000
        // is 0x3E8 and gives e8 03 00 00. The rolling code is read as hex, so 12345678 gives 78 56
        // 34 12; read as decimal it would give 4e 61 bc 00.
        QCOMPARE(info(23, 15).toHex(' '),
                 QByteArray("e8 03 00 00 78 56 34 12 01 00 00 00 00 01 00"));

        ModalCloser closer;
        // The letter would be valid hex but is illegal in a decimal count. Packing fails as a
        // whole and the option's own box is unticked.
        child<QLineEdit>("burnTimes_lineEdit")->setText("12a");
        QVERIFY(!window->burnPage()->packProductionInfo());
        QVERIFY(!child<QCheckBox>("burnTimes_checkBox")->isChecked());
        QCOMPARE(closer.seen, QStringList{"提示|输入的烧录次数值中有非法字符，请重新输入！|"});
    }

    void firmwareFormats()
    {
        // 300 bytes is a multiple of neither 16 nor 256, so the HEX form ends in a short record
        // and the download needs a second, partly filled step.
        const QByteArray image = pattern(300);
        // The form shows four upper-case hex digits padded with zeros, so 0xab would read 00AB.
        const QString crc =
            QStringLiteral("%1").arg(crcOf(image), 4, 16, QLatin1Char('0')).toUpper();

        chosen = writeFile("fw/app.bin", image);
        click("loadFirmwareFile_pBt");
        QVERIFY(window->programmingSession()->state().firmwareLoaded);
        QCOMPARE(text("fileSizelineEdit"), QString("300"));
        QCOMPARE(text("checkSum_lineEdit"), crc);
        QCOMPARE(text("loadFile_lineEdit"), chosen);
        // The record holds the file name without folder or extension. The explicit length of 4
        // keeps the closing zero in the comparison.
        QCOMPARE(info(2, 4), QByteArray("app\0", 4));
        QCOMPARE(window->programmingSession()->nextCommand().totalSteps, 2.0);

        // The same image as HEX: 16-byte records from address 0x1000.
        QByteArray hex;
        // 300 bytes make 18 full records and a last one of 12 bytes, with length 0C at address
        // 0x1120. The checksum field is a fixed 00, so the test depends on the loader accepting
        // that.
        for (int at = 0; at < image.size(); at += 16) {
            const QByteArray data = image.mid(at, 16);
            hex += ":" + QByteArray::number(data.size(), 16).rightJustified(2, '0').toUpper() +
                   QByteArray::number(0x1000 + at, 16).rightJustified(4, '0').toUpper() + "00" +
                   data.toHex().toUpper() + "00\r\n";
        }
        hex += ":00000001FF\r\n";
        // The upper-case extension must be recognised too. Size and checksum match the binary
        // load, so the 0x1000 bytes below the first address are not counted as image.
        chosen = writeFile("fw/image.HEX", hex);
        click("loadFirmwareFile_pBt");
        QCOMPARE(text("fileSizelineEdit"), QString("300"));
        QCOMPARE(text("checkSum_lineEdit"), crc);
        // The test never wrote this file: loading a HEX leaves the converted binary beside it.
        QVERIFY(QFile::exists(dir->filePath("fw/image.bin")));

        // BLX: count and SN into the record; online burning is off for it.
        BlxHeader header{{0, 0, 0, 5}, {1, 2, 3, 4, 5, 6, 7, 8}};
        chosen = writeFile(
            "r.blx", packBlx(header, reinterpret_cast<const uint8_t *>(image.constData()), 300));
        click("loadFirmwareFile_pBt");
        QVERIFY(window->programmingSession()->state().imageIsBlx);
        QCOMPARE(text("fileSizelineEdit"), QString("300"));
        // The count is stored high byte first in the header and low byte first in the record, so 0
        // 0 0 5 becomes 05 00 00 00. The SN bytes keep their order.
        QCOMPARE(info(38, 12).toHex(' '), QByteArray("05 00 00 00 01 02 03 04 05 06 07 08"));
        QVERIFY(!child<QPushButton>("onlineDownload_pBt")->isEnabled());
        QVERIFY(!child<QGroupBox>("burnTimes_gBox")->isEnabled());

        // A plain image loaded after a BLX must undo its effects: online burning returns and the
        // count and SN bytes go back to zero, so nothing of the BLX reaches the next burn.
        chosen = dir->filePath("fw/app.bin");
        click("loadFirmwareFile_pBt");
        QVERIFY(!window->programmingSession()->state().imageIsBlx);
        QVERIFY(child<QPushButton>("onlineDownload_pBt")->isEnabled());
        QCOMPARE(info(38, 12), QByteArray(12, '\0'));
    }

    // Five picks give three messages. The cancelled dialog reports a failed load, while the CJK
    // folder and the empty file add no message.
    void firmwareRefusals()
    {
        ModalCloser closer;
        chosen.clear();
        click("loadFirmwareFile_pBt");
        chosen = writeFile("名字/app.bin", pattern(10)); // CJK in the folder only: fine
        click("loadFirmwareFile_pBt");
        QVERIFY(window->programmingSession()->state().firmwareLoaded);
        chosen = writeFile("固件.bin", pattern(10));
        click("loadFirmwareFile_pBt");
        chosen = writeFile("notes.txt", "x");
        // Set by hand so the check below proves that the refusal clears the flag, whatever the
        // picks before it left behind.
        window->programmingSession()->setFirmwareLoaded(true);
        click("loadFirmwareFile_pBt");
        QVERIFY(!window->programmingSession()
                     ->state()
                     .firmwareLoaded); // an unknown type is not reported as loaded
        chosen = writeFile("empty.bin", "");
        click("loadFirmwareFile_pBt");
        QCOMPARE(closer.seen, (QStringList{"提示|载入固件数据失败！|",
                                           "提示|固件名中有中文字符，请修改成英文字符！|",
                                           "提示|不支持的文件类型，请选择hex、bin或blx文件！|"}));
    }

    void firmwareLimits_data()
    {
        // The model is the index in mcuType_cBox; the row name is only a label. Each limit is 16
        // bytes short of a whole number of kilobytes, such as 4096 - 16 = 4080 and 62 * 1024 - 16
        // = 63472.
        QTest::addColumn<int>("model");
        QTest::addColumn<int>("limit");
        QTest::newRow("KM2A410X") << 0 << 4080;
        QTest::newRow("KM2A41093") << 1 << 4080;
        QTest::newRow("KM2A5207") << 2 << 16368;
        QTest::newRow("KM2A4362") << 4 << 8176;
        QTest::newRow("KM2B4X687") << 7 << 16368;
        QTest::newRow("KM2A4X659") << 8 << 63472;
    }
    void firmwareLimits()
    {
        QFETCH(int, model);
        QFETCH(int, limit);
        child<QComboBox>("mcuType_cBox")->setCurrentIndex(model);
        ModalCloser closer;
        // The exact limit is accepted and one byte more is refused. The refused file leaves the
        // path of the accepted one on the form.
        QVERIFY(window->burnPage()->loadFirmware(writeFile("fit.bin", pattern(limit))));
        QVERIFY(!window->burnPage()->loadFirmware(writeFile("over.bin", pattern(limit + 1))));
        QCOMPARE(closer.seen, QStringList{"提示|app文件大小超过，请重新载入！|"});
        QCOMPARE(text("loadFile_lineEdit"), dir->filePath("fit.bin"));
    }

    void pageOneLimits_data()
    {
        // These indexes belong to the page's own model lists, where KM2A5207 is 0 and not 2. App
        // and boot limits add up to 16 bytes less than the whole flash: 14576 + 1792 = 16368 and
        // 14512 + 1856 = 16368.
        QTest::addColumn<int>("model");
        QTest::addColumn<int>("appLimit");
        QTest::addColumn<int>("bootLimit");
        QTest::addColumn<QString>("bootMessage");
        QTest::newRow("KM2A5207") << 0 << 14576 << 1792 << "boot文件超过1.75K，请重新载入！";
        QTest::newRow("KM2A4362") << 2 << 6384 << 1792 << "boot文件超过1.75K，请重新载入！";
        QTest::newRow("KM2B41658") << 4 << 14512 << 1856 << "boot文件超过1.8125K，请重新载入！";
    }
    void pageOneLimits()
    {
        QFETCH(int, model);
        QFETCH(int, appLimit);
        QFETCH(int, bootLimit);
        QFETCH(QString, bootMessage);
        // The IAP and the merge side each have a model list; both are set so that every load below
        // is measured against the same model.
        child<QComboBox>("mcuIapType_cBox")->setCurrentIndex(model);
        child<QComboBox>("mcuMergeType_cBox")->setCurrentIndex(model);
        ModalCloser closer;
        QVERIFY(window->iapPage()->loadIapApp(writeFile("app.bin", pattern(appLimit))));
        QVERIFY(!window->iapPage()->loadIapApp(writeFile("app2.bin", pattern(appLimit + 1))));
        QVERIFY(window->iapPage()->loadMergeApp(writeFile("app.bin", pattern(appLimit))));
        QCOMPARE(window->iapPage()->mergeAppLength(), quint32(appLimit));
        QVERIFY(!window->iapPage()->loadMergeApp(writeFile("app2.bin", pattern(appLimit + 1))));
        // A refused merge app or boot file drops the length of the one accepted before it, so a
        // merge cannot go on with the old half.
        QCOMPARE(window->iapPage()->mergeAppLength(), 0u);
        QVERIFY(window->iapPage()->loadBootFile(writeFile("boot.bin", pattern(bootLimit))));
        QCOMPARE(window->iapPage()->bootLength(), quint32(bootLimit));
        QVERIFY(!window->iapPage()->loadBootFile(writeFile("boot2.bin", pattern(bootLimit + 1))));
        QCOMPARE(window->iapPage()->bootLength(), 0u);
        // One message for each oversized file: IAP app, merge app and boot.
        QCOMPARE(closer.seen.size(), 3);
        QCOMPARE(closer.seen.last(), "提示|" + bootMessage + "|");
    }

    void cancelledPageOneDialogChangesNothing()
    {
        child<QLineEdit>("appFilePath_lineEdit")->setText("/keep/app.bin");
        chosen.clear();
        click("appFileLoad_pBt");
        click("bootFileLoad_pBt");
        click("appFile_pBt");
        QCOMPARE(text("appFilePath_lineEdit"), QString("/keep/app.bin"));
    }

    void loadersRefuseWhileBusy()
    {
        // The delay must be queued before the command starts. It keeps the worker busy for about
        // half a second, and the click has to fall within that time.
        emu::EmulatedVireo::instance().injectFault(emu::Fault::DelayedReply, 500);
        window->programmingSession()->programmerWorker().startCommand(commandJob(5, window->programmingSession()->nextCommand()));
        ModalCloser closer;
        chosen = writeFile("app.bin", pattern(10));
        click("loadFirmwareFile_pBt");
        QVERIFY(!window->programmingSession()->state().firmwareLoaded);
        QCOMPARE(closer.seen, QStringList{"提示|正在执行中，请稍等！|"});
        // Lets the command finish before cleanup() destroys the window that owns the worker.
        QTRY_VERIFY(!window->programmingSession()->programmerWorker().isBusy());
    }

    // Missing halves are told before a busy programmer; a merge with both
    // halves waits for it and writes nothing.
    void mergeRefusesWhileBusy()
    {
        ModalCloser closer;
        emu::EmulatedVireo::instance().injectFault(emu::Fault::DelayedReply, 500);
        window->programmingSession()->programmerWorker().startCommand(commandJob(5, window->programmingSession()->nextCommand()));
        click("merge_pBt");
        QCOMPARE(closer.seen, QStringList{"提示|请载入文件!|"});

        closer.seen.clear();
        // Both loads succeed although the worker is busy: only the merge itself is held back.
        QVERIFY(window->iapPage()->loadBootFile(writeFile("boot.bin", pattern(100))));
        QVERIFY(window->iapPage()->loadMergeApp(writeFile("app.bin", pattern(200))));
        // The loaders were called directly and not through their buttons, so the path field is
        // filled in here.
        child<QLineEdit>("appPath_lineEdit")->setText(dir->filePath("app.bin"));
        click("merge_pBt");
        QCOMPARE(closer.seen, QStringList{"提示|正在执行中，请稍等！|"});
        QCOMPARE(QDir(dir->path()).entryList({"*_boot_app.bin"}), QStringList());
        QTRY_VERIFY(!window->programmingSession()->programmerWorker().isBusy());
    }
};

// The tests use widgets, so they need the full application object this macro creates. The moc file
// is included because a Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestVireoParams)
#include "tst_vireo_params.moc"
