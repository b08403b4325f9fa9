// The Zelko window's operation buttons through the real window and
// QSerialPort against the emulated programmer: what the programmer keeps
// is what the files held, and every refusal sends nothing.
#include "emulators/emulatedzelko.h"
#include "formaccess.h"
#include "hexrecords.h"
#include "modalcloser.h"
#include "station/tracelog.h"
#include "testbytes.h"
#include "update/updatesettings.h"
#include "workbench/zelko/zelko.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// Adds the bytes modulo 65536: 300 bytes of 0xFF make 76500, which is kept as 10964. The cast to
// uint8_t matters where char is signed, since 0xFF would otherwise subtract 1 instead of adding
// 255.
uint16_t byteSum(const QByteArray &bytes)
{
    uint16_t sum = 0;
    for (const char byte : bytes)
        sum = uint16_t(sum + uint8_t(byte));
    return sum;
}

// High byte first, as the header stores its numbers: 1000 is 0x03E8 and becomes 03 E8.
QByteArray be16(uint16_t value)
{
    return QByteArray(1, char(value >> 8)) + char(value & 0xFF);
}

} // namespace

// Every test gets a new programmer, window, settings entry and trace database from init. The
// helpers work the real widgets by name; the checks then compare the emulator's memory and request
// list with the files the test wrote.
class TestZelkoOperations : public QObject
{
    Q_OBJECT

    std::unique_ptr<emu::EmulatedZelko> zelko;
    std::unique_ptr<Zelko> window;
    // Keeps the boxes that came up since init, in order, as title and text with bars between them.
    // It is not emptied between steps, so a test compares the whole list.
    std::unique_ptr<ModalCloser> closer;
    std::unique_ptr<QSignalSpy> ended; // the session's results
    std::unique_ptr<QTemporaryDir> dir;
    QStringList dialogPaths; // answers of the file dialog, in order; none: cancelled
    // The folder each file dialog was asked to open in.
    QStringList dialogStarts;
    // The values the progress bar changed to since init. The bar signals changes only, so a
    // repeated value would not appear here.
    QList<int> progressSeen;

    ZelkoSession *session() const { return window->zelkoSession(); }
    // Needs at least one finished operation; on an empty spy last() has nothing to return.
    Station::Result lastResult() const { return ended->last().first().value<Station::Result>(); }
    QString messages() const
    {
        return formChild<QPlainTextEdit>(window.get(), "plainTextEditMessage")->toPlainText();
    }
    QString eepromView() const
    {
        return formChild<QPlainTextEdit>(window.get(), "plainTextEditEeprom")->toPlainText();
    }
    int progress() const { return formChild<QProgressBar>(window.get(), "progressBar")->value(); }
    QCheckBox *box(const char *name) const { return formChild<QCheckBox>(window.get(), name); }
    QLineEdit *field(const char *name) const { return formChild<QLineEdit>(window.get(), name); }

    // Writes the bytes into the test's folder and gives back the full path, ready for a path field
    // or the dialog's answers.
    QString file(const QString &name, const QByteArray &bytes)
    {
        return writeFixture(dir->filePath(name), bytes);
    }
    void model(int index)
    {
        formChild<QComboBox>(window.get(), "mcuType_cBox")->setCurrentIndex(index);
    }
    // The model has to be chosen first and must support IAP. For the others the window puts the
    // standard button back, and this check fails.
    void iapMode()
    {
        clickButton(window.get(), "rButtonIAPdowload");
        QVERIFY(formChild<QRadioButton>(window.get(), "rButtonIAPdowload")->isChecked());
    }
    // Runs a download to its end and checks the programmer accepted it.
    void finishDownload(const char *button)
    {
        // Counts from the present number of ends, so a test can run operations before this one.
        const int before = ended->size();
        clickButton(window.get(), button);
        QTRY_COMPARE_WITH_TIMEOUT(ended->size(), before + 1, 10000);
        QVERIFY2(lastResult().ok(), qPrintable(lastResult().failure));
        QCOMPARE(progress(), 100);
        // Covers the boxes since init, not just this download's, so a test that expects a box
        // cannot call this afterwards.
        QVERIFY2(closer->seen.isEmpty(), qPrintable(closer->seen.join('\n')));
    }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        qputenv("KELVO_TRACE_DB", dir->filePath("trace.sqlite").toLocal8Bit());
        zelko = std::make_unique<emu::EmulatedZelko>();
        QVERIFY2(zelko->start(), qPrintable(zelko->errorString()));
        // The window's port list must offer the emulated port before it can be selected below, so
        // the entry is written first.
        QSettings(UpdateSettings::appFilePath(), QSettings::IniFormat)
            .setValue("/ports/extra", zelko->portPath());
        window = std::make_unique<Zelko>();
        // Stands in for the system's file dialog, which would wait for a person. It notes the
        // start folder and hands out the next queued path; an empty string means the dialog was
        // cancelled.
        window->openFileDialog = [this](const QString &start, const QString &) {
            dialogStarts << start;
            return dialogPaths.isEmpty() ? QString() : dialogPaths.takeFirst();
        };
        window->show();
        formChild<QComboBox>(window.get(), "comboPort")->setCurrentText(zelko->portPath());
        clickButton(window.get(), "openOrClosePbt");
        QVERIFY(window->portOpen);
        // Cleared before the bar is connected, so the list starts with the test's own first
        // operation.
        progressSeen.clear();
        connect(formChild<QProgressBar>(window.get(), "progressBar"), &QProgressBar::valueChanged,
                this, [this](int value) { progressSeen << value; });
        closer = std::make_unique<ModalCloser>();
        // Comes last, once the port is open, so a test's first operation is the first entry in the
        // spy.
        ended = std::make_unique<QSignalSpy>(session(), &ZelkoSession::ended);
    }
    void cleanup()
    {
        // The spy and the closer go before the window they watch, and the window before the
        // programmer whose port it holds.
        ended.reset();
        closer.reset();
        window.reset();
        // A record still on its way to this test's database lands before the
        // folder goes: the writer takes records in order.
        TraceLog::write(TraceRecord());
        zelko.reset();
        // A path left over from one test would otherwise answer the next test's dialog.
        dialogPaths.clear();
        dialogStarts.clear();
        QFile::remove(UpdateSettings::appFilePath());
    }

    void onlineDownload_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("iap");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("frames");
        // Two frames more than the image has blocks.
        QTest::addColumn<int>("headerLength");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QList<int>>("steps");
        // 1000 bytes fill three blocks of 256 and part of a fourth, so 4 + 2 makes 6 frames. With
        // the EOT that is seven ACKs, and the bar shows n * 100 / 7 rounded down: 14, 28, 42 and
        // so on.
        QTest::newRow("1000 bytes")
            << 0 << false << 1000 << 6 << 256 << QByteArray("1822_20xx00_410X ")
            << QList<int>{14, 28, 42, 57, 71, 85, 100};
        // 512 is exactly two blocks, and no empty third one follows: 2 + 2 frames, and five ACKs
        // of 20 percent each.
        QTest::newRow("512 bytes, the last block full")
            << 0 << false << 512 << 4 << 256 << QByteArray("1822_20xx00_410X ")
            << QList<int>{20, 40, 60, 80, 100};
        // 1000 bytes take 16 blocks of 64, so 18 frames. The empty step list leaves the values
        // unchecked; only their number, 19, is compared.
        QTest::newRow("IAP firmware, 64-byte blocks")
            << 1 << true << 1000 << 18 << 64 << QByteArray("1822_21xxxx_5207 ") << QList<int>{};
    }
    void onlineDownload()
    {
        QFETCH(int, index);
        QFETCH(bool, iap);
        QFETCH(int, size);
        QFETCH(int, frames);
        QFETCH(int, headerLength);
        QFETCH(QByteArray, command);
        QFETCH(QList<int>, steps);
        model(index);
        if (iap)
            iapMode();
        const QByteArray image = randomBytes(size);
        field("appPathLineEdit")->setText(file("app.bin", image));
        finishDownload("onlineDownloadPBt");
        // The last block is sent full length, but the programmer must end up with exactly the
        // file's bytes, without the filling.
        QCOMPARE(zelko->memory().image, image);
        QCOMPARE(zelko->memory().command, command);
        QCOMPARE(zelko->memory().header.size(), headerLength);
        QCOMPARE(zelko->counters().frames, frames);
        QVERIFY(!zelko->memory().offline);
        if (!steps.isEmpty())
            QCOMPARE(progressSeen, steps);
        // Works as a count because each ACK moves the bar by at least five percent, so no step
        // repeats the value before it.
        QCOMPARE(progressSeen.size(), frames + 1); // one per ACK: frames and the EOT
    }

    // Boot program at 0, the firmware at 1,856 for this model.
    void joinedDownload()
    {
        model(6); // KM2B41658
        iapMode();
        box("checkBoxBoot")->setChecked(true);
        const QByteArray app = randomBytes(2000);
        const QByteArray boot = randomBytes(1000);
        // The firmware comes from a HEX file and the boot program from a binary one, so both kinds
        // go into one image.
        field("appPathLineEdit")->setText(file("app.hex", hexrecords::file(app)));
        field("bootPathLineEdit")->setText(file("boot.bin", boot));
        finishDownload("onlineDownloadPBt");
        // The boot program's 1000 bytes are filled up with 856 zeros to reach 1856, where the
        // firmware starts. With its 2000 bytes the total is 3856.
        const QByteArray joined = boot + QByteArray(856, '\0') + app;
        QCOMPARE(zelko->memory().image, joined);
        QCOMPARE(zelko->memory().command, QByteArray("1822_20xxxx_41658"));
        // The joined image is also left as a file in the folder of the two sources.
        QCOMPARE(readAll(dir->filePath("appBoot.bin")), joined);
        // The header starts with the length of the name, 7, then the name without its extension.
        // The literal is split because the a of appBoot is a hex digit and would be read as part
        // of the \x escape.
        QCOMPARE(zelko->memory().header.left(8), QByteArray("\x07"
                                                            "appBoot"));
        QVERIFY(messages().contains("KM2B41658--Boot与App文件大小: 3856"));
    }

    // The EEPROM follows the download on its own, from the file loaded.
    void eepromAfterDownload()
    {
        model(3); // KM2A41275
        box("eePromCheckBox")->setChecked(true);
        // The line break and the extra space in the file are skipped, leaving the four bytes 01 02
        // 03 A0.
        dialogPaths << file("eep.txt", "01 02 03\r\n A0");
        clickButton(window.get(), "loadEepromFilePBt");
        QCOMPARE(field("loadEepromFileLineEdit")->text(), dir->filePath("eep.txt"));
        QVERIFY(eepromView().contains("01 02 03"));
        const QByteArray image = randomBytes(700);
        field("appPathLineEdit")->setText(file("app.bin", image));
        finishDownload("onlineDownloadPBt");
        QCOMPARE(zelko->memory().command, QByteArray("1822_20xx01_41275"));
        // The EEPROM goes out after the download has ended, so its arrival is waited for
        // separately. The rest of the 256 bytes is zero.
        QTRY_COMPARE_WITH_TIMEOUT(zelko->memory().eeprom,
                                  QByteArray::fromHex("010203A0").leftJustified(256, '\0'), 5000);
        // memory().command above still holds the download's command, while lastCommand() is the
        // most recent one, here the EEPROM write that followed.
        QCOMPARE(zelko->lastCommand(), QByteArray("1822_7xxx01_41275"));
        QCOMPARE(zelko->memory().image, image);
    }

    void eepromFileLayouts_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QByteArray>("expected");
        // On this model a zero stands between the data bytes, so 01 02 03 is stored as 01 00 02 00
        // 03.
        QTest::newRow("KM2A5207, every second byte") << 1 << QByteArray::fromHex("0100020003");
        QTest::newRow("KM2A41275, in order") << 3 << QByteArray::fromHex("010203");
    }
    void eepromFileLayouts()
    {
        QFETCH(int, index);
        QFETCH(QByteArray, expected);
        model(index);
        const QString good = file("e.txt", "01 02\n03");
        QVERIFY(window->loadEepromFile(good));
        // A bad file is refused with its reason, an empty one too.
        QVERIFY(!window->loadEepromFile(file("bad.txt", "01 0G")));
        QVERIFY(!window->loadEepromFile(file("empty.txt", "  \n")));
        // The G in the bad file brings up a box. The empty file just returns false, so there is a
        // single entry.
        QCOMPARE(closer->seen, QStringList{"提示|eeprom数据中有非法字符！|"});
        // The programmer keeps the file as the model lays it out.
        box("eePromCheckBox")->setChecked(true);
        // The field again names the good file, because the two refused loads came after it.
        field("loadEepromFileLineEdit")->setText(good);
        clickButton(window.get(), "codeEepromPbt");
        QTRY_COMPARE(zelko->memory().eeprom, expected.leftJustified(256, '\0'));
    }

    // Options travel in the header and the command; the programmer's codes
    // read back as stored.
    void offlineWithOptions()
    {
        model(3); // KM2A41275
        box("burnTimesCheckBox")->setChecked(true);
        // The spaces are dropped and the rest is read as decimal: 1234, which is 0x000004D2 in the
        // header below.
        field("burnTimesLineEdit")->setText(" 12 34 ");
        box("rollingCodeCheckBox")->setChecked(true);
        field("rollinginitialLineEdit")->setText("12345678");
        // Read as hexadecimal and widened to four bytes, 0000000A.
        field("stepValueLineEdit")->setText("A");
        const QByteArray image = randomBytes(1000);
        field("appPathLineEdit")->setText(file("app.bin", image));
        finishDownload("offLineDownloadPBt");
        QCOMPARE(zelko->memory().image, image);
        QCOMPARE(zelko->memory().command, QByteArray("1822_301100_41275"));
        QVERIFY(zelko->memory().offline);
        // The fields in order, each closed by a zero byte: name with its length in front, size,
        // checksum, burn count, the rolling code's start and step together, and the plain byte
        // sum. They take 28 bytes, and zeros fill the header up to 256. The literal is split so
        // that the a of app does not join the \x escape.
        const QByteArray header =
            QByteArray("\x03"
                       "app") +
            '\0' + be16(1000) + '\0' + be16(crcOf(image)) + '\0' + QByteArray::fromHex("000004D2") +
            '\0' + QByteArray::fromHex("123456780000000A") + '\0' + be16(byteSum(image)) + '\0';
        QCOMPARE(zelko->memory().header, header.leftJustified(256, '\0'));

        // Reads back the start value as it was stored, since no chip has been programmed from the
        // stored image yet.
        clickButton(window.get(), "readRollingCodePBt");
        QTRY_VERIFY(messages().contains("滚码值：12345678"));
        clickButton(window.get(), "readCheckSumPBt");
        // The message shows the checksum's four digits together, while the field below puts a
        // space between its two bytes.
        QTRY_VERIFY(
            messages().contains(QString("读取校验和：") + be16(crcOf(image)).toHex().toUpper()));
        QCOMPARE(field("checkSumLineEdit")->text(),
                 QString(be16(crcOf(image)).toHex(' ').toUpper()));
    }

    void eepromUpdateAndReadBack()
    {
        model(4); // KM2A5207B
        box("eePromCheckBox")->setChecked(true);
        const QByteArray bytes = pattern(128, 9);
        dialogPaths << file("eep.txt", bytes.toHex(' '));
        clickButton(window.get(), "loadEepromFilePBt");
        clickButton(window.get(), "codeEepromPbt");
        QTRY_COMPARE(zelko->memory().eeprom, bytes.leftJustified(256, '\0'));
        QCOMPARE(zelko->lastCommand(), QByteArray("1822_7xxx01_5207B"));
        // The programmer can hold the bytes before the window has seen the last reply. Reading too
        // early would be refused as busy, and the box would fail the last check here.
        QTRY_VERIFY(!session()->operationRunning());
        clickButton(window.get(), "clearEepMessagePbt");
        clickButton(window.get(), "readEepromPbt");
        // One heading line and eight rows of 16 bytes make nine line breaks.
        QTRY_COMPARE(eepromView().count('\n'), 9);
        // Bytes 112 to 127 are the last row, so the dump has come to its end.
        QVERIFY(eepromView().contains(bytes.mid(112, 16).toHex(' ').toUpper()));
        QVERIFY(closer->seen.isEmpty());
    }

    // The done line when every step the count expects has come; for the
    // model without a count, when the programmer went quiet after its steps.
    void erase_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("doneLine");
        QTest::newRow("KM2A41275, 63 steps") << 3 << "> 擦除flash完成 !";
        QTest::newRow("KM2A410X, 16 steps") << 0 << "> 擦除flash完成 !";
        // Without a known count the done line reports how many steps were received.
        QTest::newRow("KM2A4X659, steps not known")
            << 8 << "> 擦除flash完成 !（下载器共回复 256 步）";
    }
    void erase()
    {
        QFETCH(int, index);
        QFETCH(QString, doneLine);
        model(index);
        // Checking this box puts the 10 into the erase command compared at the end.
        box("checkBoxResetRun")->setChecked(true);
        clickButton(window.get(), "wipePBt");
        QTRY_COMPARE_WITH_TIMEOUT(ended->size(), 1, 10000);
        QCOMPARE(progress(), 100);
        // The done line has to be the pane's whole content, so no step was left over and shown as
        // an unexpected reply.
        QCOMPARE(messages(), doneLine);
        QVERIFY(zelko->lastCommand().startsWith("1822_1xxx10_"));
    }

    void refusals_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("iap");
        QTest::addColumn<bool>("app");
        QTest::addColumn<bool>("boot");
        QTest::addColumn<bool>("eeprom");
        QTest::addColumn<QString>("burn"); // empty: box unchecked
        QTest::addColumn<bool>("rolling");
        QTest::addColumn<int>("fileSize"); // 0: no firmware path
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("message");
        const QString online = "onlineDownloadPBt";
        const QString offline = "offLineDownloadPBt";
        // Shown when neither the firmware nor the boot box is checked.
        const QString choose = "请选择您要进行的操作(app或者boot)！";
        QTest::newRow("online, no file box")
            << 0 << false << false << false << false << "" << false << 100 << online << choose;
        QTest::newRow("offline IAP, no file box")
            << 1 << true << false << false << false << "" << false << 100 << offline << choose;
        QTest::newRow("IAP without boot, KM2B4X687")
            << 7 << true << true << false << false << "" << false << 100 << online
            << "KM2B4X687不支持IAP升级！";
        QTest::newRow("EEPROM, KM2A410X") << 0 << false << true << false << true << "" << false
                                          << 100 << online << "KM2A410X不支持EEPROM更新！";
        QTest::newRow("online burn count") << 3 << false << true << false << false << "100" << false
                                           << 100 << online << "在线下载不支持烧录次数功能！";
        QTest::newRow("online rolling code") << 3 << false << true << false << false << "" << true
                                             << 100 << online << "在线下载不支持滚码功能！";
        // Both options together give one message naming both, not two boxes.
        QTest::newRow("online both options")
            << 3 << false << true << false << false << "100" << true << 100 << online
            << "在线下载不支持码功能和烧录次数功能！";
        // Pressed on the online button on purpose: the length is checked before the refusal of
        // burn counts for online downloads.
        QTest::newRow("burn count too long")
            << 3 << false << true << false << false << "12345678" << false << 100 << online
            << "输入的烧录次数值超过限制，请重新输入！";
        // Seven digits are still accepted as a length, so this row gets past the length check and
        // is refused for its value, zero.
        QTest::newRow("offline burn count zero")
            << 3 << false << true << false << false << "0000000" << false << 100 << offline
            << "烧录次数需要大于0，请重新输入！";
        QTest::newRow("firmware over the limit")
            << 0 << false << true << false << false << "" << false << 4081 << online
            << "app文件大小超过，请重新载入！";
        QTest::newRow("no firmware path") << 0 << false << true << false << false << "" << false
                                          << 0 << offline << "载入app数据失败！";
        QTest::newRow("download with EEPROM, no file")
            << 3 << false << true << false << true << "" << false << 100 << online
            << "载入EEPROM数据失败！";
        // The EEPROM box has to be checked before an update is allowed; this row leaves it clear.
        QTest::newRow("EEPROM update unchecked")
            << 3 << false << true << false << false << "" << false << 0 << "codeEepromPbt"
            << "请确认是否要更新EEPROM！！！";
        QTest::newRow("EEPROM update, KM2A4362")
            << 2 << false << true << false << true << "" << false << 0 << "codeEepromPbt"
            << "KM2A4362不支持EEPROM更新！";
        QTest::newRow("EEPROM update, no file")
            << 3 << false << true << false << true << "" << false << 0 << "codeEepromPbt"
            << "载入EEPROM数据失败！";
        QTest::newRow("EEPROM read, KM2A41093")
            << 5 << false << true << false << false << "" << false << 0 << "readEepromPbt"
            << "KM2A41093不支持EEPROM读取！";
        QTest::newRow("EEPROM file unchecked")
            << 3 << false << true << false << false << "" << false << 0 << "loadEepromFilePBt"
            << "请确认是否要进行EEPROM更新！";
        QTest::newRow("EEPROM file, KM2A410X")
            << 0 << false << true << false << true << "" << false << 0 << "loadEepromFilePBt"
            << "KM2A410X不支持EEPROM烧写！";
        // No path is queued for the dialog here, so it answers as cancelled. The other cancelled
        // rows work the same way.
        QTest::newRow("EEPROM file cancelled")
            << 3 << false << true << false << true << "" << false << 0 << "loadEepromFilePBt"
            << "载入EEPROM数据失败！";
        QTest::newRow("firmware load unchecked")
            << 0 << false << false << false << false << "" << false << 0 << "appLoadPbt"
            << "请确定是否要进行固件更新！";
        QTest::newRow("firmware load cancelled")
            << 0 << false << true << false << false << "" << false << 0 << "appLoadPbt"
            << "载入app数据失败！";
        QTest::newRow("boot load unchecked")
            << 1 << true << true << false << false << "" << false << 0 << "bootLoadPbt"
            << "请确定是否要进行boot程序更新！";
        QTest::newRow("boot load cancelled")
            << 1 << true << true << true << false << "" << false << 0 << "bootLoadPbt"
            << "载入boot数据失败！";
    }
    void refusals()
    {
        QFETCH(int, index);
        QFETCH(bool, iap);
        QFETCH(bool, app);
        QFETCH(bool, boot);
        QFETCH(bool, eeprom);
        QFETCH(QString, burn);
        QFETCH(bool, rolling);
        QFETCH(int, fileSize);
        QFETCH(QString, button);
        QFETCH(QString, message);
        // Model and mode come before the boxes, because switching the mode changes boxes and
        // enabled fields itself.
        model(index);
        if (iap)
            iapMode();
        box("checkBoxApp")->setChecked(app);
        box("checkBoxBoot")->setChecked(boot);
        box("eePromCheckBox")->setChecked(eeprom);
        box("burnTimesCheckBox")->setChecked(!burn.isEmpty());
        field("burnTimesLineEdit")->setText(burn);
        box("rollingCodeCheckBox")->setChecked(rolling);
        // The rolling code fields get valid values in every row, so a refusal comes from what the
        // row sets and not from empty input.
        field("rollinginitialLineEdit")->setText("1");
        field("stepValueLineEdit")->setText("1");
        if (fileSize > 0)
            field("appPathLineEdit")->setText(file("app.bin", pattern(fileSize)));
        // Compared again after a short wait, so that a command wrongly sent has time to arrive and
        // be counted.
        const int requests = zelko->requests().size();
        clickButton(window.get(), qPrintable(button));
        // Exactly one box: a refused check ends the operation, and no later check adds its own
        // message.
        QCOMPARE(closer->seen, QStringList{"提示|" + message + "|"});
        QTest::qWait(50);
        QCOMPARE(zelko->requests().size(), requests);
        QVERIFY(!session()->operationRunning());
    }

    // An EEPROM file that does not load: its reason, then the refusal, each
    // in its box; the result and record hold both, and nothing is sent.
    void eepromUpdateWithBadFile()
    {
        model(3); // KM2A41275
        box("eePromCheckBox")->setChecked(true);
        field("loadEepromFileLineEdit")->setText(file("bad.txt", "01 0G"));
        clickButton(window.get(), "codeEepromPbt");
        // One click gives two boxes: the loader tells what is wrong with the file, then the update
        // tells that it did not start.
        QCOMPARE(closer->seen,
                 QStringList({"提示|eeprom数据中有非法字符！|", "提示|载入EEPROM数据失败！|"}));
        QTRY_COMPARE(ended->size(), 1);
        QVERIFY(lastResult().refused());
        // The single result joins both reasons with a slash, in the order they were shown.
        QCOMPARE(lastResult().failure, QString("eeprom数据中有非法字符！ / 载入EEPROM数据失败！"));
        QVERIFY(zelko->requests().isEmpty());
    }

    // An operation only the Vireo runs is refused, told and recorded as such;
    // nothing reaches the programmer.
    void vireoOperationsRefused()
    {
        const QString refusal = "下载器不支持该操作！";
        int asked = 0;
        // Walks the enum's values from 0 to TouchDownload, so an operation declared after that one
        // would not be covered until this bound moves.
        for (int op = 0; op <= int(Station::Operation::TouchDownload); ++op) {
            if (Station::runsOn(Station::Programmer::Zelko, Station::Operation(op)))
                continue;
            Station::Job job;
            job.operation = Station::Operation(op);
            job.model = Production::modelAt(Production::ModelBox::Zelko, 3);
            // Goes to the session directly, without a button. start() returns false for a refusal,
            // yet an end is still signalled, and it is waited for below.
            QVERIFY(!session()->start(job));
            ++asked;
        }
        // If the Zelko came to run every operation, the loop would check nothing; this makes the
        // test fail instead of passing empty.
        QVERIFY(asked > 0);
        QTRY_COMPARE(ended->size(), asked);
        for (const QList<QVariant> &signal : *ended) {
            const Station::Result result = signal.first().value<Station::Result>();
            QVERIFY(result.refused());
            QCOMPARE(result.failure, refusal);
        }
        QCOMPARE(closer->seen.size(), asked);
        // The total and the filtered count are both compared, so a box with another text cannot
        // hide among the expected ones.
        QCOMPARE(closer->seen.filter("提示|" + refusal + "|").size(), asked);
        QVERIFY(zelko->requests().isEmpty());
    }

    // Failed option checks uncheck their box, except for a zero count.
    void optionBoxesAfterRefusal()
    {
        model(3);
        field("appPathLineEdit")->setText(file("app.bin", pattern(100)));
        box("burnTimesCheckBox")->setChecked(true);
        // Eight digits are too long, so the option is refused and its box cleared.
        field("burnTimesLineEdit")->setText("12345678");
        clickButton(window.get(), "offLineDownloadPBt");
        QVERIFY(!box("burnTimesCheckBox")->isChecked());
        box("burnTimesCheckBox")->setChecked(true);
        // A zero count is refused as well, but the box stays checked and the operator can correct
        // the number.
        field("burnTimesLineEdit")->setText("0");
        clickButton(window.get(), "offLineDownloadPBt");
        QVERIFY(box("burnTimesCheckBox")->isChecked());
        // Cleared by hand so that the next refusal comes from the rolling code and not from the
        // zero count again.
        box("burnTimesCheckBox")->setChecked(false);
        box("rollingCodeCheckBox")->setChecked(true);
        // G is not a hexadecimal digit.
        field("rollinginitialLineEdit")->setText("G1");
        clickButton(window.get(), "offLineDownloadPBt");
        QVERIFY(!box("rollingCodeCheckBox")->isChecked());
        QCOMPARE(closer->seen.size(), 3);
    }

    void refusedWithoutPort()
    {
        // init opened the port, so this click closes it.
        clickButton(window.get(), "openOrClosePbt");
        for (const char *button :
             {"wipePBt", "onlineDownloadPBt", "offLineDownloadPBt", "codeEepromPbt"})
            clickButton(window.get(), button);
        // No firmware or EEPROM file was chosen either, but the answers speak of the port alone:
        // that check comes first.
        QCOMPARE(closer->seen, QStringList({"提示|请打开串口！|", "提示|请打开串口！|",
                                            "提示|请打开串口！|", "提示|请打开串口！|"}));
    }

    // While a reply is awaited no other command goes out.
    void refusedWhileBusy()
    {
        const QString busy = "提示|下载器正忙，请等待当前操作完成！|";
        // Leaves the checksum read waiting for its reply, which holds the session busy while the
        // other buttons are tried.
        zelko->injectFault(emu::ZelkoFault::Silence);
        clickButton(window.get(), "readCheckSumPBt");
        // Waits until the programmer has the request, so the clicks below meet an operation that
        // is really under way.
        QTRY_COMPARE(zelko->requests().size(), 1);
        for (const char *button : {"wipePBt", "readRollingCodePBt", "onlineDownloadPBt"})
            clickButton(window.get(), button);
        QCOMPARE(closer->seen, QStringList({busy, busy, busy}));
        QTest::qWait(50);
        QCOMPARE(zelko->requests().size(), 1);
        // The checksum read still runs, untouched: it is what ends now.
        QVERIFY(session()->operationRunning());
        // Ends the read without waiting for its time-out. The given text becomes the reason after
        // the operation's own failure words, hence the "！!" below.
        session()->abandon("!");
        // Three refusals and the abandoned read: a refused operation also signals an end.
        QTRY_COMPARE(ended->size(), 4);
        QStringList ends;
        for (const QList<QVariant> &signal : *ended) {
            const Station::Result result = signal.first().value<Station::Result>();
            ends << Station::operationName(result.operation) + " " + result.text();
        }
        // The order in which the four ends arrive is not part of what is tested, so they are
        // sorted before comparing.
        ends.sort();
        QCOMPARE(ends, QStringList({"checksum 读取校验和失败！!",
                                    "erase 下载器正忙，请等待当前操作完成！",
                                    "program 下载器正忙，请等待当前操作完成！",
                                    "rolling-code 下载器正忙，请等待当前操作完成！"}));
    }

    void iapSwitch_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("KM2A410X") << 0 << false;
        QTest::newRow("KM2A41093") << 5 << false;
        QTest::newRow("KM2A4X659") << 8 << false;
        QTest::newRow("KM2A5207") << 1 << true;
    }
    void iapSwitch()
    {
        QFETCH(int, index);
        QFETCH(bool, allowed);
        model(index);
        clickButton(window.get(), "rButtonIAPdowload");
        const QString name = formChild<QComboBox>(window.get(), "mcuType_cBox")->currentText();
        // A model without IAP gets one box, and the checks below show the window back on the
        // standard mode.
        QCOMPARE(closer->seen,
                 allowed ? QStringList() : QStringList{"提示|" + name + "不支持IAP升级！|"});
        QCOMPARE(formChild<QRadioButton>(window.get(), "rButtonIAPdowload")->isChecked(), allowed);
        QCOMPARE(formChild<QRadioButton>(window.get(), "rButtonStandardDowload")->isChecked(),
                 !allowed);
        // EEPROM, burn count and rolling code belong to the standard mode, and so do the three
        // buttons below; the boot program's fields belong to IAP. The two sets are enabled in
        // turn.
        for (const char *name : {"groupBox_eep", "groupBox_count", "groupBox_gunma"})
            QCOMPARE(formChild<QWidget>(window.get(), name)->isEnabled(), !allowed);
        for (const char *name : {"wipePBt", "readCheckSumPBt", "readRollingCodePBt"})
            QCOMPARE(formChild<QWidget>(window.get(), name)->isEnabled(), !allowed);
        for (const char *name : {"checkBoxBoot", "bootLoadPbt", "bootPathLineEdit"})
            QCOMPARE(formChild<QWidget>(window.get(), name)->isEnabled(), allowed);
        if (!allowed)
            return;
        // The box is checked first to show that going back to standard mode clears it as well as
        // disabling it. A boot program left selected would otherwise carry over into a mode that
        // has none.
        box("checkBoxBoot")->setChecked(true);
        clickButton(window.get(), "rButtonStandardDowload");
        QVERIFY(!box("checkBoxBoot")->isChecked());
        QVERIFY(!box("checkBoxBoot")->isEnabled());
        QVERIFY(formChild<QWidget>(window.get(), "groupBox_eep")->isEnabled());
    }

    // One record per operation; the status row counts today's good and
    // failed chips, refusals not among them.
    void recordsAndTodayCount()
    {
        QLabel *today = formChild<QLabel>(window.get(), "todayCountLabel");
        QCOMPARE(today->text(), QString("今日 良品 0  不良 0"));
        model(3);
        field("appPathLineEdit")->setText(file("app.bin", randomBytes(600)));
        finishDownload("onlineDownloadPBt");
        // The counter follows the record, which is written in the background, so it can change a
        // little after the download's end.
        QTRY_COMPARE(today->text(), QString("今日 良品 1  不良 0"));
        box("burnTimesCheckBox")->setChecked(true);
        field("burnTimesLineEdit")->setText("5");
        // An online download with a burn count is refused. That leaves a record but no chip, so
        // the bad count must stay at 0 until the next run fails.
        clickButton(window.get(), "onlineDownloadPBt");
        box("burnTimesCheckBox")->setChecked(false);
        // The refused click sent nothing, so this fault meets the handshake of the download below.
        zelko->injectFault(emu::ZelkoFault::Garbage);
        clickButton(window.get(), "onlineDownloadPBt");
        // The refusal's end, which comes after its record, may refresh the
        // counter after the failed download's record is in: the failure's
        // box says that the download itself has ended.
        const QString failed = "在线烧录失败！下载握手失败！下载器回复：\\x8F:\\xE1";
        QTRY_COMPARE(closer->seen,
                     QStringList({"提示|在线下载不支持烧录次数功能！|", "提示|" + failed + "|"}));
        QTRY_COMPARE(today->text(), QString("今日 良品 1  不良 1"));
        QVector<TraceRecord> records;
        QString error;
        QVERIFY(TraceLog::read(QDateTime(), records, error));
        QStringList outcomes;
        // Each entry reads operation, outcome, result. For a good run the result text is itself
        // "done", which is why the word appears twice.
        for (const TraceRecord &r : records)
            outcomes << r.operation + " " + TraceLog::outcomeOf(r) + " " + r.result;
        QCOMPARE(outcomes,
                 QStringList({"program done done", "program refused 在线下载不支持烧录次数功能！",
                              "program failed " + failed}));
        QCOMPARE(records.first().model, QString("KM2A41275"));
        QCOMPARE(records.first().programmerPath, zelko->portPath());
    }

    // Records that cannot be written stop nothing; the operator hears of it
    // once.
    void unwritableRecordsToldOnce()
    {
        writeFixture(dir->filePath("plain"), "x");
        // A plain file stands where the database's folder would have to be, so the database cannot
        // be created there.
        qputenv("KELVO_TRACE_DB", dir->filePath("plain/trace.sqlite").toLocal8Bit());
        for (int run = 0; run < 2; ++run) {
            // A new random image for each run, so the wait below cannot be satisfied by what the
            // first run stored.
            const QByteArray image = randomBytes(900);
            field("appPathLineEdit")->setText(file("app.bin", image));
            // finishDownload cannot be used here, because it insists that no box was shown.
            clickButton(window.get(), "onlineDownloadPBt");
            QTRY_COMPARE_WITH_TIMEOUT(zelko->memory().image, image, 10000);
            QTRY_VERIFY(!session()->operationRunning());
            // Still one after the second run: the second record fails too, but without another
            // box.
            QTRY_COMPARE(closer->seen.size(), 1);
        }
        QVERIFY(closer->seen.first().contains("追溯记录无法写入"));
    }

    // The load buttons: the remembered folder, the checksum and size lines.
    void loadButtons()
    {
        const QByteArray app = randomBytes(1000);
        const QByteArray boot = randomBytes(600);
        const QString appPath = file("app.bin", app);
        dialogPaths << appPath;
        clickButton(window.get(), "appLoadPbt");
        // With no folder remembered yet, the first dialog starts on the desktop.
        QCOMPARE(dialogStarts.value(0),
                 QStandardPaths::standardLocations(QStandardPaths::DesktopLocation).value(0));
        QCOMPARE(field("appPathLineEdit")->text(), appPath);
        QCOMPARE(field("checkSumLineEdit")->text(), QString(be16(crcOf(app)).toHex(' ').toUpper()));
        QVERIFY(messages().contains("> 文件转换完成!\nKM2A410X文件大小: 1000"));
        // Kept with a slash at the end, and the second dialog below has to start from exactly this
        // text.
        QCOMPARE(UpdateSettings::readText(UpdateSettings::appFilePath(), "/path/rPath"),
                 dir->path() + "/");

        dialogPaths << appPath;
        clickButton(window.get(), "appLoadPbt");
        QCOMPARE(dialogStarts.value(1), dir->path() + "/");

        model(1);
        iapMode();
        box("checkBoxBoot")->setChecked(true);
        dialogPaths << file("boot.bin", boot);
        clickButton(window.get(), "bootLoadPbt");
        QCOMPARE(field("bootPathLineEdit")->text(), dir->filePath("boot.bin"));
        // Loading the boot file is enough to write the joined image, with no download needed. On
        // this model the firmware starts at 1792: 600 bytes of boot program and 1192 zeros.
        QCOMPARE(readAll(dir->filePath("appBoot.bin")), boot + QByteArray(1192, '\0') + app);
        QVERIFY(closer->seen.isEmpty());
    }
};

// The class has Q_OBJECT in a .cpp, so the moc output named after this file has to be included
// below for the test to link.
QTEST_MAIN(TestZelkoOperations)
#include "tst_zelko_operations.moc"
