// The Zelko window through its form: construction, the port list with its
// extra paths, opening and closing a real serial port (a pseudo-terminal),
// the indicator, ports that go away, the way back to the chooser, the
// remembered folder and the side panel.
#include "formaccess.h"
#include "modalcloser.h"
#include "platform/devicewatcher.h"
#include "production/models.h"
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
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A pseudo-terminal whose slave side stands in for a serial adapter.
struct Pty
{
    // The value -1 means there is no open far end. close() puts it back, so a test may close the
    // master itself and the destructor then does nothing.
    int master = -1;
    QString path;

    Pty()
    {
        int slave = -1;
        char name[256] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
            qFatal("openpty failed");
        // Raw mode turns off echo, line editing and CR/LF translation, so the bytes each side
        // reads are the ones the other side wrote. Only the master stays open here; the window
        // opens the slave itself by its path.
        termios raw{};
        ::tcgetattr(slave, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(slave, TCSANOW, &raw);
        ::close(slave);
        path = QString::fromLocal8Bit(name);
    }
    ~Pty() { close(); }
    void close()
    {
        if (master >= 0)
            ::close(master);
        master = -1;
    }
    // Everything the tool has written so far (read checks may repeat).
    QByteArray received()
    {
        // The master is made non-blocking so that read() returns -1 when nothing is waiting,
        // instead of hanging the test. After close() the read fails at once and what was collected
        // earlier is still returned.
        char buffer[512];
        ::fcntl(master, F_SETFL, O_NONBLOCK);
        for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, int(n));
        return bytes;
    }
    // Never cleared: a comparison with received() covers the whole conversation since the terminal
    // was made, not just the latest command.
    QByteArray bytes;
    // The parameter hides the member of the same name, so bytes sent to the tool are not mixed
    // into those received from it. A short write counts as a failure.
    void send(const QByteArray &bytes)
    {
        QCOMPARE(::write(master, bytes.data(), size_t(bytes.size())), ssize_t(bytes.size()));
    }
};

// Has to run before the window is constructed. The QSettings object goes out of scope at the end
// of the function, which writes the value to the file.
void setExtraPorts(const QString &value)
{
    QSettings settings(UpdateSettings::appFilePath(), QSettings::IniFormat);
    settings.setValue("/ports/extra", value);
}

} // namespace

// Every test function, and every data row, runs between init() and cleanup() with its own settings
// file, pseudo-terminal and window, so no state passes from one to the next.
class TestZelko : public QObject
{
    Q_OBJECT

    std::unique_ptr<Pty> pty;
    // Declared after pty, so it is also destroyed before it, the same order cleanup() follows.
    std::unique_ptr<Zelko> window;

    // Looks the widget up in the present window on every call. Don't keep the pointer across a
    // test that replaces the window, since the old widgets go with it.
    template <typename T> T *child(const char *name) const
    {
        return formChild<T>(window.get(), name);
    }
    void click(const char *button) { clickButton(window.get(), button); }
    QString indicator() const { return child<QLabel>("serialPortStateLabel")->text(); }
    QString indicatorStyle() const { return child<QLabel>("serialPortStateLabel")->styleSheet(); }

    // The combo box is read back because the path may be missing from the list, and then the
    // selection would not be the one asked for. A failed check here leaves only this helper; the
    // calling test is marked failed but goes on.
    void openPty()
    {
        child<QComboBox>("comboPort")->setCurrentText(pty->path);
        QCOMPARE(child<QComboBox>("comboPort")->currentText(), pty->path);
        click("openOrClosePbt");
        QVERIFY(window->portOpen);
    }

private slots:
    void init()
    {
        QFile::remove(UpdateSettings::appFilePath());
        pty = std::make_unique<Pty>();
        // The blanks and the last comma are part of the case: construction() expects the list to
        // end with exactly these two paths, trimmed and with no empty item after them. The second
        // path is listed although nothing exists there, and openRefused() relies on that.
        setExtraPorts(pty->path + ", /tmp/no-such-bridge ,");
        window = std::make_unique<Zelko>();
        window->show();
    }
    void cleanup()
    {
        // The window goes first, while the far end of its port still exists. The settings file
        // goes last, so nothing the window wrote can reach the next test.
        window.reset();
        pty.reset();
        QFile::remove(UpdateSettings::appFilePath());
    }

    void construction()
    {
        QCOMPARE(window->windowTitle(), QString("量产烧录器"));
        QCOMPARE(indicator(), QString("串口无连接"));
        QCOMPARE(indicatorStyle(), QString("background-color: white;\nborder-radius:10px;"));
        QCOMPARE(child<QPushButton>("openOrClosePbt")->text(), QString("打开"));
        QVERIFY(child<QCheckBox>("checkBoxApp")->isChecked());
        QVERIFY(child<QRadioButton>("rButtonStandardDowload")->isChecked());
        QVERIFY(!child<QCheckBox>("checkBoxBoot")->isEnabled());
        QVERIFY(!child<QPushButton>("bootLoadPbt")->isEnabled());
        QVERIFY(!child<QLineEdit>("bootPathLineEdit")->isEnabled());
        QStringList models;
        for (int i = 0; i < child<QComboBox>("mcuType_cBox")->count(); ++i)
            models << child<QComboBox>("mcuType_cBox")->itemText(i);
        QCOMPARE(models, Production::boxNames(Production::ModelBox::Zelko));
        // The system's ports (sorted), then the extra paths as listed.
        QComboBox *ports = child<QComboBox>("comboPort");
        QStringList items;
        for (int i = 0; i < ports->count(); ++i)
            items << ports->itemText(i);
        QCOMPARE(items.mid(items.size() - 2), (QStringList{pty->path, "/tmp/no-such-bridge"}));
        // Which system ports exist depends on the machine, so only their order is checked. With
        // none, items has 2 entries, mid(0, 0) is empty and the comparison still holds.
        QStringList system = items.mid(0, items.size() - 2);
        QStringList sorted = system;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(system, sorted);
        QCOMPARE(window->portCount, ports->count());
    }

    void openAndClose()
    {
        openPty();
        QCOMPARE(indicator(), QString("串口已连接"));
        // Compared character by character, double semicolon included. The text set at construction
        // has a line break there instead.
        QCOMPARE(indicatorStyle(), QString("background-color: green;;border-radius:10px;"));
        QCOMPARE(child<QPushButton>("openOrClosePbt")->text(), QString("关闭"));
        QCOMPARE(window->currentPortName, pty->path);

        // Bytes both ways at 115200 8N1, CR/LF untouched.
        click("readCheckSumPBt");
        QTRY_COMPARE(pty->received(), QByteArray("1822_4xxx0x_410X \r\n"));
        // The reply is two raw bytes, shown in the order they arrive: 0x1A, 0x2B becomes 1A2B.
        pty->send(QByteArray("\x1A\x2B", 2));
        QTRY_COMPARE(child<QPlainTextEdit>("plainTextEditMessage")->toPlainText(),
                     QString("读取校验和：1A2B"));

        click("openOrClosePbt");
        QVERIFY(!window->portOpen);
        QCOMPARE(indicator(), QString("串口已断开"));
        QCOMPARE(indicatorStyle(), QString("background-color: white;;border-radius:10px;"));
        QCOMPARE(child<QPushButton>("openOrClosePbt")->text(), QString("打开"));
        // Closed, nothing more goes out: the operator is told to open it.
        const QByteArray before = pty->received();
        // Has to exist before the click, because the message box opens during it.
        ModalCloser closer;
        click("readCheckSumPBt");
        QCOMPARE(closer.seen, QStringList{"提示|请打开串口！|"});
        QCOMPARE(pty->received(), before);
    }

    void openRefused_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("message");
        QTest::newRow("no port at all") << ""
                                        << "提示|端口被占用！|";
        QTest::newRow("gone") << "/tmp/no-such-bridge"
                              << "提示|端口无法打开：端口不存在或已被拔出！|";
    }

    void openRefused()
    {
        QFETCH(QString, port);
        QFETCH(QString, message);
        QComboBox *ports = child<QComboBox>("comboPort");
        // An empty port stands for an empty list, so the combo box has no current text to open.
        if (port.isEmpty())
            ports->clear();
        else
            ports->setCurrentText(port);
        ModalCloser closer;
        click("openOrClosePbt");
        QCOMPARE(closer.seen, QStringList{message});
        QVERIFY(!window->portOpen);
        // A refused opening leaves the indicator at its first text; "串口已断开" appears only once an
        // open port has closed.
        QCOMPARE(indicator(), QString("串口无连接"));
        QCOMPARE(child<QPushButton>("openOrClosePbt")->text(), QString("打开"));
    }

    // The open port closes when its own name goes away (compared with case);
    // any other removal only rebuilds the list and keeps it selected.
    void portRemoval()
    {
        openPty();
        // A path such as /dev/pts/3 arrives here as /DEV/PTS/3, which must not count as the open
        // port.
        window->deviceWatcher()->inject(false, pty->path.toUpper());
        QVERIFY(window->portOpen);
        window->deviceWatcher()->inject(false, "ttyUSB9");
        QVERIFY(window->portOpen);
        QCOMPARE(child<QComboBox>("comboPort")->currentText(), pty->path);
        window->deviceWatcher()->inject(false, pty->path);
        QVERIFY(!window->portOpen);
        QCOMPARE(indicator(), QString("串口已断开"));
        QCOMPARE(child<QPushButton>("openOrClosePbt")->text(), QString("打开"));
    }

    // The far end vanishing in the middle of an exchange: the port closes,
    // the operator is told, and nothing more is written.
    void portVanishesMidExchange()
    {
        openPty();
        ModalCloser closer;
        click("readCheckSumPBt");
        // Waits until the command has reached the far end, so the close below falls while the
        // reply is still awaited.
        QTRY_VERIFY(!pty->received().isEmpty());
        pty->close();
        QTRY_VERIFY(!window->portOpen);
        QCOMPARE(indicator(), QString("串口已断开"));
        QTRY_COMPARE(
            closer.seen,
            QStringList{"提示|读取校验和失败！串口已断开，当前操作未完成，请检查连接后重试！|"});
        click("readCheckSumPBt");
        // value(1) gives an empty string if there was no second box, so the check fails cleanly
        // instead of reading past the list.
        QCOMPARE(closer.seen.value(1), QString("提示|请打开串口！|"));
    }

    void backToChooser()
    {
        openPty();
        child<QLineEdit>("appPathLineEdit")->setText("/work/fw/app.hex");
        QSignalSpy back(window.get(), &Zelko::showMainWindow);
        click("pbtDeviceEnum");
        QCOMPARE(back.size(), 1);
        QVERIFY(!window->portOpen);
        QVERIFY(!window->isVisible());
        QCOMPARE(indicator(), QString("串口已断开"));
        QCOMPARE(UpdateSettings::readText(UpdateSettings::appFilePath(), "/path/rPath"),
                 QString("/work/fw/"));
    }

    void rememberedFolder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("stored");
        QTest::newRow("kept") << "D:/work/app.hex"
                              << "D:/work/";
        // "a/bc" does have a folder part, yet nothing is stored for a path this short.
        QTest::newRow("four characters") << "a/bc"
                                         << "";
        QTest::newRow("no folder") << "app.hex"
                                   << "";
    }

    // Closing the window stores the firmware folder; it does not close the port.
    void rememberedFolder()
    {
        QFETCH(QString, path);
        QFETCH(QString, stored);
        child<QLineEdit>("appPathLineEdit")->setText(path);
        window->close();
        QCOMPARE(UpdateSettings::readText(UpdateSettings::appFilePath(), "/path/rPath"), stored);
    }

    // The station switched off and on again: the chooser's window selects
    // the model of the last run and prepares its MCU firmware again as "载入"
    // does, so the checksum is that of the file as it is now. What no longer
    // loads is one line in the message view, never a box; the boot program
    // goes back in its field.
    void remembersTheLastSetUp()
    {
        QTemporaryDir files;
        const QString app = files.filePath("app.bin");
        const QString boot = files.filePath("boot.bin");
        writeFixture(app, pattern(1000, 1));
        writeFixture(boot, pattern(500, 2));
        // The new window is constructed before the old one is destroyed; rememberSetUp() runs
        // after both.
        const auto restart = [this] {
            window = std::make_unique<Zelko>();
            window->rememberSetUp();
        };
        const auto messages = [this] {
            return child<QPlainTextEdit>("plainTextEditMessage")
                ->toPlainText()
                .split('\n', Qt::SkipEmptyParts);
        };
        // The field shows the CRC as two spaced bytes: 0x31C3 is formatted as "31C3" and becomes
        // "31 C3".
        const auto checksum = [](const QByteArray &bytes) {
            return QString::asprintf("%04X", unsigned(crcOf(bytes))).insert(2, ' ');
        };
        restart();
        window->openFileDialog = [&](const QString &, const QString &) { return app; };
        child<QComboBox>("mcuType_cBox")->setCurrentIndex(3); // KM2A41275
        click("appLoadPbt");
        child<QRadioButton>("rButtonIAPdowload")->click();
        child<QCheckBox>("checkBoxBoot")->setChecked(true);
        // Both load buttons ask through this one member, so it is changed between the two clicks.
        window->openFileDialog = [&](const QString &, const QString &) { return boot; };
        click("bootLoadPbt");
        QCOMPARE(child<QLineEdit>("bootPathLineEdit")->text(), boot);

        // Same length, other contents: only a file read again can give the checksum expected
        // below.
        writeFixture(app, pattern(1000, 3));
        ModalCloser closer;
        restart();
        QCOMPARE(child<QComboBox>("mcuType_cBox")->currentText(), QString("KM2A41275"));
        QCOMPARE(child<QLineEdit>("appPathLineEdit")->text(), app);
        QCOMPARE(child<QLineEdit>("checkSumLineEdit")->text(), checksum(pattern(1000, 3)));
        QCOMPARE(child<QLineEdit>("bootPathLineEdit")->text(), boot);
        QVERIFY(messages().last().endsWith("已重新载入上次的文件：" + app));

        // Over the model's limit since, and the boot program gone.
        writeFixture(app, pattern(16369));
        QVERIFY(QFile::remove(boot));
        restart();
        QCOMPARE(child<QComboBox>("mcuType_cBox")->currentText(), QString("KM2A41275"));
        QCOMPARE(child<QLineEdit>("appPathLineEdit")->text(), QString());
        QCOMPARE(child<QLineEdit>("checkSumLineEdit")->text(), QString());
        QCOMPARE(child<QLineEdit>("bootPathLineEdit")->text(), QString());
        // A fresh window starts with an empty view, so these two lines, one for each file, are all
        // that the restart reported.
        QCOMPARE(messages().size(), 2);
        QVERIFY2(messages()[0].endsWith("上次载入的文件未能重新载入：" + app +
                                        "（app文件大小超过，请重新载入！）"),
                 qPrintable(messages()[0]));
        QVERIFY(messages()[1].endsWith("上次载入的文件已不存在，未载入：" + boot));
        QCOMPARE(closer.seen, QStringList());
    }

    // The store check is off until the operator turns it on, then stays on.
    void verifyOptionRemembered()
    {
        QVERIFY(!child<QCheckBox>("verifyStoreCheckBox")->isChecked());
        child<QCheckBox>("verifyStoreCheckBox")->click();
        // Nothing else is called on the new window, so its constructor must restore the choice. It
        // runs while the old window still exists, so storing the choice in the destructor would be
        // too late.
        window = std::make_unique<Zelko>();
        QVERIFY(child<QCheckBox>("verifyStoreCheckBox")->isChecked());
        child<QCheckBox>("verifyStoreCheckBox")->click();
        window = std::make_unique<Zelko>();
        QVERIFY(!child<QCheckBox>("verifyStoreCheckBox")->isChecked());
    }

    void closeKeepsPortOpen()
    {
        openPty();
        // close() hides the window but the unique_ptr still owns it, so its state can be read.
        // backToChooser() is the way out that does close the port.
        window->close();
        QVERIFY(window->portOpen);
    }

    void sidePanelTwiceReturns()
    {
        const int width = window->width();
        click("menu_pBt");
        QCOMPARE(window->width(), width + 20);
        click("menu_pBt");
        QCOMPARE(window->width(), width);
    }

    void folderShownForADownload()
    {
        QString shown;
        // Stands in for the file manager, so the folder need not exist. The path is cut after its
        // last slash, which stays.
        window->openFolder = [&](const QString &folder) { shown = folder; };
        window->getSaveFilePath("/home/op/fw/new.bin");
        QCOMPARE(shown, QString("/home/op/fw/"));
    }

    void clearViews()
    {
        child<QPlainTextEdit>("plainTextEditMessage")->setPlainText("x");
        child<QPlainTextEdit>("plainTextEditEeprom")->setPlainText("y");
        // Any value but 0 would do, so that the reset shows. Both buttons are clicked before the
        // checks, so the test does not tell which one resets the bar.
        child<QProgressBar>("progressBar")->setValue(40);
        click("clearReceiveMessagePbt");
        click("clearEepMessagePbt");
        QVERIFY(child<QPlainTextEdit>("plainTextEditMessage")->toPlainText().isEmpty());
        QVERIFY(child<QPlainTextEdit>("plainTextEditEeprom")->toPlainText().isEmpty());
        QCOMPARE(child<QProgressBar>("progressBar")->value(), 0);
    }
};

// Creates the QApplication that widgets need, then runs the private slots. The moc file is
// included below because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestZelko)
#include "tst_zelko.moc"
