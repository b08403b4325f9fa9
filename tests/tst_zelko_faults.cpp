// The Zelko's faults, one row each: an operation against the emulated
// programmer misbehaving in one way, through the real window and through
// kelvo-tool. Every row ends once, with the text the operator reads, the
// today counters and exactly one record per run.
#include "emulators/emulatedzelko.h"
#include "formaccess.h"
#include "modalcloser.h"
#include "station/tracelog.h"
#include "station/zelkosession.h"
#include "testbytes.h"
#include "toolrun.h"
#include "update/updatesettings.h"
#include "workbench/zelko/zelko.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <memory>

using emu::ZelkoFault;

namespace {

// What a row does to the programmer: `passed` requests answered as always,
// then the fault.
struct Fault
{
    // With every argument defaulted, Fault{} means a row without a fault, and the type gets the
    // default constructor that QVariant needs to carry it as a data column.
    Fault(int passed = 0, ZelkoFault fault = ZelkoFault::Normal, int argument = 0,
          const QByteArray &bytes = {})
        : passed(passed), fault(fault), argument(argument), bytes(bytes)
    {
    }
    // Counts requests, not blocks. A download of Image takes six: the handshake, four frames and
    // the EOT. So 6 puts the fault on the EEPROM request that follows the program.
    int passed;
    ZelkoFault fault;
    int argument; // -1 with Normal: the stored image differs from the one sent
    QByteArray bytes;
};

// 500 is 256 + 244, so the second block goes out partly filled.
const QByteArray Image = pattern(500, 7); // two 256-byte blocks
// Both numbers are positions in mcuType_cBox, and toolArguments looks up the model's name by them
// too, so they have to follow any reordering of that list.
const int Model41275 = 3;                 // 63 erase steps, EEPROM
const int Model4X659 = 8;                 // erase steps not known

// Pads with zeros to four upper-case digits, so 0xAB gives 00AB.
QString crcText(const QByteArray &bytes)
{
    return QString::asprintf("%04X", crcOf(bytes));
}

// Works on its own copy and inverts the first byte, 0x07 becoming 0xF8 for example, so the result
// differs whatever that byte was. The input must not be empty. The mismatch row computes its
// expected checksum from this, so it has to match what corruptNextImage does to the stored image.
QByteArray corrupted(QByteArray bytes)
{
    bytes[0] = char(~bytes.at(0));
    return bytes;
}

} // namespace

// addColumn<Fault> and QFETCH move the faults through QVariant, which needs this declaration at
// global scope, after the complete type and before its first use.
Q_DECLARE_METATYPE(Fault)

class TestZelkoFaults : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    // init builds these from here downwards and cleanup lets them go in the opposite order, so the
    // programmer outlives the window that holds its port.
    std::unique_ptr<emu::EmulatedZelko> zelko;
    std::unique_ptr<Zelko> window;
    std::unique_ptr<ModalCloser> closer;
    std::unique_ptr<QSignalSpy> ended;

    QString messages() const
    {
        return formChild<QPlainTextEdit>(window.get(), "plainTextEditMessage")->toPlainText();
    }
    QString today() const { return formChild<QLabel>(window.get(), "todayCountLabel")->text(); }
    // Reads this test's own database in the order written: the window's record comes first and
    // kelvo-tool's last. The checks in faults() rely on that order.
    QVector<TraceRecord> records() const
    {
        QVector<TraceRecord> all;
        QString error;
        TraceLog::read(QDateTime(), all, error);
        return all;
    }
    // Clears what an earlier run left queued, then queues one Normal entry for each request to be
    // let through, so the fault meets request number passed + 1. A Normal fault queues nothing
    // more; the caller handles its argument of -1.
    void inject(const Fault &f)
    {
        zelko->clearFaults();
        for (int i = 0; i < f.passed; ++i)
            zelko->injectFault(ZelkoFault::Normal);
        if (f.fault != ZelkoFault::Normal)
            zelko->injectFault(f.fault, f.argument, f.bytes);
    }
    // Waits until the programmer has said all it was going to, late
    // replies included, and the window has read it.
    void settle()
    {
        // A time-out here fails the test but returns only from this helper, so the caller's next
        // lines still run.
        QTRY_VERIFY_WITH_TIMEOUT(zelko->drained(), 10000);
        QTest::qWait(50);
    }

    // The form for an operation, then its button.
    void startInWindow(const QString &op, int model)
    {
        formChild<QComboBox>(window.get(), "mcuType_cBox")->setCurrentIndex(model);
        formChild<QLineEdit>(window.get(), "appPathLineEdit")->setText(dir->filePath("fw.bin"));
        formChild<QLineEdit>(window.get(), "loadEepromFileLineEdit")
            ->setText(dir->filePath("e.txt"));
        // Both paths are filled in for every operation; this box decides whether the EEPROM file
        // takes part.
        formChild<QCheckBox>(window.get(), "eePromCheckBox")
            ->setChecked(op == "program+eeprom" || op == "eeprom-write");
        formChild<QCheckBox>(window.get(), "verifyStoreCheckBox")->setChecked(op == "store");
        // Matches by prefix, so program+eeprom presses the same button as program. An operation
        // not named here falls through to the rolling code button.
        const char *button = op.startsWith("program") ? "onlineDownloadPBt"
                             : op == "store"          ? "offLineDownloadPBt"
                             : op == "erase"          ? "wipePBt"
                             : op == "eeprom-read"    ? "readEepromPbt"
                             : op == "eeprom-write"   ? "codeEepromPbt"
                             : op == "checksum"       ? "readCheckSumPBt"
                                                      : "readRollingCodePBt";
        clickButton(window.get(), button);
    }
    QStringList toolArguments(const QString &op, int model) const
    {
        // The name comes from the window's own list, so the tool and the window work on the same
        // model. The window must therefore still exist when this is called.
        const QString name = formChild<QComboBox>(window.get(), "mcuType_cBox")->itemText(model);
        QStringList words;
        if (op.startsWith("program"))
            words = QStringList{"program", dir->filePath("fw.bin")};
        else if (op == "store")
            words = QStringList{"store", dir->filePath("fw.bin"), "--verify"};
        else if (op == "eeprom-read")
            words = QStringList{"eeprom", "read"};
        else if (op == "eeprom-write")
            words = QStringList{"eeprom", "write", dir->filePath("e.txt")};
        else
            words = QStringList{op};
        // The tool has no program+eeprom word: it is the program command with one more option.
        if (op == "program+eeprom")
            words << "--eeprom" << dir->filePath("e.txt");
        return QStringList{"zelko", "--port", zelko->portPath(), "--model", name, "--json"} + words;
    }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        // Set before the window exists, and inherited by a kelvo-tool started from here, so both
        // write their records to the same database in this test's folder.
        qputenv("KELVO_TRACE_DB", dir->filePath("trace.sqlite").toLocal8Bit());
        writeFixture(dir->filePath("fw.bin"), Image);
        writeFixture(dir->filePath("e.txt"), "01 02 03");
        zelko = std::make_unique<emu::EmulatedZelko>();
        QVERIFY2(zelko->start(), qPrintable(zelko->errorString()));
        // The emulated port has to be in the settings before the window is built, so that the port
        // list offers it for selection below.
        QSettings(UpdateSettings::appFilePath(), QSettings::IniFormat)
            .setValue("/ports/extra", zelko->portPath());
        window = std::make_unique<Zelko>();
        window->show();
        formChild<QComboBox>(window.get(), "comboPort")->setCurrentText(zelko->portPath());
        clickButton(window.get(), "openOrClosePbt");
        // The button toggles the port, so a failed opening would turn each later click into its
        // opposite.
        QVERIFY(window->portOpen);
        closer = std::make_unique<ModalCloser>();
        ended = std::make_unique<QSignalSpy>(window->zelkoSession(), &ZelkoSession::ended);
    }
    void cleanup()
    {
        // The spy watches the session that belongs to the window, so it goes before the window
        // does.
        ended.reset();
        closer.reset();
        window.reset();
        // A record still on its way to this test's database lands before the
        // folder goes: the writer takes records in order.
        TraceLog::write(TraceRecord());
        zelko.reset();
        // Otherwise the next test's window would find the port of a programmer that is gone.
        QFile::remove(UpdateSettings::appFilePath());
        dir.reset();
    }

    void faults_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("model");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("text");   // the end as the operator reads it; "done" when good
        QTest::addColumn<QString>("line");   // the line the end shows ("" when the text)
        QTest::addColumn<bool>("boxed");     // the failure shows in a box as well
        QTest::addColumn<QString>("counts"); // today's counters afterwards
        QTest::addColumn<QString>("late");   // shown after the end, changing nothing
        QTest::addColumn<int>("toolExit");   // -1: the row is the window's alone
        QTest::addColumn<QString>("code");   // the failure's code, in both; empty when done

        // Only downloads count as chips: a failed one adds to the bad, while erase, store and the
        // reads and writes leave both at 0.
        const QString none = "今日 良品 0  不良 0";
        const QString bad = "今日 良品 0  不良 1";
        const QString noReply = "下载器无应答！";
        const QString cut = "串口已断开，当前操作未完成，请检查连接后重试！";
        const QString unexpected = "收到意外回复：";

        QTest::newRow("program, silence")
            << "program" << Model41275 << Fault{0, ZelkoFault::Silence}
            << "在线烧录失败！" + noReply << "" << true << bad << "" << 1 << "no-reply";
        // Hold keeps the handshake's answer back until faults() releases it. By then the download
        // has failed, so the C is shown as an unexpected reply and starts nothing.
        QTest::newRow("program, late reply")
            << "program" << Model41275 << Fault{0, ZelkoFault::Hold} << "在线烧录失败！" + noReply
            << "" << true << bad << unexpected + "C" << 1 << "no-reply";
        // Reply bytes that do not print are shown as \x and two hex digits, while the colon
        // between them stands as itself.
        QTest::newRow("program, garbage for the header")
            << "program" << Model41275 << Fault{1, ZelkoFault::Garbage}
            << "在线烧录失败！下载器回复：\\x8F:\\xE1"
            << "" << true << bad << "" << 1 << "bad-reply";
        QTest::newRow("program, NAK for a block")
            << "program" << Model41275 << Fault{2, ZelkoFault::Nak}
            << "在线烧录失败！下载器回复：\\x15"
            << "" << true << bad << "" << 1 << "bad-reply";
        QTest::newRow("program, own text")
            << "program" << Model41275 << Fault{3, ZelkoFault::Text, 0, "block error!\r\n"}
            << "在线烧录失败！下载器回复：block error!"
            << "" << true << bad << "" << 1 << "bad-reply";
        // Same request as the silence row, but a wrong answer also names the handshake in the
        // text, which silence does not.
        QTest::newRow("program, handshake refused with own text")
            << "program" << Model41275 << Fault{0, ZelkoFault::Text, 0, "model error!\r\n"}
            << "在线烧录失败！下载握手失败！下载器回复：model error!"
            << "" << true << bad << "" << 1 << "bad-reply";
        QTest::newRow("program, port lost mid-transfer")
            << "program" << Model41275 << Fault{0, ZelkoFault::Vanish, 1} << "在线烧录失败！" + cut
            << "" << true << bad << "" << 1 << "link-lost";
        // The word "closed" in this name makes faults() press the port button in mid-transfer. The
        // tool has no such button, hence -1.
        QTest::newRow("program, port closed by the operator")
            << "program" << Model41275 << Fault{3, ZelkoFault::Hold}
            << "在线烧录失败！串口已关闭，当前操作未完成！"
            << "" << true << bad << "" << -1 << "port-closed";
        // The program itself is complete after six requests, and the text has to say so, yet the
        // chip counts as bad because its EEPROM was not written.
        QTest::newRow("program, EEPROM after it refused")
            << "program+eeprom" << Model41275 << Fault{6, ZelkoFault::Text, 0, "model error!\r\n"}
            << "在线烧录失败！程序已写入，EEPROM未写入：下载器回复：model error!"
            << "" << true << bad << "" << 1 << "bad-reply";
        QTest::newRow("program, EEPROM after it unanswered")
            << "program+eeprom" << Model41275 << Fault{6, ZelkoFault::Silence}
            << "在线烧录失败！程序已写入，EEPROM未写入：" + noReply << "" << true << bad << "" << 1
            << "no-reply";
        QTest::newRow("program, with EEPROM")
            << "program+eeprom" << Model41275 << Fault{} << "done"
            << "> 在线烧录完成 !" << false << "今日 良品 1  不良 0"
            << "" << 0 << "";

        QTest::newRow("erase, silence")
            << "erase" << Model41275 << Fault{0, ZelkoFault::Silence} << "擦除失败！" + noReply
            << "" << false << none << "" << 1 << "no-reply";
        // Ten of the 63 steps are left out, so the time-out finds 53 done.
        QTest::newRow("erase, fewer steps")
            << "erase" << Model41275 << Fault{0, ZelkoFault::FewerWrites, 10}
            << "擦除失败！" + noReply + "（已完成 53/63 步）"
            << "" << false << none << "" << 1 << "no-reply";
        // The erase ends on the 63rd step. The two extra ones arrive afterwards and are shown
        // without changing the good result.
        QTest::newRow("erase, more steps")
            << "erase" << Model41275 << Fault{0, ZelkoFault::MoreWrites, 2} << "done"
            << "> 擦除flash完成 !" << false << none << unexpected + "\\x06" << 0 << "";
        // The pause comes after 31 of the 63 steps and outlasts the wait for the next one. The
        // remaining steps then arrive too late and count as unexpected replies.
        QTest::newRow("erase, a step gap over the time-out")
            << "erase" << Model41275 << Fault{0, ZelkoFault::Pause, 3500}
            << "擦除失败！" + noReply + "（已完成 31/63 步）"
            << "" << false << none << unexpected + "\\x06" << 1 << "no-reply";
        QTest::newRow("erase, own text")
            << "erase" << Model41275 << Fault{0, ZelkoFault::Text, 0, "model error!\r\n"}
            << "擦除失败！下载器回复：model error!"
            << "" << false << none << "" << 1 << "bad-reply";
        // This model's erase gives 256 steps, and 256 - 193 leaves 63. With no count to compare
        // against, a programmer that goes quiet after some steps is done.
        QTest::newRow("erase, steps not known, fewer")
            << "erase" << Model4X659 << Fault{0, ZelkoFault::FewerWrites, 193} << "done"
            << "> 擦除flash完成 !（下载器共回复 63 步）" << false << none << "" << 0 << "";
        // Quiet without a single step is still a failure, even where the count is not known.
        QTest::newRow("erase, steps not known, silence")
            << "erase" << Model4X659 << Fault{0, ZelkoFault::Silence} << "擦除失败！" + noReply
            << "" << false << none << "" << 1 << "no-reply";
        // The word "leftover" in this name makes faults() send 40 step bytes before the erase is
        // started.
        QTest::newRow("erase, leftover input")
            << "erase" << Model41275 << Fault{} << "done"
            << "> 擦除flash完成 !" << false << none << "" << 0 << "";

        // The dump comes in eight pieces of 16 bytes. Without five of them, three arrive: 48 of
        // 128 bytes.
        QTest::newRow("EEPROM read, partial dump")
            << "eeprom-read" << Model41275 << Fault{0, ZelkoFault::FewerWrites, 5}
            << "读取EEPROM失败！" + noReply + "（已收到 48/128 字节）"
            << "" << false << none << "" << 1 << "no-reply";
        // The command itself passes; the refusal answers the request after it.
        QTest::newRow("EEPROM write, own text")
            << "eeprom-write" << Model41275 << Fault{1, ZelkoFault::Text, 0, "block error!\r\n"}
            << "更新EEPROM失败！下载器回复：block error!"
            << "" << true << none << "" << 1 << "bad-reply";
        QTest::newRow("checksum, garbage")
            << "checksum" << Model41275 << Fault{0, ZelkoFault::Garbage}
            << "读取校验和失败！下载器回复：\\x8F:\\xE1"
            << "" << false << none << "" << 1 << "bad-reply";
        QTest::newRow("rolling code, own text")
            << "rolling-code" << Model41275 << Fault{0, ZelkoFault::Text, 0, "model error!\r\n"}
            << "读取滚码失败！下载器回复：model error!"
            << "" << false << none << "" << 1 << "bad-reply";

        QTest::newRow("store verified") << "store" << Model41275 << Fault{} << "done"
                                        << "> 更新离线数据完成 !校验和一致：" + crcText(Image)
                                        << false << none << "" << 0 << "";
        // The transfer goes through without a fault. What fails is the comparison of the checksum
        // read back with the file's, and the text shows both.
        QTest::newRow("store, stored image differs")
            << "store" << Model41275 << Fault{0, ZelkoFault::Normal, -1}
            << QString("更新离线数据失败！校验和不一致：下载器 %1，文件 %2！")
                   .arg(crcText(corrupted(Image)), crcText(Image))
            << "" << true << none << "" << 1 << "verify-mismatch";
    }

    void faults()
    {
        QFETCH(QString, op);
        QFETCH(int, model);
        QFETCH(Fault, fault);
        QFETCH(QString, text);
        QFETCH(QString, line);
        QFETCH(bool, boxed);
        QFETCH(QString, counts);
        QFETCH(QString, late);
        QFETCH(int, toolExit);
        QFETCH(QString, code);
        const bool ok = text == "done";
        const bool leftover = QByteArray(QTest::currentDataTag()).contains("leftover");
        const bool operatorCloses = QByteArray(QTest::currentDataTag()).contains("closed");
        if (line.isEmpty())
            line = text;

        // The window.
        inject(fault);
        if (fault.argument < 0)
            zelko->corruptNextImage();
        // Were these 40 counted as steps, the erase would end after 23 real ones and the other 40
        // would show up as unexpected replies, which this row's empty `late` rules out.
        if (leftover) // late steps of an erase before, still unread
            zelko->sendUnasked(QByteArray(40, char(0x06)));
        startInWindow(op, model);
        if (operatorCloses) {
            // Closing has to wait until the transfer hangs on the held reply; earlier, the click
            // would hit some other point of it.
            QTRY_COMPARE_WITH_TIMEOUT(zelko->heldReplies(), 1, 5000);
            clickButton(window.get(), "openOrClosePbt");
            QCOMPARE(formChild<QLabel>(window.get(), "serialPortStateLabel")->text(),
                     QString("串口已断开"));
        }
        QTRY_COMPARE_WITH_TIMEOUT(ended->size(), 1, 15000);
        // Taken before the held reply is released, so the comparison further down shows that a
        // late answer did not set the transfer going again.
        const QByteArray imageBefore = zelko->memory().image;
        // After Vanish there is no programmer left to release replies or to drain.
        if (zelko->isRunning()) {
            zelko->releaseHeld();
            settle();
        }
        QCOMPARE(ended->size(), 1);
        const Station::Result result = ended->first().first().value<Station::Result>();
        QCOMPARE(result.ok(), ok);
        QCOMPARE(result.text(), text);
        QCOMPARE(Station::failureName(result.failureCode), code);
        QCOMPARE(result.recorded, TraceWrite::Where::Database);
        // The strip under the form: a chip good or bad, anything else done
        // or failed, with the failure's text.
        const bool chip = op.startsWith("program");
        QCOMPARE(formChild<QLabel>(window.get(), "resultWord")->text(),
                 QString(ok ? (chip ? "良品" : "完成") : (chip ? "不良" : "失败")));
        QCOMPARE(formChild<QLabel>(window.get(), "resultDetail")->text(), ok ? QString() : text);
        QCOMPARE(messages().count(line), 1);
        // The text holds backslashes and brackets, so it is escaped before it becomes part of the
        // pattern. The stamp must stand directly in front of it.
        if (!ok) // failures carry their time stamp
            QVERIFY(QRegularExpression("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d" +
                                       QRegularExpression::escape(line))
                        .match(messages())
                        .hasMatch());
        QCOMPARE(closer->seen, boxed ? QStringList{"提示|" + text + "|"} : QStringList());
        QCOMPARE(today(), counts);
        // section(line, 1) is what follows the end's line, so a reply shown before the end would
        // not satisfy this.
        if (!late.isEmpty()) // after the end: shown, nothing revived
            QVERIFY2(messages().section(line, 1).contains(late), qPrintable(messages()));
        else
            QVERIFY2(!messages().contains("收到意外回复"), qPrintable(messages()));
        QCOMPARE(zelko->memory().image, imageBefore);
        QVector<TraceRecord> written = records();
        QCOMPARE(written.size(), 1);
        QCOMPARE(written.first().ok, ok);
        QCOMPARE(written.first().result, text);
        if (op == "store") // the checksum read back goes with the end and the record
            QCOMPARE(result.value, crcText(fault.argument < 0 ? corrupted(Image) : Image));
        if (toolExit < 0)
            return;

        // kelvo-tool, once the window has let the programmer go.
        if (window->portOpen)
            clickButton(window.get(), "openOrClosePbt");
        if (!zelko->isRunning()) { // the port vanished: a new line
            zelko = std::make_unique<emu::EmulatedZelko>();
            QVERIFY(zelko->start());
        }
        // The window's run used up the queued faults, and a new programmer has none, so the tool's
        // run needs them queued again.
        inject(fault);
        if (fault.argument < 0)
            zelko->corruptNextImage();
        if (leftover)
            zelko->sendUnasked(QByteArray(40, char(0x06)));
        // The arguments are built only now, because a replaced programmer can have another port
        // path.
        const ToolRun run = runToolLive(dir->path(), toolArguments(op, model));
        QCOMPARE(run.exitCode, toolExit);
        const QJsonObject json = QJsonDocument::fromJson(run.out.toUtf8()).object();
        QCOMPARE(json.value("ok").toBool(), ok);
        QCOMPARE(json.value(ok ? "result" : "failure").toString(), text);
        QCOMPARE(json.value("failure_code").toString(), code);
        // A good run must carry the key with a null value: for an absent key isNull() is false,
        // though toString() above would still give an empty string.
        QCOMPARE(json.value("failure_code").isNull(), ok);
        QCOMPARE(json.value("recorded").toString(), QString("database"));
        written = records();
        // The window's record is still in the same database, so the tool's is the second.
        QCOMPARE(written.size(), 2);
        QCOMPARE(written.last().result, text);
    }

    // A dump cut short leaves nothing behind: the next read starts over and
    // shows the whole dump in order.
    void dumpStartsOverAfterAPartialOne()
    {
        emu::ZelkoMemory memory = zelko->memory();
        memory.eeprom = pattern(256, 5);
        zelko->setMemory(memory);
        formChild<QComboBox>(window.get(), "mcuType_cBox")->setCurrentIndex(Model41275);
        // Five of the eight pieces arrive, 80 bytes. The fault is used up by this read, so the
        // next one is answered in full.
        zelko->injectFault(ZelkoFault::FewerWrites, 3);
        clickButton(window.get(), "readEepromPbt");
        QTRY_COMPARE_WITH_TIMEOUT(ended->size(), 1, 10000);
        clickButton(window.get(), "clearEepMessagePbt");
        clickButton(window.get(), "readEepromPbt");
        QTRY_COMPARE_WITH_TIMEOUT(ended->size(), 2, 10000);
        QString expected = "回读EEPROM数据：\n";
        // The programmer holds 256 bytes but this model's dump is the first 128: eight rows of 16,
        // each ending in a space and a line break.
        for (int at = 0; at < 128; at += 16)
            expected += memory.eeprom.mid(at, 16).toHex(' ').toUpper() + " \n";
        QCOMPARE(formChild<QPlainTextEdit>(window.get(), "plainTextEditEeprom")->toPlainText(),
                 expected);
        QCOMPARE(ended->last().first().value<Station::Result>().value,
                 QString(memory.eeprom.left(128).toHex(' ').toUpper()));
    }

    // A port that fails under the window while nothing runs: closed, the
    // indicator says so, and no operation is blamed.
    void portLostWhileIdle()
    {
        zelko->stop();
        QTRY_VERIFY(!window->portOpen);
        QCOMPARE(formChild<QLabel>(window.get(), "serialPortStateLabel")->text(),
                 QString("串口已断开"));
        // Gives a wrongly raised box, message or record time to appear before their absence is
        // checked.
        QTest::qWait(100);
        QVERIFY(closer->seen.isEmpty());
        QVERIFY(messages().isEmpty());
        QVERIFY(ended->isEmpty());
        QVERIFY(records().isEmpty());
    }

    // The program ending under a transfer (the window torn down on a
    // signal) still leaves the chip's record.
    void windowGoneMidTransfer()
    {
        inject(Fault{3, ZelkoFault::Hold});
        startInWindow("program", Model41275);
        QTRY_COMPARE_WITH_TIMEOUT(zelko->heldReplies(), 1, 5000);
        // The window is destroyed while the second block's reply is held, so the teardown itself
        // has to end the operation.
        ended.reset();
        window.reset();
        // The record is written in the background and can land after the window is gone.
        QTRY_COMPARE(records().size(), 1);
        QVERIFY(!records().first().ok);
        QCOMPARE(records().first().result, QString("在线烧录失败！串口已关闭，当前操作未完成！"));
    }

    // One program at a time on a programmer: kelvo-tool is refused while
    // the window holds it.
    void toolRefusedWhileWindowHoldsIt()
    {
        const ToolRun run =
            runToolLive(dir->path(), {"zelko", "--port", zelko->portPath(), "version", "--json"});
        QCOMPARE(run.exitCode, 5);
        const QJsonObject refused = QJsonDocument::fromJson(run.out.toUtf8()).object();
        QVERIFY2(refused.value("failure").toString().contains("正被另一个程序使用"),
                 qPrintable(run.out));
        QCOMPARE(refused.value("failure_code").toString(), QString("busy"));
        // The refusal comes before anything is sent, so the programmer saw no request from the
        // tool.
        QVERIFY(zelko->requests().isEmpty());
        clickButton(window.get(), "openOrClosePbt");
        const ToolRun again =
            runToolLive(dir->path(), {"zelko", "--port", zelko->portPath(), "version", "--json"});
        QCOMPARE(again.exitCode, 0);
    }

    // SIGINT, SIGTERM and SIGHUP end the running operation as failed and
    // recorded, then exit with 128 + the signal.
    void toolInterrupted_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGHUP") << SIGHUP;
    }
    void toolInterrupted()
    {
        QFETCH(int, signalNumber);
        // init left the port open in the window, and the tool could not take it.
        clickButton(window.get(), "openOrClosePbt");
        inject(Fault{3, ZelkoFault::Hold});
        QProcess tool;
        tool.start(KELVO_TOOL_PATH, {"zelko", "--port", zelko->portPath(), "--model", "KM2A41275",
                                     "--json", "program", dir->filePath("fw.bin")});
        QVERIFY(tool.waitForStarted());
        // Once a reply is held, the tool is known to be inside the transfer, so the signal meets a
        // running operation and not the program's start.
        QTRY_COMPARE_WITH_TIMEOUT(zelko->heldReplies(), 1, 10000);
        ::kill(pid_t(tool.processId()), signalNumber);
        QTRY_COMPARE_WITH_TIMEOUT(tool.state(), QProcess::NotRunning, 10000);
        // A process killed by the signal itself would report CrashExit. NormalExit shows that the
        // tool handled it and left by its own exit.
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        // SIGINT is 2 and gives 130, SIGTERM 15 gives 143, SIGHUP 1 gives 129.
        QCOMPARE(tool.exitCode(), 128 + signalNumber);
        const QJsonObject json = QJsonDocument::fromJson(tool.readAllStandardOutput()).object();
        const QString text =
            QString("在线烧录失败！kelvo-tool 被信号 %1 中断，当前操作未完成！").arg(signalNumber);
        QCOMPARE(json.value("failure").toString(), text);
        QCOMPARE(json.value("failure_code").toString(), QString("abandoned"));
        QCOMPARE(json.value("recorded").toString(), QString("database"));
        const QVector<TraceRecord> written = records();
        QCOMPARE(written.size(), 1);
        QVERIFY(!written.first().ok);
        QCOMPARE(written.first().result, text);
    }
};

// The test class has Q_OBJECT inside a .cpp, so its moc output is included below by hand and has
// to carry this file's name.
QTEST_MAIN(TestZelkoFaults)
#include "tst_zelko_faults.moc"
