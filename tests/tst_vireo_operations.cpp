// Every operation of the burn page and page 1 through the real window,
// worker and frame layer against the emulated programmer: what the
// programmer holds afterwards is what the operator asked for, and every
// failure ends with its text and an idle, usable window.
#include "emulators/emulatedvireo.h"
#include "formaccess.h"
#include "hexrecords.h"
#include "images/blx.h"
#include "modalcloser.h"
#include "platform/devicewatcher.h"
#include "station/vireosession.h"
#include "testbytes.h"
#include "vireo/debugassistant.h"
#include "vireo/rwthread.h"
#include "workbench/vireo/vireo.h"
#include "workerrecords.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using emu::Fault;

// Each test drives the window as an operator would: it picks options, puts a path in `chosen`,
// clicks a load button and then an operation's button through run(). The outcome is read from
// different sides: vireo.memory() for what the programmer holds, operationsSent() for what it was
// told to do, log() for the text, and closer->seen for the message boxes. init() builds a new
// window for every row, so no test depends on another.
class TestVireoOperations : public QObject
{
    Q_OBJECT

    emu::EmulatedVireo &vireo = emu::EmulatedVireo::instance();
    // Holds the files a test writes, and is also the folder the openFolder hook answers with, so
    // created files land here and disappear with it.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Vireo> window;
    // Answers the message boxes and lists them in `seen` as "title|text|". Tests clear that list
    // before the step whose boxes they compare.
    std::unique_ptr<ModalCloser> closer;
    // The path the next file dialog returns. The hook reads it at the moment of the click, so it
    // has to be set before each load button is clicked.
    QString chosen;

    // Finds a widget of the window by its object name, so renaming a widget in the form means
    // renaming it in these tests too.
    template <typename T> T *child(const char *name) const
    {
        return formChild<T>(window.get(), name);
    }
    void click(const char *button) { clickButton(window.get(), button); }
    void check(const char *box, bool on = true) { child<QCheckBox>(box)->setChecked(on); }
    void setText(const char *lineEdit, const QString &text)
    {
        child<QLineEdit>(lineEdit)->setText(text);
    }
    QString log() const { return child<QPlainTextEdit>("download_plainTextEdit")->toPlainText(); }

    // Runs a button's operation to its end.
    void run(const char *button)
    {
        click(button);
        // Ended: its record written, the window told.
        QTRY_VERIFY_WITH_TIMEOUT(!window->programmingSession()->operationRunning(), 20000);
        // The session's end and the worker's idle state are separate conditions. Both are waited
        // for so that the next step doesn't start on a busy worker.
        QTRY_VERIFY(!window->programmingSession()->programmerWorker().isBusy());
        QTest::qWait(20); // let the last queued reports arrive
    }

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        return writeFixture(dir->filePath(name), bytes);
    }

    // Loads through the same button as the operator, so the size is checked against the model
    // selected at this moment. Tests with large images select their model first. It overwrites
    // `chosen`, and the fixed name fw.bin is what later shows up as "fw" in the offline
    // information.
    void loadFirmware(const QByteArray &image)
    {
        chosen = writeFile("fw.bin", image);
        click("loadFirmwareFile_pBt");
        QVERIFY(window->programmingSession()->state().firmwareLoaded);
    }

    // Lists the operation codes the programmer received, in order. A command is a 9-byte request
    // that starts with 0x1E and carries its code in the third byte; other requests, such as data
    // blocks, are skipped. An erase followed by a download gives {8, 1}.
    QList<uint8_t> operationsSent() const
    {
        QList<uint8_t> ops;
        for (const QByteArray &r : vireo.requests())
            if (uint8_t(r[0]) == 0x1E && r.size() == 9)
                ops << uint8_t(r[2]);
        return ops;
    }

private slots:
    void init()
    {
        // The programmer is reset before the window exists, because the window takes up whatever
        // programmer is present when it opens. The reset also drops the faults and memory left by
        // the previous test.
        vireo.reset();
        dir = std::make_unique<QTemporaryDir>();
        window = std::make_unique<Vireo>();
        // Sets how long the worker waits for a reply. The silent-programmer cases have to run into
        // these waits and still end within the limits the tests allow.
        setTiming(window->programmingSession()->programmerWorker(), &RWthread::Timing::reply, 300);
        setTiming(window->programmingSession()->programmerWorker(), &RWthread::Timing::slowReply, 300);
        // Starts from the window's own set of dialogs and replaces just the ones a test needs, so
        // the others keep their behaviour.
        VireoDialogs hooks = window->dialogs();
        hooks.openFile = [this](const QString &, const QString &) { return chosen; };
        hooks.openFolder = [this] { return dir->path(); };
        window->setDialogs(hooks);
        window->show();
        closer = std::make_unique<ModalCloser>();
    }
    // The order matters: the window's hooks read `dir`, so the window is destroyed before the
    // folder goes.
    void cleanup()
    {
        closer.reset();
        window.reset();
        dir.reset();
    }

    void blankCheckAndErase()
    {
        run("checkEmpty_pBt");
        QVERIFY(log().contains(":正在查询..."));
        QVERIFY(log().contains(":当前芯片为空片!"));

        child<QComboBox>("mcuType_cBox")->setCurrentIndex(4); // KM2A4362: 32 steps
        run("wipe_pBt");
        QVERIFY(log().contains(":擦除完成!"));
        QCOMPARE(child<QProgressBar>("progressBar")->value(), 100);
        // Code 9 is the blank check and 8 the erase, in the order the two buttons were run.
        QCOMPARE(operationsSent(), (QList<uint8_t>{9, 8}));
        // The programmer gets the box's index plus one on this page: index 4 arrives as 5.
        QCOMPARE(vireo.memory().lastModel, 5);
        QCOMPARE(vireo.memory().lastRate, 40);
    }

    // A HEX file whose extended segments share offsets loads as it always
    // did, with one warning line when loaded and none at each download.
    void hexWithOverlappingSegmentsWarnsOnce()
    {
        using namespace hexrecords;
        // Builds an extended linear address record, whose two data bytes are the upper half of the
        // address, high byte first. ela(1) therefore moves the records after it to 0x10000.
        const auto ela = [](int upper) {
            return record(0x04, 0, QByteArray(1, '\0') + char(upper));
        };
        // "abcd" fills offsets 0x10 to 0x13 of the first segment and "XYZ" offsets 0x12 to 0x14 of
        // the second. Without their upper addresses they share 0x12 and 0x13, which is the 2 bytes
        // from 0x0012 that the warning names.
        chosen = writeFile("fw.hex", data(0x10, "abcd") + '\n' + ela(1) + '\n' + data(0x12, "XYZ") +
                                         '\n' + end() + '\n');
        click("loadFirmwareFile_pBt");
        QVERIFY(window->programmingSession()->state().firmwareLoaded);
        QCOMPARE(log().count("警告:hex文件中不同扩展段的数据重叠"), 1);
        QVERIFY2(log().contains("偏移0x0012起，共2字节"), qPrintable(log()));
        run("onlineDownload_pBt");
        QVERIFY(log().contains("下载完成!"));
        QCOMPARE(log().count("警告:hex文件中不同扩展段的数据重叠"), 1);
    }

    // With the flash erase box the download follows the erase.
    void onlineDownloadAfterErase()
    {
        const QByteArray image = pattern(5000);
        child<QComboBox>("mcuType_cBox")->setCurrentIndex(2); // KM2A5207: up to 16,368 bytes
        loadFirmware(image);
        check("clear_checkBox");
        child<QComboBox>("transmissionRtae_cBox")->setCurrentIndex(3); // 50K
        run("onlineDownload_pBt");
        // Erase and download are two commands, so the test waits for the download's own end text
        // and then for an idle worker, instead of relying on the first end that run() sees.
        QTRY_VERIFY(log().contains(":下载完成!"));
        QTRY_VERIFY(!window->programmingSession()->programmerWorker().isBusy());
        QCOMPARE(operationsSent(), (QList<uint8_t>{8, 1}));
        QCOMPARE(vireo.memory().flash.left(image.size()), image);
        // The rate goes out in units of 10K: 50K arrives as 5.
        QCOMPARE(vireo.memory().lastRate, 5);
        QCOMPARE(child<QProgressBar>("progressBar")->value(), 100);
        QVERIFY(closer->seen.isEmpty());
    }

    // An erase's end that finds another operation running (not the download's
    // erase) touches nothing of it.
    void downloadAfterEraseWaitsItsTurn()
    {
        loadFirmware(pattern(300));
        check("clear_checkBox");
        // The delayed reply keeps the checksum read under way while the erase's end is reported by
        // hand below.
        vireo.injectFault(Fault::DelayedReply, 300);
        click("readCheckSum_pBt");
        QVERIFY(window->programmingSession()->programmerWorker().isBusy());
        // A copy of the 9-byte command record taken before the slot runs. The running operation
        // was built from this record, so a download prepared too early would show up as a
        // difference.
        const QByteArray record(
            reinterpret_cast<const char *>(window->programmingSession()->nextCommand().cmdRecord),
            9);
        // Called directly to stand for an erase's end. With the erase box ticked and firmware
        // loaded, a download would be ready to follow if the slot didn't look at what is running.
        window->eraseOkSlot();
        QVERIFY(closer->seen.isEmpty());
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(
                                window->programmingSession()->nextCommand().cmdRecord),
                            9),
                 record);
        QTRY_VERIFY(!window->programmingSession()->programmerWorker().isBusy());
        // Code 6 is the checksum read; a download that slipped in would add a 1.
        QCOMPARE(operationsSent(), QList<uint8_t>{6});
    }

    // A download that would be refused after the erase leaves the chip alone.
    void refusedDownloads_data()
    {
        // An empty `setting` means the image size itself is the reason for the refusal; "eeprom"
        // and "count" name the option that causes it.
        QTest::addColumn<int>("model");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("message");
        QTest::newRow("image over the model's limit") << 2 << ""
                                                      << "提示|app文件大小超过，请重新载入！|";
        QTest::newRow("EEPROM on a model without") << 0 << "eeprom"
                                                   << "提示|KM2A410X不支持EEPROM更新！|";
        QTest::newRow("bad burn count") << 8 << "count"
                                        << "提示|烧录次数需要大于0，请重新输入！|";
    }
    void refusedDownloads()
    {
        QFETCH(int, model);
        QFETCH(QString, setting);
        QFETCH(QString, message);
        child<QComboBox>("mcuType_cBox")->setCurrentIndex(8); // KM2A4X659: up to 63,472 bytes
        // The image is loaded under a model with room for it, so that loading succeeds and the
        // refusal comes from the download. 20000 bytes fit within 63,472 but not within the 16,368
        // of model 2; the other rows use 1000 bytes so that size plays no part.
        loadFirmware(pattern(setting.isEmpty() ? 20000 : 1000));
        child<QComboBox>("mcuType_cBox")->setCurrentIndex(model);
        // With this box ticked an erase would go out first, so the empty list of operations below
        // proves that the check comes before the erase.
        check("clear_checkBox");
        // The offline download refuses the same way, with one box.
        for (const char *button : {"onlineDownload_pBt", "offLineDownload_pBt"}) {
            // Set again for each button, because a refusal may have cleared the option and the
            // second button would then have nothing to refuse.
            if (setting == "eeprom")
                check("eeprom_checkBox");
            if (setting == "count") {
                check("burnTimes_checkBox"); // the refusal clears it
                setText("burnTimes_lineEdit", "0");
            }
            closer->seen.clear();
            run(button);
            QCOMPARE(closer->seen, QStringList{message});
            QCOMPARE(operationsSent(), QList<uint8_t>{});
        }
    }

    void offlineDownloadStoresImageAndOptions()
    {
        const QByteArray image = pattern(3000);
        loadFirmware(image);
        check("burnTimes_checkBox");
        setText("burnTimes_lineEdit", "1000");
        check("rollingCode_checkBox");
        setText("rollinginitial_lineEdit", "87654321");
        setText("stepValue_lineEdit", "1");
        check("autoBurn_checkBox");
        check("clear_checkBox");
        run("offLineDownload_pBt");
        QVERIFY(log().contains(":开始离线下载..."));
        QVERIFY(log().contains(":下载完成!"));
        const emu::VireoMemory memory = vireo.memory();
        QCOMPARE(memory.offlineImage, image);
        QCOMPARE(memory.lastOfflineOperation, 5);
        // The erase option travels inside the stored information; an erase command sent to the
        // chip would appear here as 8.
        QCOMPARE(operationsSent(), QList<uint8_t>{5}); // no erase command first
        const QByteArray info = memory.offlineInfo;
        // The image's name starts at byte 2 of the information, without its extension and ended by
        // a zero: fw.bin becomes "fw".
        QCOMPARE(info.mid(2, 3), QByteArray("fw\0", 3));
        // Bytes 19 to 22 hold the length and then the checksum, each low byte first. The length
        // 3000 is 0x0BB8 and so reads b8 0b.
        QCOMPARE(info.mid(19, 4), QByteArray::fromHex("b80b") +
                                      QByteArray(1, char(crcOf(image) & 0xFF)) +
                                      QByteArray(1, char(crcOf(image) >> 8)));
        // Numbers are stored low byte first in four bytes each: the burn count 1000 is 0x3E8 and
        // reads e8 03 00 00, the rolling code 87654321 is taken as hex and reads 21 43 65 87, and
        // the step 1 reads 01 00 00 00.
        QCOMPARE(info.mid(23, 15).toHex(' '),
                 QByteArray("e8 03 00 00 21 43 65 87 01 00 00 00 01 00 00"));
        QCOMPARE(int(info[50]), 1);
        QCOMPARE(int(info[51]), 0);

        // The checksum read answers the stored image's checksum.
        run("readCheckSum_pBt");
        // The checksum is shown as four upper-case hex digits, padded with zeros: 0xA3 would read
        // 00A3.
        QVERIFY(log().contains(
            ":校验和：" +
            QStringLiteral("%1").arg(crcOf(image), 4, 16, QLatin1Char('0')).toUpper()));
        // The rolling code starts at the value sent with the image.
        run("readRollingCode_pBt");
        QVERIFY(log().contains(":滚码值：87 65 43 21"));
    }

    void eepromWriteThenRead()
    {
        child<QComboBox>("mcuType_cBox")->setCurrentIndex(3); // KM2A5207B
        QByteArray text;
        // Writes 128 values as hex text, 16 to a line, from 10 up to 8f. Starting at 16 gives each
        // value two digits.
        for (int i = 0; i < 128; ++i)
            text += QByteArray::number(i + 16, 16) + (i % 16 == 15 ? "\n" : " ");
        chosen = writeFile("e.txt", text);
        click("loadEepromFile_pBt");
        click("eeprom_checkBox");
        run("updataEeprom_pBt");
        QVERIFY(log().contains(":更新EEPROM下载成功!"));
        // The file covers half of the 256 bytes; the update is expected to write zeros over the
        // rest.
        QByteArray expected(256, '\0');
        for (int i = 0; i < 128; ++i)
            expected[i] = char(i + 16);
        QCOMPARE(vireo.memory().eeprom.toHex(), expected.toHex());

        // Empties the log so that the line numbers below count from the start of the read.
        child<QPlainTextEdit>("download_plainTextEdit")->clear();
        run("readEeprom_pBt");
        const QStringList lines = log().split('\n');
        QVERIFY2(lines.size() >= 17, qPrintable(log()));
        QVERIFY(lines[0].endsWith(":正在读取EEPROM数据："));
        QCOMPARE(lines[1], expected.left(16).toHex(' ').toUpper());
        // Row n of the dump holds the 16 bytes from 16 * (n - 1), so row 16 is bytes 240 to 255,
        // which lie in the zero-filled half.
        QCOMPARE(lines[16], QByteArray(16, '\0').toHex(' ').toUpper());
        QVERIFY(lines[17].endsWith(":EEPROM读取完成!"));
    }

    // A reload that fails leaves nothing loaded: the update sends nothing and
    // the next download writes no EEPROM.
    void eepromReloadFailureWritesNothing_data()
    {
        QTest::addColumn<QByteArray>("newText"); // empty: the file is gone
        QTest::addColumn<QString>("message");
        QTest::newRow("invalid character") << QByteArray("01 XY") << "eeprom数据中有非法字符！";
        QTest::newRow("file removed") << QByteArray() << "无法读取,请检查EEPROM文件路径!";
    }

    void eepromReloadFailureWritesNothing()
    {
        QFETCH(QByteArray, newText);
        QFETCH(QString, message);
        // Taken before anything is loaded, to show at the end that the EEPROM kept its contents.
        const QByteArray factory = vireo.memory().eeprom;
        child<QComboBox>("mcuType_cBox")->setCurrentIndex(3); // KM2A5207B
        chosen = writeFile("e.txt", "11 22 33");
        click("loadEepromFile_pBt");
        click("eeprom_checkBox");
        // Shows that the option was armed before the file is spoiled; otherwise the download at
        // the end would prove nothing.
        QVERIFY(window->programmingSession()->nextCommand().eepromAfterDownload);
        if (newText.isEmpty())
            QVERIFY(QFile::remove(chosen));
        else
            writeFile("e.txt", newText);

        closer->seen.clear();
        // The update reads the file again instead of using the earlier bytes. The failure is
        // reported during the click, so there is no operation to wait for.
        click("updataEeprom_pBt");
        QCOMPARE(closer->seen, QStringList{"提示|" + message + "|"});
        // The failed reload has to withdraw the loaded state, the tick and the path together. If
        // the tick stayed, the next download would still try to write the EEPROM.
        QVERIFY(!window->programmingSession()->state().eepromLoaded);
        QVERIFY(!child<QCheckBox>("eeprom_checkBox")->isChecked());
        QVERIFY(child<QLineEdit>("loadEepromFile_lineEdit")->text().isEmpty());

        loadFirmware(pattern(300));
        run("onlineDownload_pBt");
        QVERIFY(log().contains(":下载完成!"));
        QVERIFY(!log().contains("EEPROM"));
        QVERIFY(!operationsSent().contains(13));
        QCOMPARE(vireo.memory().eeprom, factory);
    }

    // The erase after a download writes zeros of its own; the operator's data
    // stays loaded and is what a later update writes.
    void eepromEraseKeepsLoadedData()
    {
        // Fills the EEPROM with a value other than zero, so that the zeros found after the
        // download can come from nothing but the erase.
        vireo.setMemory([this] {
            emu::VireoMemory m = vireo.memory();
            m.eeprom = QByteArray(256, '\x5A');
            return m;
        }());
        child<QComboBox>("mcuType_cBox")->setCurrentIndex(3); // KM2A5207B
        chosen = writeFile("e.txt", "11 22 33");
        click("loadEepromFile_pBt");
        // clear_cBox asks for the EEPROM erase after a download; clear_checkBox, used in other
        // tests, asks for the flash erase before it.
        click("clear_cBox");
        QVERIFY(window->programmingSession()->nextCommand().eraseEepromAfterDownload);
        loadFirmware(pattern(300));
        run("onlineDownload_pBt");
        QVERIFY(log().contains(":EEPROM擦除成功!"));
        QCOMPARE(vireo.memory().eeprom, QByteArray(256, '\0'));
        // The zeros of the erase must not pass through the operator's buffer: its first three
        // bytes are still those of the file.
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(
                                window->programmingSession()->nextCommand().eepromData),
                            3),
                 QByteArray("\x11\x22\x33"));

        // The second click takes the erase option off again before the write option is chosen.
        click("clear_cBox");
        click("eeprom_checkBox");
        QVERIFY(child<QCheckBox>("eeprom_checkBox")->isChecked());
        run("updataEeprom_pBt");
        QVERIFY(log().contains(":更新EEPROM下载成功!"));
        QCOMPARE(vireo.memory().eeprom, QByteArray("\x11\x22\x33") + QByteArray(253, '\0'));
    }

    void rollingCodeSerialAndFlash()
    {
        run("readRollingCode_pBt");
        QVERIFY(log().contains(":滚码值：12 34 56 78"));
        run("getSnCode_pBt");
        QCOMPARE(child<QLineEdit>("getSnCode_lineEdit")->text(),
                 QString("01 02 03 04 05 06 07 08"));

        emu::VireoMemory memory = vireo.memory();
        // Three full blocks of 256 bytes. The read length is set to the same 0x300, so the
        // programmer has nothing to deliver for a fourth block.
        memory.flash = pattern(0x300, 7);
        vireo.setMemory(memory);
        vireo.setFlashReadLength(0x300);
        run("readFlashBtn");
        const QStringList lines = log().split('\n');
        // 3 blocks of 16 lines, a bare line per block, the 4th block bare, the end
        QCOMPARE(lines.size(), 48 + 4 + 1 + 1);
        QCOMPARE(lines[0], pattern(16, 7).toHex(' ').toUpper() + " ");
        QVERIFY(lines[52].endsWith(":读取Flash完成!"));
        QCOMPARE(lines[17], pattern(0x300, 7).mid(256, 16).toHex(' ').toUpper() + " ");
    }

    void offlineCheckMode()
    {
        loadFirmware(pattern(100));
        run("offlineCheckSum_btn");
        QTRY_COMPARE(closer->seen,
                     QStringList{"提示|进入脱机校验模式成功！\n\"更新离线数据\"可退出此模式|"});
        QVERIFY(vireo.memory().offlineCheckMode);
        // The image length sits at byte 19 here as well, low byte first: 100 is 0x64 and reads 64
        // 00.
        QCOMPARE(vireo.memory().lastInfo.mid(19, 2), QByteArray::fromHex("6400"));
    }

    void programmerFirmwareUpdate()
    {
        const QByteArray firmware = pattern(2500, 9);
        const QString path = writeFile("vireo_fw_v2.bin", firmware);

        // Local file: "否" sends nothing, and the start still ends once.
        chosen = path;
        // Created before the click so that an end reported during the click is counted.
        QSignalSpy ends(window->programmingSession(), &Station::Session::ended);
        click("vireoFirmware_pBt");
        QTRY_COMPARE(ends.size(), 1);
        const auto declined = ends.at(0).at(0).value<Station::Result>();
        // A declined start still reports an end, marked as refused and without a record, so
        // whoever waits for the end is not left hanging.
        QVERIFY(declined.refused() && !declined.hasRecord);
        QVERIFY(!window->programmingSession()->programmerWorker().isBusy());
        QVERIFY(!window->firmwareUpdateMode());
        QCOMPARE(vireo.requests().size(), 0);

        // From here on the closer presses "是", which confirms the update.
        closer->answer = "是";
        run("vireoFirmware_pBt");
        QTRY_VERIFY(log().contains(":Vireo更新完成!"));
        QVERIFY(!window->firmwareUpdateMode());
        QCOMPARE(vireo.memory().firmware, firmware);
        // The name is sent without its extension.
        QCOMPARE(vireo.memory().firmwareName, QByteArray("vireo_fw_v2"));

        // From a download: no question.
        vireo.reset();
        // Makes the window take up the programmer again after the reset. The reset also emptied
        // its memory, so the firmware compared below must come from this second update.
        window->intUsbOver();
        window->downloadFirmware(path);
        QTRY_VERIFY_WITH_TIMEOUT(!window->programmingSession()->programmerWorker().isBusy(), 10000);
        // Retried because an idle worker alone doesn't prove that the update has already run.
        QTRY_COMPARE(vireo.memory().firmware, firmware);
    }

    void iapUpgrade_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("operation");
        // The online and the offline upgrade differ in the operation code alone; image, model and
        // closing message are expected to be the same.
        QTest::newRow("online") << "appUpdata_pBt" << 10;
        QTest::newRow("offline") << "appUpdataOffLine_pBt" << 11;
    }
    void iapUpgrade()
    {
        QFETCH(QString, button);
        QFETCH(int, operation);
        const QByteArray app = pattern(1000, 4);
        child<QComboBox>("mcuIapType_cBox")->setCurrentIndex(4); // KM2B41658
        chosen = writeFile("app.bin", app);
        click("appFileLoad_pBt");
        run(qPrintable(button));
        QTRY_COMPARE(closer->seen, QStringList{"提示|MCU IAP升级完成!|"});
        QCOMPARE(vireo.memory().iapImage, app);
        QCOMPARE(vireo.memory().iapOperation, operation);
        // This page has its own model numbering: index 4 arrives as 7, not as index plus one as on
        // the burn page.
        QCOMPARE(vireo.memory().lastModel, 7);
    }

    void mergeThenBurn()
    {
        child<QComboBox>("mcuMergeType_cBox")->setCurrentIndex(0); // KM2A5207
        chosen = writeFile("boot.bin", pattern(1000, 2));
        click("bootFileLoad_pBt");
        chosen = writeFile("app.bin", pattern(5000, 3));
        click("appFile_pBt");
        click("merge_pBt");
        const QString merged = child<QLineEdit>("loadFile_lineEdit")->text();
        QVERIFY(merged.startsWith(dir->path() + "/") && merged.endsWith("_boot_app.bin"));
        QFile file(merged);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The application starts at 1792, so 1792 + 5000 gives 6792. The 1000-byte boot part
        // leaves a gap of 792 bytes before it, which is filled with zeros.
        QCOMPARE(bytes.size(), 6792);
        QCOMPARE(bytes.mid(1000, 792), QByteArray(792, '\0'));
        // The merge leads back to the burn page and selects the matching model there: index 0 of
        // the merge list is index 2 of the burn list.
        QCOMPARE(child<QStackedWidget>("stackedWidget")->currentIndex(), 0);
        QCOMPARE(child<QComboBox>("mcuType_cBox")->currentIndex(), 2);

        // No load click comes before this: the merged file is already loaded as the firmware to
        // burn.
        run("onlineDownload_pBt");
        QCOMPARE(vireo.memory().flash.left(6792), bytes);
    }

    void blxCreate()
    {
        chosen = writeFile("src.bin", pattern(100));
        click("pushButton_10");
        QCOMPARE(child<QLineEdit>("lineEdit_6")->text(), chosen);
        click("browsePath_pBt");
        // The serial number is accepted with spaces here and without them in the next test.
        setText("inputSnCode_lineEdit", "01 02 03 04 05 06 07 08");
        setText("inputBurnTimes_lineEdit", "5");
        click("createFile_pBt");
        QCOMPARE(closer->seen, QStringList{"提示|生成blx文件成功！|"});
        const QStringList made = QDir(dir->path()).entryList({"BLX_CNT_0000005_*_boot_app.blx"});
        QCOMPARE(made.size(), 1);
        QFile file(dir->filePath(made.first()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file starts with a 12-byte header, followed by the image unchanged. The header is
        // the burn count in four bytes, high byte first, so 5 reads 00 00 00 05, and then the
        // eight bytes of the serial number.
        QCOMPARE(file.readAll(), QByteArray::fromHex("00000005"
                                                     "0102030405060708") +
                                     pattern(100));
    }

    // The BLX source keeps its own length whatever is loaded after it.
    void blxSourceKeepsItsLength()
    {
        chosen = writeFile("src.bin", pattern(4000));
        click("pushButton_10");
        // Two other loads with shorter images follow the BLX source. If the pages shared one
        // length, the created file would be cut to 100 or 50 bytes.
        chosen = writeFile("iap.bin", pattern(100, 9));
        click("appFileLoad_pBt");
        loadFirmware(pattern(50));
        click("browsePath_pBt");
        setText("inputSnCode_lineEdit", "0102030405060708");
        setText("inputBurnTimes_lineEdit", "3");
        click("createFile_pBt");
        QCOMPARE(closer->seen, QStringList{"提示|生成blx文件成功！|"});
        const QStringList made = QDir(dir->path()).entryList({"BLX_CNT_0000003_*"});
        QCOMPARE(made.size(), 1);
        // Skips the 12-byte header and compares the whole image.
        QCOMPARE(readAll(dir->filePath(made.first())).mid(12), pattern(4000));

        // A source over its model's limit replaces nothing and creates nothing.
        closer->seen.clear();
        chosen = writeFile("big.bin", pattern(70000));
        click("pushButton_10");
        QCOMPARE(closer->seen, QStringList{"提示|app文件大小超过，请重新载入！|"});
        // After the refused source, creating asks for a file instead of quietly using the earlier
        // one, and the folder still holds just the first BLX file.
        click("createFile_pBt");
        QCOMPARE(closer->seen.last(), QString("提示|请载入bin文件!|"));
        QCOMPARE(QDir(dir->path()).entryList({"BLX_CNT_*"}).size(), 1);
    }

    void pageOneRefusals_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("sn");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("message");
        QTest::newRow("no source") << ""
                                   << "0102030405060708"
                                   << "5"
                                   << "请载入bin文件!";
        QTest::newRow("hex source ignored") << "src.hex"
                                            << "0102030405060708"
                                            << "5"
                                            << "请载入bin文件!";
        // Serial number and count are both wrong; the single box shows that the serial number is
        // reported first.
        QTest::newRow("bad SN first") << "src.bin2"
                                      << "0102"
                                      << "x"
                                      << "输入的SN码有误，请重新输入！";
        QTest::newRow("bad count") << "src.bin"
                                   << "0102030405060708"
                                   << "0"
                                   << "烧录次数需要大于0，请重新输入！";
        QTest::newRow("too large") << "big.bin"
                                   << "0102030405060708"
                                   << "5"
                                   << "请载入bin文件!";
    }
    void pageOneRefusals()
    {
        QFETCH(QString, source);
        QFETCH(QString, sn);
        QFETCH(QString, count);
        QFETCH(QString, message);
        if (!source.isEmpty()) {
            // 4081 bytes is over the limit of the model preset on this page. The refused load
            // leaves no source, so creating asks for one.
            chosen = writeFile(source, pattern(source == "big.bin" ? 4081 : 100));
            click("pushButton_10");
        }
        // Drops the box that loading an oversized source shows, so that the comparison below sees
        // the answer to creating alone.
        closer->seen.clear();
        click("browsePath_pBt");
        setText("inputSnCode_lineEdit", sn);
        setText("inputBurnTimes_lineEdit", count);
        click("createFile_pBt");
        QCOMPARE(closer->seen, QStringList{"提示|" + message + "|"});
        QCOMPARE(QDir(dir->path()).entryList({"*.blx"}).size(), 0);

        closer->seen.clear();
        click("merge_pBt");
        QCOMPARE(closer->seen, QStringList{"提示|请载入文件!|"});
    }

    void demoExport_data()
    {
        QTest::addColumn<int>("model");
        QTest::addColumn<bool>("shipped");
        QTest::addColumn<QString>("message");
        QTest::newRow("copied, nothing replaced") << 8 << true << "Demo Project出成功！";
        QTest::newRow("model without a demo")
            << 2 << true << "此导出只支持KM2B41658、KM2B41687、KM2A4X659！";
        // Model 6 has a demo, so the export gets past the model check and fails on the folder that
        // was not made.
        QTest::newRow("demo folder missing") << 6 << false << "未找到Demo工程：";
    }
    void demoExport()
    {
        QFETCH(int, model);
        QFETCH(bool, shipped);
        QFETCH(QString, message);
        child<QComboBox>("mcuType_cBox")->setCurrentIndex(model);
        const QString shippedRoot = dir->filePath("NONPARAM");
        VireoDialogs hooks = window->dialogs();
        hooks.demoProjectsFolder = shippedRoot;
        window->setDialogs(hooks);
        if (shipped) {
            const QString demo = shippedRoot + "/KM2A4X659";
            QVERIFY(QDir().mkpath(demo + "/src"));
            QFile::copy(writeFile("main.c", "int main(void) { return 0; }\n"),
                        demo + "/src/main.c");
            QFile::copy(writeFile("readme.txt", "new"), demo + "/readme.txt");
        }
        const QString target = dir->filePath("out");
        QVERIFY(QDir().mkpath(target));
        // A file of the same name already stands in the target. The demo brings its own readme.txt
        // with "new", and the operator's "mine" must survive the export.
        writeFile("out/readme.txt", "mine");
        // Captures the local `target` by reference, so the hook is valid within this test alone.
        hooks.openFolder = [&] { return target; };
        window->setDialogs(hooks);

        click("exportDemoBtn");
        QCOMPARE(closer->seen.size(), 1);
        // Compares just the beginning, as the message may go on with details such as a path.
        QVERIFY2(closer->seen.first().startsWith("提示|" + message),
                 qPrintable(closer->seen.first()));
        const bool copied = model == 8;
        QCOMPARE(QFile::exists(target + "/src/main.c"), copied);
        QFile kept(target + "/readme.txt");
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("mine"));
    }

    void flashDataSave()
    {
        const QString path = dir->filePath("flashData.txt");
        VireoDialogs hooks = window->dialogs();
        // Answers just when the window proposes the expected file name. With another name the save
        // counts as cancelled and the file opened below would not exist.
        hooks.saveFile = [&](const QString &proposed) {
            return proposed.endsWith("/flashData.txt") ? path : QString();
        };
        window->setDialogs(hooks);
        child<QPlainTextEdit>("download_plainTextEdit")->setPlainText("FF 00 12 \n读完");
        click("savePlainTextEditBtn");
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The text must come back exactly, including the trailing space and the characters outside
        // ASCII, which are read as UTF-8.
        QCOMPARE(QString::fromUtf8(saved.readAll()), QString("FF 00 12 \n读完"));
        QVERIFY(closer->seen.isEmpty());

        // Cancelled: nothing happens; unwritable: the operator is told.
        hooks.saveFile = [](const QString &) { return QString(); };
        window->setDialogs(hooks);
        click("savePlainTextEditBtn");
        QVERIFY(closer->seen.isEmpty());
        // The folder doesn't exist, so the file can't be opened for writing and the failure box
        // has to appear.
        hooks.saveFile = [&](const QString &) { return dir->filePath("no/such/f.txt"); };
        window->setDialogs(hooks);
        click("savePlainTextEditBtn");
        QCOMPARE(closer->seen.size(), 1);
        QVERIFY(closer->seen.first().startsWith("提示|保存失败："));
    }

    // One case per failure path, through the window: where the text goes,
    // and that the window takes the next operation afterwards.
    void failures_data()
    {
        // `setup` names the fault prepared before the click, `boxes` holds the texts without their
        // title, and an empty `logged` leaves the log unchecked.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("logged");
        QTest::newRow("send") << "onlineDownload_pBt"
                              << "unplugged" << QStringList{"更新失败！"} << "更新失败！";
        QTest::newRow("status") << "onlineDownload_pBt"
                                << "status" << QStringList{} << "在线下载握手失败!";
        QTest::newRow("crc") << "checkEmpty_pBt"
                             << "crc" << QStringList{} << "查空操作CRC校验失败!";
        QTest::newRow("time-out") << "readRollingCode_pBt"
                                  << "silent" << QStringList{} << "读滚码超时!";
        // The one row that ends well: a reply with the wrong code leads to no box, and the
        // checksum still arrives in the log.
        QTest::newRow("wrong code, re-opened") << "readCheckSum_pBt"
                                               << "wrong" << QStringList{} << "校验和：";
        QTest::newRow("pulled mid-transfer")
            << "offLineDownload_pBt"
            << "pulled" << QStringList{"更新失败！"} << "更新失败！";
        QTest::newRow("sn time-out boxed") << "getSnCode_pBt"
                                           << "silent" << QStringList{"获取SN码超时！"} << "";
        QTest::newRow("iap status boxed") << "appUpdata_pBt"
                                          << "status" << QStringList{"MCU IAP升级握手失败!"} << "";
        QTest::newRow("flash read")
            << "readFlashBtn"
            << "silent" << QStringList{"read flash data error！"} << "read flash data error！";
        QTest::newRow("no programmer")
            << "checkEmpty_pBt"
            << "removed" << QStringList{"请检查下载器是否已链接！"} << "";
        QTest::newRow("busy") << "readCheckSum_pBt"
                              << "busy" << QStringList{"正在执行中，请稍等！"} << "";
        QTest::newRow("debug printing") << "onlineDownload_pBt"
                                        << "debug" << QStringList{"请先关闭调试打印！"} << "";
    }
    void failures()
    {
        QFETCH(QString, button);
        QFETCH(QString, setup);
        QFETCH(QStringList, boxes);
        QFETCH(QString, logged);
        // Firmware and upgrade image are both loaded up front, so the buttons in the table fail
        // for the prepared reason and not for a missing file.
        loadFirmware(pattern(2000));
        chosen = writeFile("app.bin", pattern(200));
        click("appFileLoad_pBt");
        closer->seen.clear();
        if (setup == "unplugged")
            vireo.setPresent(false);
        else if (setup == "status")
            vireo.injectFault(Fault::BadStatus);
        else if (setup == "crc")
            vireo.injectFault(Fault::BadFcs);
        else if (setup == "silent")
            vireo.injectFault(Fault::NoReply);
        else if (setup == "wrong")
            vireo.injectFault(Fault::WrongCode);
        else if (setup == "pulled")
            vireo.removeAfterReports(8);
        else if (setup == "removed")
            window->deviceWatcher()->inject(false, "\\\\?\\USB#VID_0483&PID_5750#1#{x}");
        else if (setup == "busy") {
            vireo.injectFault(Fault::DelayedReply, 400);
            // Starts the worker directly instead of through a button. The delayed reply keeps it
            // busy when the window's own button is clicked just after.
            window->programmingSession()->programmerWorker().startCommand(
                commandJob(1, window->programmingSession()->nextCommand()));
        } else if (setup == "debug")
            window->programmingSession()->debugReader()->runFlag = true;

        click(qPrintable(button));
        QTRY_VERIFY_WITH_TIMEOUT(!window->programmingSession()->programmerWorker().isBusy(), 10000);
        // Ended: its record written (a box may show before that).
        QTRY_VERIFY_WITH_TIMEOUT(!window->programmingSession()->operationRunning(), 10000);
        // Leaves time for a surplus box to appear, which the exact comparison below would then
        // catch.
        QTest::qWait(50);
        // Takes back the flag set by the "debug" case; left on, it would have the window refuse
        // the closing read.
        window->programmingSession()->debugReader()->runFlag = false;
        QStringList expected;
        for (const QString &box : boxes)
            expected << "提示|" + box + "|";
        QTRY_COMPARE(closer->seen, expected);
        if (!logged.isEmpty())
            QVERIFY2(log().contains(":" + logged), qPrintable(log()));

        // The window is usable again once a programmer is there.
        vireo.reset();
        // The reset brings the programmer back without its faults, and this call makes the window
        // take it up again. The read that follows shows that the failure left nothing behind.
        window->intUsbOver();
        closer->seen.clear();
        run("readRollingCode_pBt");
        QVERIFY(log().contains(":滚码值：12 34 56 78"));
        QVERIFY(closer->seen.isEmpty());
    }
};

QTEST_MAIN(TestVireoOperations)
#include "tst_vireo_operations.moc"
