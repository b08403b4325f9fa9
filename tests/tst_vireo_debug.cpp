// The debug assistant page of the Vireo window: what a received block shows
// in each mode and colour, the byte counter, every button of the page, saving
// what was received, the view's line bound, the rule for symbolic links that
// this save shares with the flash-data save, live output through the
// emulated programmer, and the worker standing still while the page is shown.
#include "emulators/emulatedvireo.h"
#include "filelimit.h"
#include "formaccess.h"
#include "modalcloser.h"
#include "testbytes.h"
#include "vireo/debugassistant.h"
#include "vireo/rwthread.h"
#include "workbench/vireo/debugpage.h"
#include "workbench/vireo/debugview.h"
#include "workbench/vireo/vireo.h"
#include "workerrecords.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>
#include <memory>

namespace {

const QString Stamp = QStringLiteral(R"(\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\])");

} // namespace

class TestVireoDebug : public QObject
{
    Q_OBJECT

    emu::EmulatedVireo &vireo = emu::EmulatedVireo::instance();
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Vireo> window;
    QString chosen;

    template <typename T> T *child(const char *name) const
    {
        return formChild<T>(window.get(), name);
    }
    void click(const char *button) { clickButton(window.get(), button); }
    QPlainTextEdit *view() const { return child<QPlainTextEdit>("plainTextEditLog"); }
    QString shown() const { return view()->toPlainText(); }
    QString counter() const { return child<QLineEdit>("rxLineEdit")->text(); }
    QLabel *notice() const { return child<QLabel>("debugNoticeLabel"); }
    void setModes(bool hex, bool log, bool lineBreak)
    {
        (hex ? child<QRadioButton>("rButtonHex") : child<QRadioButton>("rButtonAscii"))
            ->setChecked(true);
        child<QCheckBox>("cBoxBylog")->setChecked(log);
        child<QCheckBox>("cBoxByBreak")->setChecked(lineBreak);
    }
    void receive(const QByteArray &data, int count = -1)
    {
        window->debugPage()->printfDebugAssistant(data, unsigned(count < 0 ? data.size() : count));
    }
    // Waits until the view has taken in everything queued.
    void settle() { QTest::qWait(2 * DebugView::FlushMs); }
    QColor colourAt(int position) const
    {
        QTextCursor cursor(view()->document());
        cursor.setPosition(position + 1); // the format of the character before
        return cursor.charFormat().foreground().color();
    }

private slots:
    void init()
    {
        vireo.reset();
        dir = std::make_unique<QTemporaryDir>();
        window = std::make_unique<Vireo>();
        VireoDialogs hooks = window->dialogs();
        hooks.openFile = [this](const QString &, const QString &) { return chosen; };
        window->setDialogs(hooks);
        window->show();
        click("pbtDebugAssistant");
    }
    void cleanup()
    {
        window.reset();
        dir.reset();
    }

    void startsInAsciiPlain()
    {
        QVERIFY(child<QRadioButton>("rButtonAscii")->isChecked());
        QVERIFY(!child<QCheckBox>("cBoxBylog")->isChecked());
        QVERIFY(!child<QCheckBox>("cBoxByBreak")->isChecked());
        QCOMPARE(window->debugPage()->receivedCount(), 0u);
        QCOMPARE(view()->maximumBlockCount(), DebugView::MaxLines);
    }

    // Blocks "AB\0C" (count 4) then "cd"; `expected` is a pattern in which
    // {ts} stands for a time stamp.
    void modes_data()
    {
        QTest::addColumn<bool>("hex");
        QTest::addColumn<bool>("log");
        QTest::addColumn<bool>("lineBreak");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ASCII") << false << false << false << "ABcd";
        QTest::newRow("HEX") << true << false << false << "41 42 00 43 63 64 ";
        QTest::newRow("ASCII, line breaks") << false << false << true << "AB\ncd\n";
        QTest::newRow("HEX, line breaks") << true << false << true << "41 42 00 43 \n63 64 \n";
        // Log ASCII blocks follow each other on one line; each HEX block is a line.
        QTest::newRow("ASCII log")
            << false << true << false << "{ts}# RECV ASCII>AB{ts}# RECV ASCII>cd";
        QTest::newRow("HEX log") << true << true << false
                                 << "{ts}# RECV HEX>41 42 00 43 \n{ts}# RECV HEX>63 64 \n";
        QTest::newRow("log ignores line breaks")
            << false << true << true << "{ts}# RECV ASCII>AB{ts}# RECV ASCII>cd";
    }
    void modes()
    {
        QFETCH(bool, hex);
        QFETCH(bool, log);
        QFETCH(bool, lineBreak);
        QFETCH(QString, expected);
        setModes(hex, log, lineBreak);
        receive(QByteArray("AB\0C", 4));
        receive("cd");
        const QString pattern =
            "^" + QRegularExpression::escape(expected).replace("\\{ts\\}", Stamp) + "$";
        QTRY_VERIFY2(QRegularExpression(pattern).match(shown()).hasMatch(), qPrintable(shown()));
        QTRY_COMPARE(counter(), QString("6"));
    }

    // Plain ASCII is UTF-8, log ASCII Latin-1 (each byte one character).
    void textEncodings()
    {
        const QByteArray e = QString("é").toUtf8();
        receive(e);
        setModes(false, true, false);
        receive(e);
        QTRY_VERIFY2(shown().startsWith("é[") && shown().endsWith(">\u00C3\u00A9"),
                     qPrintable(shown()));
    }

    void logColours()
    {
        setModes(false, true, false);
        receive("ab");
        setModes(false, false, false);
        receive("cd"); // plain: keeps the colour set last
        QTRY_VERIFY(shown().endsWith("abcd"));
        const QString text = shown();
        QCOMPARE(colourAt(0), QColor("green"));
        QCOMPARE(colourAt(text.indexOf('>')), QColor("green"));
        QCOMPARE(colourAt(text.indexOf("ab")), QColor("black"));
        QCOMPARE(colourAt(text.indexOf("cd")), QColor("black"));
    }

    void switchingModeAffectsLaterBlocksOnly()
    {
        receive("A");
        setModes(true, false, false);
        receive("A");
        QTRY_COMPARE(shown(), QString("A41 "));
    }

    // The counter adds each block's count, not the characters shown, keeps
    // counting across start and stop, and starts again from its reset.
    void byteCounter()
    {
        receive(QByteArray("AB\0C", 4));
        QTRY_COMPARE(counter(), QString("4"));
        receive(QByteArray(300, '\0'));
        QTRY_COMPARE(counter(), QString("304"));
        click("pbtStartDebug");
        click("pbtStopDebug");
        QVERIFY(window->programmingSession()->debugReader()->wait(10000));
        receive("x");
        QTRY_COMPARE(counter(), QString("305"));
        receive("queued");
        click("pbtClearRxLineEdit"); // also what is not shown yet
        QCOMPARE(window->debugPage()->receivedCount(), 0u);
        QCOMPARE(counter(), QString());
        settle();
        QCOMPARE(counter(), QString());
        receive("yz");
        QTRY_COMPARE(counter(), QString("2"));
        receive("abc");
        click("pbtClearData"); // the counter still shows every block
        QCOMPARE(counter(), QString("5"));
    }

    void clearData()
    {
        receive("old");
        QTRY_COMPARE(shown(), QString("old"));
        receive("queued"); // not shown yet: cleared too
        click("pbtClearData");
        receive("new");
        QTRY_COMPARE(shown(), QString("new"));
    }

    // Output that runs on for ever keeps the newest lines only, even without
    // line breaks, and says how many it dropped; a save still writes every
    // line, without the view's breaks.
    void viewBoundedSaveWhole()
    {
        chosen = dir->filePath("debug.txt");
        QByteArray lines;
        for (int i = 0; i < DebugView::MaxLines + 10; ++i)
            lines += QByteArray::number(i) + '\n';
        receive(lines.left(1000));
        receive(lines.mid(1000));
        QTRY_COMPARE(view()->blockCount(), DebugView::MaxLines);
        QCOMPARE(view()->document()->firstBlock().text(), QString::number(11));
        QVERIFY(!notice()->isHidden());
        QCOMPARE(notice()->text(), QString("（已丢弃较早的 11 行，保存的文件完整）"));
        ModalCloser closer;
        click("pbtSave");
        QCOMPARE(readAll(chosen), lines);

        click("pbtClearData");
        QVERIFY(notice()->isHidden());
        setModes(true, false, false);
        receive(QByteArray(2000, 'x'));
        QTRY_VERIFY(view()->blockCount() > 1);
        for (QTextBlock b = view()->document()->begin(); b.isValid(); b = b.next())
            QVERIFY(b.text().size() <= DebugText::LineBound::MaxColumns);
        QVERIFY(QFile::remove(chosen));
        click("pbtSave");
        QByteArray hex;
        for (int i = 0; i < 2000; ++i)
            hex += "78 ";
        QCOMPARE(readAll(chosen), hex);
        QVERIFY(closer.seen.isEmpty());
    }

    // The form shown (log headers, hex pairs, line breaks), in the order
    // received, appended after what the file held.
    void save_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("earlier lines") << QByteArray("earlier\n");
    }
    void save()
    {
        QFETCH(QByteArray, before);
        chosen = writeFixture(dir->filePath("debug.txt"), before);
        setModes(true, true, false);
        receive("AB");
        setModes(false, false, true);
        receive("tick 1");
        receive("tick 2"); // still queued when saved: saved too
        ModalCloser closer;
        click("pbtSave");
        const QByteArray saved = readAll(chosen);
        QVERIFY(saved.startsWith(before));
        const QString pattern =
            "^" + Stamp + QRegularExpression::escape("# RECV HEX>41 42 \r\ntick 1\ntick 2\n") + "$";
        QVERIFY2(QRegularExpression(pattern).match(saved.mid(before.size())).hasMatch(),
                 saved.constData());
        QVERIFY(closer.seen.isEmpty());
    }

    // Told in a box; the file keeps what it held, also when the write fails
    // part-way.
    void saveCancelledOrUnwritable()
    {
        receive(QByteArray(100, 'd'));
        ModalCloser closer;
        chosen.clear(); // cancelled: nothing is written, nothing said
        click("pbtSave");
        QVERIFY(closer.seen.isEmpty());
        chosen = dir->filePath("missing/debug.txt");
        click("pbtSave");
        QTRY_COMPARE(closer.seen.size(), 1);
        QVERIFY2(closer.seen[0].startsWith("提示|保存失败：") && closer.seen[0].contains(chosen),
                 qPrintable(closer.seen[0]));
        QVERIFY(!QFile::exists(chosen));

        // A log past 2 GiB (sparse, no disk) whose disk fills during the save.
        chosen = dir->filePath("full.txt");
        const qint64 size = (qint64(2) << 30) + 8;
        QFile log(chosen);
        QVERIFY(log.open(QIODevice::ReadWrite));
        QVERIFY(log.resize(size - 8));
        QVERIFY(log.seek(size - 8));
        QCOMPARE(log.write("earlier\n"), qint64(8));
        QVERIFY(log.flush());
        {
            FileSizeLimit limit(size + 10);
            click("pbtSave");
        }
        QTRY_COMPARE(closer.seen.size(), 2);
        QVERIFY2(closer.seen[1].startsWith("提示|保存失败：无法写入文件 " + chosen),
                 qPrintable(closer.seen[1]));
        QCOMPARE(log.size(), size);
        QVERIFY(log.seek(size - 8));
        QCOMPARE(log.readAll(), QByteArray("earlier\n"));
    }

    // A spool that cannot be written is told on the page at once and again
    // by each save; a clear starts afresh.
    void spoolFailureShown()
    {
        QPlainTextEdit edit;
        QLabel label;
        const QString spoolFolder = dir->filePath("spool");
        DebugView debug(&edit, &label, nullptr, spoolFolder);
        debug.append({{"lost", DebugText::Colour::Unchanged, "lost"}});
        debug.flush();
        QVERIFY(!label.isHidden());
        QVERIFY2(label.text().startsWith("（接收缓存写入失败："), qPrintable(label.text()));
        QCOMPARE(edit.toPlainText(), QString("lost"));
        const QString path = dir->filePath("debug.txt");
        QVERIFY(debug.saveTo(path).startsWith("接收缓存写入失败"));
        QVERIFY(QDir().mkdir(spoolFolder));
        debug.clear();
        QVERIFY(label.isHidden());
        debug.append({{"new", DebugText::Colour::Unchanged, "new"}});
        QCOMPARE(debug.saveTo(path), QString());
        QCOMPARE(readAll(path), QByteArray("new"));
    }

    // Both saves refuse a name that is a symbolic link, dangling or not: in a
    // shared folder it may point at another file of the operator's. The link
    // and what it points at stay as they were.
    void savesRefuseSymbolicLinks_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("dangling");
        QTest::newRow("debug save") << "pbtSave" << false;
        QTest::newRow("debug save, dangling link") << "pbtSave" << true;
        QTest::newRow("flash-data save") << "savePlainTextEditBtn" << false;
        QTest::newRow("flash-data save, dangling link") << "savePlainTextEditBtn" << true;
    }
    void savesRefuseSymbolicLinks()
    {
        QFETCH(QString, button);
        QFETCH(bool, dangling);
        const QString target = dir->filePath("someone-elses.txt");
        if (!dangling)
            writeFixture(target, "precious\n");
        chosen = dir->filePath("link.txt");
        QVERIFY(QFile::link(target, chosen));
        VireoDialogs hooks = window->dialogs();
        hooks.saveFile = [this](const QString &) { return chosen; };
        window->setDialogs(hooks);
        receive("data");
        child<QPlainTextEdit>("download_plainTextEdit")->setPlainText("FF 00");
        if (button == "savePlainTextEditBtn")
            click("downLoad_pBt");
        ModalCloser closer;
        click(qPrintable(button));
        QTRY_COMPARE(closer.seen.size(), 1);
        QVERIFY2(closer.seen[0].startsWith("提示|保存失败：" + chosen + " 是符号链接"),
                 qPrintable(closer.seen[0]));
        QCOMPARE(QFileInfo(chosen).symLinkTarget(), target);
        QCOMPARE(QFile::exists(target), !dangling);
        if (!dangling)
            QCOMPARE(readAll(target), QByteArray("precious\n"));
    }

    // "开启" and "停止" against the emulated programmer: output shows while
    // forwarding runs, and the reader ends on "停止" even with the programmer
    // gone.
    void liveOutput_data()
    {
        QTest::addColumn<bool>("removed");
        QTest::newRow("programmer answers") << false;
        QTest::newRow("programmer removed before stop") << true;
    }
    void liveOutput()
    {
        QFETCH(bool, removed);
        click("pbtStartDebug");
        QVERIFY(window->programmingSession()->debugReader()->isRunning());
        QTRY_VERIFY(vireo.memory().debugForwarding);
        vireo.sendDebugOutput("hello\r\n");
        vireo.sendDebugOutput(pattern(600));
        QTRY_COMPARE(window->debugPage()->receivedCount(), 607u);
        QTRY_VERIFY(shown().startsWith("hello\n"));
        if (removed)
            vireo.setPresent(false);
        click("pbtStopDebug");
        QVERIFY(window->programmingSession()->debugReader()->wait(10000));
        QVERIFY(!window->programmingSession()->debugReader()->runFlag);
        if (!removed)
            QVERIFY(!vireo.memory().debugForwarding);
    }

    // Only one thread reads the programmer: a command started while the
    // page is shown waits, and the debug reader alone takes the reports;
    // the burn page lets the command run.
    void workerStandsStillOnThisPage()
    {
        QVERIFY(!window->programmingSession()->programmerWorker().loopRunning());
        click("pbtStartDebug");
        QTRY_VERIFY(vireo.memory().debugForwarding);
        window->programmingSession()->programmerWorker().startCommand(commandJob(10, window->programmingSession()->nextCommand()));
        vireo.sendDebugOutput("only the reader");
        QTRY_COMPARE(shown(), QString("only the reader"));
        QTest::qWait(100);
        QVERIFY(window->programmingSession()->programmerWorker().isBusy());
        QCOMPARE(vireo.requests(), QList<QByteArray>{QByteArray::fromHex("fa07")});

        click("pbtStopDebug");
        QVERIFY(window->programmingSession()->debugReader()->wait(10000));
        click("downLoad_pBt");
        QCOMPARE(child<QStackedWidget>("stackedWidget")->currentIndex(), 0);
        QVERIFY(window->programmingSession()->programmerWorker().loopRunning());
        QTRY_VERIFY_WITH_TIMEOUT(!window->programmingSession()->programmerWorker().isBusy(), 10000);
        QTRY_COMPARE(child<QLineEdit>("getSnCode_lineEdit")->text(),
                     QString("01 02 03 04 05 06 07 08"));

        // Back on this page the loop stops again.
        click("pbtDebugAssistant");
        QCOMPARE(child<QStackedWidget>("stackedWidget")->currentIndex(), 3);
        QVERIFY(!window->programmingSession()->programmerWorker().loopRunning());
    }
};

QTEST_MAIN(TestVireoDebug)
#include "tst_vireo_debug.moc"
