// The Vireo window against the emulated programmer, one fault at a time:
// every operation ends once, tells its end in the log with a time stamp
// (and in a box where that operation uses boxes), leaves exactly one
// record saying the same, and moves the today counters only for a chip
// programmed.
#include "emulators/emulatedvireo.h"
#include "formaccess.h"
#include "modalcloser.h"
#include "platform/programmerlock.h"
#include "station/tracelog.h"
#include "station/vireosession.h"
#include "testbytes.h"
#include "vireo/rwthread.h"
#include "widgets/floatball.h"
#include "workbench/vireo/vireo.h"
#include "workerrecords.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using Station::Result;

namespace {

// What a row puts into the form before its click. The values travel through an int column to
// prepare(), where Nothing has no case and leaves only the chip model chosen.
enum Setup { Nothing, Firmware, EraseFirst, Verify, Iap, ProgrammerFirmware, EepromModel };
// What goes wrong in a row. inject() maps each to the emulator and None arms nothing. SecondClick
// also makes faults() press the button twice and expect one refusal.
enum Trouble { None, Silence, Late, BadFrame, Garbage, Status, Pulled, SecondClick, Differs };

// Not a multiple of 256 on purpose of the last check in ballRefusedWhileRunning(): 11 full records
// of 256 bytes and one of 184, so 12 steps of progress.
const int ImageSize = 3000;

// Four digits, zero-padded and in capitals, as the window's texts and the records are compared
// with it: 0x0A3 gives "00A3".
QString crcHex(const QByteArray &bytes)
{
    return QStringLiteral("%1").arg(crcOf(bytes), 4, 16, QLatin1Char('0')).toUpper();
}

// The records outlive a test, so callers compare with a count taken earlier or look at the last
// one. An unreadable log aborts the whole run: QVERIFY can't be used in a function that returns a
// value.
QVector<TraceRecord> allRecords()
{
    QVector<TraceRecord> records;
    QString error;
    if (!TraceLog::read(QDateTime(), records, error))
        qFatal("trace log unreadable: %s", qPrintable(error));
    return records;
}

} // namespace

// Each test, and each row of faults(), gets its own window, spy and folder from init(). The
// emulated programmer is one shared instance, so init() has to reset it.
class TestVireoFaults : public QObject
{
    Q_OBJECT

    emu::EmulatedVireo &vireo = emu::EmulatedVireo::instance();
    // Holds the files a row hands to the window, so cleanup() removes it after the window.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Vireo> window;
    // Gathers the text of the boxes in seen. A test that needs a particular button pressed sets
    // answer first.
    std::unique_ptr<ModalCloser> closer;
    // Bound to the session of one window. A test that builds another window must make a new spy,
    // or results() would stay empty.
    std::unique_ptr<QSignalSpy> ended;
    // The path the replaced file dialog returns. It is read when the dialog would open, so
    // prepare() may set it after init() installed the hook.
    QString chosen;

    // Looks in the window of the moment, which must exist. A pointer kept across window.reset()
    // would dangle.
    template <typename T> T *child(const char *name) const
    {
        return formChild<T>(window.get(), name);
    }
    QString log() const { return child<QPlainTextEdit>("download_plainTextEdit")->toPlainText(); }
    // A line the window wrote with its time stamp.
    bool stampedLine(const QString &text) const
    {
        // The multiline option lets ^ and $ match at each line of the log, so the text must fill a
        // whole line after its stamp and a longer line doesn't pass. The text is escaped because
        // it is to match literally, punctuation included.
        const QRegularExpression line(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:") +
                QRegularExpression::escape(text) + QLatin1Char('$'),
            QRegularExpression::MultilineOption);
        return line.match(log()).hasMatch();
    }
    // Splits the signals seen so far into refusals and real ends. A second click yields one of
    // each, and a caller waiting for the operation asks for results(false) so that the refusal
    // doesn't end its wait. The list is built anew at each call, as the QTRY macros need.
    QList<Result> results(bool refused) const
    {
        QList<Result> list;
        for (const QList<QVariant> &args : *ended) {
            const auto result = args.first().value<Result>();
            if (result.refused() == refused)
                list << result;
        }
        return list;
    }
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        return writeFixture(dir->filePath(name), bytes);
    }

    // Fills the form but clicks nothing and sends no fault. It needs the window and closer that
    // init() made.
    void prepare(int setup)
    {
        auto *model = child<QComboBox>("mcuType_cBox");
        model->setCurrentIndex(2); // KM2A5207: an image of 3000 bytes fits
        switch (setup) {
        case EraseFirst:
            // Adds the erase and then takes the Firmware steps as well, so the erase is followed
            // by the same 3000-byte image.
            child<QCheckBox>("clear_checkBox")->setChecked(true);
            Q_FALLTHROUGH();
        case Firmware:
        case Verify:
            child<QLineEdit>("loadFile_lineEdit")->setText(writeFile("fw.bin", pattern(ImageSize)));
            // Set in both directions, since the box keeps a stored value: Firmware and EraseFirst
            // rely on it being off.
            child<QCheckBox>("verifyStore_checkBox")->setChecked(setup == Verify);
            break;
        case Iap:
            child<QLineEdit>("appFilePath_lineEdit")->setText(writeFile("app.bin", pattern(1000)));
            break;
        case ProgrammerFirmware:
            // The programmer's own firmware comes through the file dialog and not through a line
            // edit, and the window asks before writing it, hence the prepared answer.
            chosen = writeFile("vireo.bin", pattern(2500));
            closer->answer = QStringLiteral("是");
            break;
        case EepromModel:
            model->setCurrentIndex(3); // KM2A5207B
            break;
        default:
            break;
        }
    }

    // Arms one fault. The count in after is of requests still answered properly, so 0 hits the
    // very next one; for Pulled it counts reports, and Differs ignores it.
    void inject(int trouble, int after)
    {
        switch (trouble) {
        case Silence:
            vireo.injectFaultAfter(after, emu::Fault::NoReply);
            break;
        case Late:
            // Twice the 300 that init() sets as the reply timeout, so the answer comes but the
            // operation has already given up.
            vireo.injectFaultAfter(after, emu::Fault::DelayedReply, 600);
            break;
        case BadFrame:
            vireo.injectFaultAfter(after, emu::Fault::BadFcs);
            break;
        case Garbage:
            // A reply cut short is expected to end as "bad-reply", the same code as a wrong check
            // sequence.
            vireo.injectFaultAfter(after, emu::Fault::ShortReply);
            break;
        case Status:
            vireo.injectFaultAfter(after, emu::Fault::BadStatus);
            break;
        case Pulled:
            vireo.removeAfterReports(after);
            break;
        case SecondClick:
            // Half the reply timeout of 300: long enough for the second click to land while the
            // operation runs, short enough for the operation still to succeed.
            vireo.injectFaultAfter(after, emu::Fault::DelayedReply, 150);
            break;
        case Differs:
            vireo.setStoredImageDiffers(true);
            break;
        default:
            break;
        }
    }

private slots:
    void init()
    {
        // Before the window is made, because its constructor already opens the programmer and
        // would otherwise meet faults or a removal left by the test before.
        vireo.reset();
        dir = std::make_unique<QTemporaryDir>();
        window = std::make_unique<Vireo>();
        // Short waits keep the silent rows quick. The delays in inject(), 600 and 150, are chosen
        // around this 300, so they must change together.
        setTiming(window->programmingSession()->programmerWorker(), &RWthread::Timing::reply, 300);
        setTiming(window->programmingSession()->programmerWorker(), &RWthread::Timing::slowReply, 300);
        VireoDialogs hooks = window->dialogs();
        // Only this hook is replaced; the others keep what dialogs() returned. No real file dialog
        // opens, which would block the test.
        hooks.openFile = [this](const QString &, const QString &) { return chosen; };
        window->setDialogs(hooks);
        window->show();
        closer = std::make_unique<ModalCloser>();
        ended =
            std::make_unique<QSignalSpy>(window->programmingSession(), &Station::Session::ended);
    }
    // Also runs after a failed check. The checkbox comes first, while the window still exists,
    // then the spy and closer, then the window, and last the folder with its files.
    void cleanup()
    {
        child<QCheckBox>("verifyStore_checkBox")->setChecked(false); // the stored default
        ended.reset();
        closer.reset();
        window.reset();
        dir.reset();
    }

    // Each row gives the fault and the complete outcome: log line, box, result, record and
    // counters. Only "program" and "iap" rows have counts other than 0, as only these deal with a
    // chip good or bad.
    void faults_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("setup");
        QTest::addColumn<int>("trouble");
        QTest::addColumn<int>("after");     // requests answered first; reports for a pull
        QTest::addColumn<QString>("shown"); // the log line
        QTest::addColumn<QString>("box");   // what a box said, empty: no box expected
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("value"); // the value read, as recorded
        QTest::addColumn<int>("good");      // today's counters move by
        QTest::addColumn<int>("failed");
        QTest::addColumn<QString>("code"); // the failure's code; empty when done

        const QString image = crcHex(pattern(ImageSize));
        QByteArray flipped = pattern(ImageSize);
        // The emulator's differing image is expected to be the file with its first byte inverted,
        // so its checksum can be worked out here.
        flipped[0] = char(~flipped[0]);
        // The programmer's checksum stands first and the file's second; swapped arguments would
        // still look plausible but fail the row.
        const QString mismatch = QStringLiteral("校验失败：下载器校验和 %1，固件校验和 %2！")
                                     .arg(crcHex(flipped), image);

        const auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };
        // With 0 requests answered the very first one goes unheard, so the failure is the
        // handshake's. The next row answers 3 and fails in the transfer, with another text but the
        // same code.
        row("program, silence") << "onlineDownload_pBt" << int(Firmware) << int(Silence) << 0
                                << "在线下载握手超时!"
                                << ""
                                << "program" << false << "" << 0 << 1 << "no-reply";
        row("program, late reply mid-transfer")
            << "onlineDownload_pBt" << int(Firmware) << int(Late) << 3 << "下载接收返回超时！"
            << ""
            << "program" << false << "" << 0 << 1 << "no-reply";
        row("program, bad frame") << "onlineDownload_pBt" << int(Firmware) << int(BadFrame) << 2
                                  << "下载CRC校验失败!"
                                  << ""
                                  << "program" << false << "" << 0 << 1 << "bad-reply";
        row("program, programmer refuses")
            << "onlineDownload_pBt" << int(Firmware) << int(Status) << 1 << "固件信息传输失败!"
            << ""
            << "program" << false << "" << 0 << 1 << "programmer-error";
        // Among the failed "program" rows this is the one with a box; the others tell their
        // failure in the log alone.
        row("program, pulled mid-transfer")
            << "onlineDownload_pBt" << int(Firmware) << int(Pulled) << 4 << "更新失败！"
            << "提示|更新失败！|"
            << "program" << false << "" << 0 << 1 << "link-lost";
        // The refusal shows a box but costs nothing: the first download still ends well and counts
        // one good chip.
        row("program, second click")
            << "onlineDownload_pBt" << int(Firmware) << int(SecondClick) << 0 << "下载完成!"
            << "提示|正在执行中，请稍等！|"
            << "program" << true << "" << 1 << 0 << "";
        // The delayed request is the first, which here belongs to the erase, so the refusal is
        // tested before the download proper has begun.
        row("program after erase, second click during the erase")
            << "onlineDownload_pBt" << int(EraseFirst) << int(SecondClick) << 0 << "下载完成!"
            << "提示|正在执行中，请稍等！|"
            << "program" << true << "" << 1 << 0 << "";
        // The text is the erase's, yet the operation is recorded as "program" and counts a failed
        // chip. The same text after the erase button alone moves no counter.
        row("program after erase, erase silent")
            << "onlineDownload_pBt" << int(EraseFirst) << int(Silence) << 0 << "擦除接收返回超时！"
            << ""
            << "program" << false << "" << 0 << 1 << "no-reply";
        // Same fault and text as the first row, but storing an image touches no chip, so both
        // counters stay.
        row("store, silence") << "offLineDownload_pBt" << int(Firmware) << int(Silence) << 0
                              << "在线下载握手超时!"
                              << ""
                              << "store" << false << "" << 0 << 0 << "no-reply";
        row("store verified") << "offLineDownload_pBt" << int(Verify) << int(None) << 0
                              << "校验成功：" + image << ""
                              << "store" << true << image << 0 << 0 << "";
        // A mismatch still records a value: the checksum read from the programmer, not the file's.
        row("store verified, stored image differs")
            << "offLineDownload_pBt" << int(Verify) << int(Differs) << 0 << mismatch
            << "提示|" + mismatch + "|"
            << "store" << false << crcHex(flipped) << 0 << 0 << "verify-mismatch";
        // The same differing image with verifying off: nothing is compared, so the store ends well
        // and has no value.
        row("store unverified, stored image differs")
            << "offLineDownload_pBt" << int(Firmware) << int(Differs) << 0 << "下载完成!"
            << ""
            << "store" << true << "" << 0 << 0 << "";
        row("erase, late reply") << "wipe_pBt" << int(Nothing) << int(Late) << 0
                                 << "擦除接收返回超时！"
                                 << ""
                                 << "erase" << false << "" << 0 << 0 << "no-reply";
        row("blank check, garbage")
            << "checkEmpty_pBt" << int(Nothing) << int(Garbage) << 0 << "查空操作CRC校验失败!"
            << ""
            << "blank" << false << "" << 0 << 0 << "bad-reply";
        row("checksum, programmer refuses")
            << "readCheckSum_pBt" << int(Nothing) << int(Status) << 0 << "读校验和失败!"
            << ""
            << "checksum" << false << "" << 0 << 0 << "programmer-error";
        row("checksum") << "readCheckSum_pBt" << int(Nothing) << int(None) << 0 << "校验和：0000"
                        << ""
                        << "checksum" << true << "0000" << 0 << 0 << "";
        // The log groups the bytes with spaces, the record keeps them without: "12 34 56 78"
        // becomes "12345678".
        row("rolling code") << "readRollingCode_pBt" << int(Nothing) << int(None) << 0
                            << "滚码值：12 34 56 78"
                            << ""
                            << "rolling-code" << true << "12345678" << 0 << 0 << "";
        row("SN, silence") << "getSnCode_pBt" << int(Nothing) << int(Silence) << 0
                           << "获取SN码超时！"
                           << "提示|获取SN码超时！|"
                           << "sn" << false << "" << 0 << 0 << "no-reply";
        row("SN") << "getSnCode_pBt" << int(Nothing) << int(None) << 0
                  << "SN码：01 02 03 04 05 06 07 08"
                  << ""
                  << "sn" << true << "0102030405060708" << 0 << 0 << "";
        row("EEPROM read, programmer refuses")
            << "readEeprom_pBt" << int(EepromModel) << int(Status) << 0 << "回读取EEPROM失败!"
            << ""
            << "eeprom-read" << false << "" << 0 << 0 << "programmer-error";
        row("IAP, programmer refuses")
            << "appUpdata_pBt" << int(Iap) << int(Status) << 1 << "MCU IAP升级失败!"
            << "提示|MCU IAP升级失败!|"
            << "iap" << false << "" << 0 << 1 << "programmer-error";
        // An application programmed through the bootloader is a chip too.
        row("IAP") << "appUpdata_pBt" << int(Iap) << int(None) << 0 << "MCU IAP升级完成!"
                   << "提示|MCU IAP升级完成!|"
                   << "iap" << true << "" << 1 << 0 << "";
        row("flash read, silence")
            << "readFlashBtn" << int(Nothing) << int(Silence) << 0 << "read flash data error！"
            << "提示|read flash data error！|"
            << "flash-read" << false << "" << 0 << 0 << "no-reply";
        row("offline check, programmer refuses")
            << "offlineCheckSum_btn" << int(Firmware) << int(Status) << 0
            << "进入脱机校验模式失败！"
            << "提示|进入脱机校验模式失败！|"
            << "offline-check" << false << "" << 0 << 0 << "programmer-error";
        // The box and the log line differ here, so box can't be derived from shown. Two requests
        // are answered first, which puts the silence inside the transfer.
        row("programmer firmware, silence mid-transfer")
            << "vireoFirmware_pBt" << int(ProgrammerFirmware) << int(Silence) << 2
            << "Vireo更新回读超时！"
            << "Vireo升级失败"
            << "firmware-update" << false << "" << 0 << 0 << "no-reply";
    }
    void faults()
    {
        QFETCH(QString, button);
        QFETCH(int, setup);
        QFETCH(int, trouble);
        QFETCH(int, after);
        QFETCH(QString, shown);
        QFETCH(QString, box);
        QFETCH(QString, operation);
        QFETCH(bool, ok);
        QFETCH(QString, value);
        QFETCH(int, good);
        QFETCH(int, failed);
        QFETCH(QString, code);

        prepare(setup);
        // Records and today's counts carry over from earlier rows, so both are noted here and only
        // the differences are checked.
        const int recordsBefore = allRecords().size();
        const TraceCounts countsBefore = TraceLog::todayCounts();
        // Last before the click, so that filling the form can't use up the fault.
        inject(trouble, after);
        clickButton(window.get(), qPrintable(button));
        if (trouble == SecondClick) {
            // Without this check a first operation that had already ended would let the second
            // click start a new one, and no refusal would be tested.
            QVERIFY(window->programmingSession()->operationRunning());
            clickButton(window.get(), qPrintable(button));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!results(false).isEmpty(), 20000);
        // The end may be signalled before the worker has stopped; a late second end or box would
        // show up only after that.
        QTRY_VERIFY(!window->programmingSession()->programmerWorker().isBusy());
        QTest::qWait(100); // anything else the operation would still say

        // Ended once, with the text the operator saw.
        QCOMPARE(results(false).size(), 1);
        const Result result = results(false).first();
        QCOMPARE(result.ok(), ok);
        // A success always carries the plain text "done", whatever its log line says; a failure
        // carries exactly the line shown.
        QCOMPARE(result.text(), ok ? QStringLiteral("done") : shown);
        QCOMPARE(Station::failureName(result.failureCode), code);
        QCOMPARE(result.recorded, TraceWrite::Where::Database);
        QCOMPARE(result.value, value); // what the record keeps as its value
        QCOMPARE(results(true).size(), trouble == SecondClick ? 1 : 0);
        if (trouble == SecondClick)
            QCOMPARE(results(true).first().failureCode, Station::Failure::Busy);

        // The strip under the form: a chip good or bad, anything else done
        // or failed, with the failure's text.
        const bool chip = operation == "program" || operation == "iap";
        // A good "program" reads 良品 and a failed one 不良, while a good "store" reads 完成 and a
        // failed one 失败.
        QCOMPARE(child<QLabel>("resultWord")->text(),
                 QString(ok ? (chip ? "良品" : "完成") : (chip ? "不良" : "失败")));
        QCOMPARE(child<QLabel>("resultDetail")->text(), ok ? QString() : shown);

        // Shown: a time-stamped line, and a box where the operation uses them.
        QVERIFY2(stampedLine(shown), qPrintable(log()));
        // The seen boxes are joined and searched, so box may be just a part of a text. An empty
        // box is strict the other way: no box at all may have appeared.
        if (!box.isEmpty())
            QVERIFY2(closer->seen.join('\n').contains(box), qPrintable(closer->seen.join('\n')));
        else
            QVERIFY2(closer->seen.isEmpty(), qPrintable(closer->seen.join('\n')));

        // One record of the operation, saying the same; a refusal has its own.
        const QVector<TraceRecord> records = allRecords().mid(recordsBefore);
        // A refused click leaves a record too. Sorting by the refused flag keeps it from being
        // taken for a second run of the operation.
        QVector<TraceRecord> ran, refused;
        for (const TraceRecord &r : records)
            (r.refused ? refused : ran) << r;
        QCOMPARE(ran.size(), 1);
        QCOMPARE(refused.size(), trouble == SecondClick ? 1 : 0);
        QCOMPARE(ran.first().operation, operation);
        QCOMPARE(ran.first().ok, ok);
        QCOMPARE(ran.first().result, result.text());

        // The counters are what was recorded.
        const TraceCounts counts = TraceLog::todayCounts();
        // A refusal must not count either: the second-click rows expect exactly one more good chip
        // from two records.
        QCOMPARE(counts.good - countsBefore.good, good);
        QCOMPARE(counts.failed - countsBefore.failed, failed);
        QCOMPARE(child<QLabel>("todayCountLabel")->text(), todayCountText(counts));
    }

    // The ball's double-click while a download runs is refused and leaves
    // the running download, its pie and its record as they were.
    void ballRefusedWhileRunning()
    {
        prepare(Firmware);
        // The third data record's reply keeps the download running.
        setTiming(window->programmingSession()->programmerWorker(), &RWthread::Timing::reply, 5000);
        // Four requests are answered and the fifth waits 1000, well inside the 5000 set above. By
        // then two data records have been acknowledged, which is what the wait for a progress of 2
        // relies on.
        vireo.injectFaultAfter(4, emu::Fault::DelayedReply, 1000);
        Floatball *ball = window->floatBall();
        clickButton(window.get(), "onlineDownload_pBt");
        ball->show();
        QVERIFY(QTest::qWaitForWindowExposed(ball));
        QSignalSpy asked(ball, &Floatball::fdownloadSignal);
        QTRY_VERIFY(ball->progressCount() >= 2);
        QTest::mouseDClick(ball, Qt::LeftButton);
        // The ball itself does ask for a download; it is the session that turns it down.
        QCOMPARE(asked.count(), 1);
        // A download started anew would have set the pie back, so the progress must not have
        // dropped.
        QVERIFY(ball->progressCount() >= 2);
        QTRY_VERIFY_WITH_TIMEOUT(!results(false).isEmpty(), 20000);
        QTRY_VERIFY(!window->programmingSession()->programmerWorker().isBusy());
        QCOMPARE(results(false).size(), 1);
        QVERIFY(results(false).first().ok());
        QCOMPARE(results(true).size(), 1);
        QCOMPARE(results(true).first().text(), QStringLiteral("正在执行中，请稍等！"));
        // Rounded up to whole records: (3000 + 255) / 256 = 12, the last one being partly filled.
        QCOMPARE(int(ball->progressCount()), (ImageSize + 255) / 256);
    }

    // A BLX image brings its own burn count to the programmer: its store's
    // record keeps it.
    void blxStoreRecordsItsBurnCount()
    {
        prepare(Nothing);
        // The 12 bytes before the 1000 of image are two fields: 000001F4 is the burn count, 500 in
        // decimal, and the next eight are the SN that the record must show as written.
        child<QLineEdit>("loadFile_lineEdit")
            ->setText(writeFile("x.blx",
                                QByteArray::fromHex("000001F40102030405060708") + pattern(1000)));
        clickButton(window.get(), "offLineDownload_pBt");
        QTRY_VERIFY_WITH_TIMEOUT(!results(false).isEmpty(), 20000);
        QVERIFY2(results(false).first().ok(), qPrintable(results(false).first().text()));
        const TraceRecord stored = allRecords().last();
        QCOMPARE(stored.operation, QStringLiteral("store"));
        QCOMPARE(stored.burnCount, QStringLiteral("500"));
        QCOMPARE(stored.snWritten, QStringLiteral("0102030405060708"));
    }

    // Records that cannot be written: the operator is told in the log, and
    // the counters say that they miss chips.
    void unwrittenRecordsAreTold()
    {
        // Kept so that the log's location can be put back; later tests in this process read the
        // same variable.
        const QByteArray database = qgetenv("KELVO_TRACE_DB");
        qputenv("KELVO_TRACE_DB", dir->filePath("gone/trace.sqlite").toLocal8Bit());
        QFile(dir->filePath("gone")).open(QIODevice::WriteOnly); // a file where the folder goes
        prepare(Firmware);
        clickButton(window.get(), "onlineDownload_pBt");
        QTRY_VERIFY_WITH_TIMEOUT(!results(false).isEmpty(), 20000);
        // Put back before the checks below, since a failing check leaves the function at once.
        qputenv("KELVO_TRACE_DB", database);
        QCOMPARE(results(false).size(), 1);
        // The chip was programmed, so the result stays good; the missing record is told
        // separately, in recorded, in the counter label and in the log.
        QVERIFY(results(false).first().ok());
        QVERIFY(results(false).first().recorded != TraceWrite::Where::Database);
        QVERIFY(child<QLabel>("todayCountLabel")->text().contains("1 条记录丢失"));
        QVERIFY2(log().contains("追溯记录"), qPrintable(log()));
    }

    // Another program drives the programmer: the window says so and leaves
    // it alone; once let go, the window takes it and holds it.
    void programmerHeldElsewhere()
    {
        // The window from init() holds the programmer's lock, so the other holder could not take
        // it otherwise.
        window.reset();
        const QString name = QStringLiteral("vireo-") + vireo.serial();
        {
            // Lives to the end of this block, which is what lets the programmer go for the second
            // window.
            ProgrammerLock other(name);
            QVERIFY(other.tryLock());
            window = std::make_unique<Vireo>();
            QVERIFY(!window->programmerOpen());
            QCOMPARE(child<QLabel>("usbStateLabel")->text(), QStringLiteral("调试器被占用"));
            // Fails as the window's own attempt did, and so supplies the same busy text to look
            // for in the log.
            ProgrammerLock refused(name);
            QVERIFY(!refused.tryLock());
            QVERIFY2(log().contains(refused.busyText()), qPrintable(log()));
            const int sent = vireo.requests().size();
            clickButton(window.get(), "checkEmpty_pBt");
            // The click must send nothing at all: a programmer driven by another program would be
            // disturbed by even one request.
            QCOMPARE(vireo.requests().size(), sent);
            window.reset();
        }
        window = std::make_unique<Vireo>();
        QVERIFY(window->programmerOpen());
        QVERIFY(window->programmerLock() && window->programmerLock()->isLocked());
        QCOMPARE(window->programmerLock()->device(), name);
        // A fresh lock under the same name fails, which shows that the window really holds it and
        // doesn't merely report so.
        QVERIFY(!ProgrammerLock(name).tryLock());
        closer->seen.clear();
        // The spy from init() watched a session that went with the first window.
        ended =
            std::make_unique<QSignalSpy>(window->programmingSession(), &Station::Session::ended);
    }

    // Closing the window mid-transfer ends the operation as failed, once,
    // with a record.
    void closedMidTransfer()
    {
        prepare(Firmware);
        // Slows the emulator so that the transfer is still under way when the window closes.
        vireo.setPaced(true);
        clickButton(window.get(), "onlineDownload_pBt");
        QTRY_VERIFY(
            child<QPlainTextEdit>("download_plainTextEdit")->toPlainText().contains("开始下载"));
        // Closes but doesn't destroy: the window object stays until cleanup(), so the log, session
        // and worker can still be asked below.
        window->close();
        QTRY_VERIFY(!results(false).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!window->programmingSession()->programmerWorker().isBusy(), 20000);
        // Time for a second end to arrive, which the count on the next line would catch.
        QTest::qWait(100);
        QCOMPARE(results(false).size(), 1);
        QVERIFY(!results(false).first().ok());
        QCOMPARE(results(false).first().failureCode, Station::Failure::Abandoned);
        QVERIFY(stampedLine(results(false).first().text()));
        QCOMPARE(allRecords().last().result, results(false).first().text());
    }
};

// Runs the private slots, with init() and cleanup() around each test and each data row. The class
// is declared in this source file, so its moc output has to be included after it.
QTEST_MAIN(TestVireoFaults)
#include "tst_vireo_faults.moc"
