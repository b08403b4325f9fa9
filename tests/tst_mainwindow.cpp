// The device chooser: the stored default decides what shows at start, the OK
// button stores and hands over, the workbenches hand back and are kept; plus
// the embedded resources every window relies on.

#include "app/mainwindow.h"
#include "modalcloser.h"
#include "workbench/vireo/vireo.h"
#include "workbench/zelko/zelko.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A row value meaning "no settings file at all".
const char NoFile[] = "<no file>";

// Built from the current directory at each call, so it follows init() into the temporary folder.
// The spelling must match what the chooser uses on disk.
QString settingsFile()
{
    return QDir::currentPath() + "/mianConfig/mianConfig.inf";
}

// Written by hand rather than through QSettings, as an operator editing the
// file would leave it.
void storeRaw(const QString &value)
{
    if (value == NoFile)
        return;
    QVERIFY(QDir::current().mkpath("mianConfig"));
    QFile file(settingsFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // For the value 2 the file reads "[state]" and then "stateChose=2". The content is flushed
    // when the QFile goes out of scope, before a chooser reads it.
    file.write("[state]\nstateChose=" + value.toUtf8() + "\n");
}

// Tells a missing file from an empty value, which QSettings alone would both report as an empty
// string.
QString storedValue()
{
    if (!QFile::exists(settingsFile()))
        return NoFile;
    return QSettings(settingsFile(), QSettings::IniFormat).value("state/stateChose").toString();
}

// Finds a widget by object name and type at any depth. A wrong name or type ends the whole test
// program with the name in the message, so callers can use the result without a null check.
template <class T> T *child(QWidget *window, const char *name)
{
    T *widget = window->findChild<T *>(name);
    if (!widget)
        qFatal("no child %s", name);
    return widget;
}

// Both workbenches have a button of this name, so one helper serves either.
void goBack(QMainWindow *workbench)
{
    child<QPushButton>(workbench, "pbtDeviceEnum")->click();
}

// Returns the common base class so that a table row can pick the workbench with a bool. The result
// is null as long as the chooser has not created that window.
QMainWindow *workbenchOf(const MainWindow &chooser, bool zelko)
{
    if (zelko)
        return chooser.zelkoWindow();
    return chooser.vireoWindow();
}

void pressOk(MainWindow &chooser)
{
    child<QPushButton>(&chooser, "pbt_saveState")->click();
}

// Runs `action` inside a running event loop, where Qt's quit-on-last-window
// logic is live, and returns the loop's exit code (42 unless Qt quit it).
int runInEventLoop(const std::function<void()> &action)
{
    // A zero timer fires only once exec() is running, so the action is not carried out ahead of
    // the loop.
    QTimer::singleShot(0, action);
    // Ends the loop when Qt does not. Had closing a window made Qt quit, exec() would return 0
    // before this timer could deliver its 42.
    QTimer::singleShot(100, [] { QCoreApplication::exit(42); });
    return QApplication::exec();
}

} // namespace

// Tests the chooser through its real widgets and the settings file on disk. Each row runs in a new
// temporary working directory, because the chooser looks for its settings relative to it; a test
// stores a value first where it needs one and only then constructs MainWindow, whose constructor
// reads it.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void chooserShowsWithoutUsableDefault_data();
    void chooserShowsWithoutUsableDefault();
    void storedDefaultOpensWorkbench_data();
    void storedDefaultOpensWorkbench();
    void okButton_data();
    void okButton();
    void workbenchIsCreatedOnce();
    void handOverDoesNotEndTheRun_data();
    void handOverDoesNotEndTheRun();
    void defaultNotKeptIsTold_data();
    void defaultNotKeptIsTold();

    void embeddedQtConf();
    void icons_data();
    void icons();

private:
    // Stands in for the folder the program is started from; removed with its content after each
    // row.
    std::unique_ptr<QTemporaryDir> workDir;
    QString startDir;
};

void TestMainWindow::init()
{
    // Remembered before the switch, as cleanup() has to lead back here.
    startDir = QDir::currentPath();
    workDir.reset(new QTemporaryDir);
    QVERIFY(workDir->isValid());
    QVERIFY(QDir::setCurrent(workDir->path()));
}

void TestMainWindow::cleanup()
{
    // Leaves the folder before it is deleted. Otherwise the process would sit in a directory that
    // no longer exists, and the next init() would take that as its start.
    QDir::setCurrent(startDir);
    workDir.reset();
}

void TestMainWindow::chooserShowsWithoutUsableDefault_data()
{
    QTest::addColumn<QString>("stored");
    QTest::newRow("no file") << NoFile;
    QTest::newRow("empty") << "";
    QTest::newRow("not a number") << "abc";
    // The whole text has to be a number: 2x must not be taken for 2 and open Zelko.
    QTest::newRow("number then junk") << "2x";
    QTest::newRow("no default") << "0";
    // A proper number, but only 1 and 2 name a workbench.
    QTest::newRow("unknown value") << "7";
}

void TestMainWindow::chooserShowsWithoutUsableDefault()
{
    QFETCH(QString, stored);
    storeRaw(stored);

    MainWindow chooser;
    // Nothing here calls show(): the constructor itself decides whether the chooser or a workbench
    // appears.
    QVERIFY(chooser.isVisible());
    QCOMPARE(chooser.windowTitle(), QString("KelvoProgrammer"));
    QVERIFY(child<QRadioButton>(&chooser, "rbt_vireo")->isChecked());
    QVERIFY(!child<QCheckBox>(&chooser, "chBox_state")->isChecked());
    // Workbenches are created when they are first needed, so both pointers are still null.
    QVERIFY(!chooser.vireoWindow());
    QVERIFY(!chooser.zelkoWindow());
    QCOMPARE(storedValue(), stored); // reading never writes
}

void TestMainWindow::storedDefaultOpensWorkbench_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("zelkoExpected");
    QTest::addColumn<QString>("storedByOk"); // pressing OK untouched after coming back
    // The two rows differ on the way back: after a stored 1 the checkbox is off, so an untouched
    // OK writes 0 and drops the default. After a stored 2 it is on, and the 2 stays.
    QTest::newRow("vireo") << "1" << false << "0";
    QTest::newRow("zelko") << "2" << true << "2";
}

void TestMainWindow::storedDefaultOpensWorkbench()
{
    QFETCH(QString, stored);
    QFETCH(bool, zelkoExpected);
    QFETCH(QString, storedByOk);
    storeRaw(stored);

    MainWindow chooser;
    QMainWindow *workbench = workbenchOf(chooser, zelkoExpected);
    // The workbench that was not asked for must not even exist, so this one is expected to be
    // null.
    QMainWindow *other = workbenchOf(chooser, !zelkoExpected);
    QVERIFY(workbench);
    QVERIFY(!other);
    QVERIFY(workbench->isVisible());
    // A window of its own: as a child of the chooser it would be destroyed along with it.
    QVERIFY(!workbench->parent());
    QVERIFY(!chooser.isVisible());

    goBack(workbench);
    QVERIFY(chooser.isVisible());
    QVERIFY(!workbench->isVisible());
    // The radio buttons show the workbench just left, whichever way it was opened.
    QCOMPARE(child<QRadioButton>(&chooser, "rbt_vireo")->isChecked(), !zelkoExpected);
    QCOMPARE(child<QRadioButton>(&chooser, "rbt_zelko")->isChecked(), zelkoExpected);
    QCOMPARE(child<QCheckBox>(&chooser, "chBox_state")->isChecked(), zelkoExpected);

    // No widget is touched before this, so what gets stored comes from the state the chooser
    // restored by itself.
    pressOk(chooser);
    QCOMPARE(storedValue(), storedByOk);
    QVERIFY(workbench->isVisible());
    QVERIFY(!chooser.isVisible());
}

void TestMainWindow::okButton_data()
{
    QTest::addColumn<bool>("makeDefault");
    QTest::addColumn<QString>("selected"); // "vireo", "zelko" or "" for neither
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown"); // "vireo", "zelko" or "chooser"

    // clang-format off
    QTest::newRow("default vireo") << true << "vireo" << "1" << "vireo";
    QTest::newRow("default zelko") << true << "zelko" << "2" << "zelko";
    // With the checkbox on but no device selected, OK still writes a 0, and the chooser stays
    // open.
    QTest::newRow("default neither") << true << "" << "0" << "chooser";
    QTest::newRow("just vireo") << false << "vireo" << "0" << "vireo";
    QTest::newRow("just zelko") << false << "zelko" << "0" << "zelko";
    // With neither a default nor a selection OK does nothing at all: not even the settings file
    // appears.
    QTest::newRow("nothing") << false << "" << NoFile << "chooser";
    // clang-format on
}

void TestMainWindow::okButton()
{
    QFETCH(bool, makeDefault);
    QFETCH(QString, selected);
    QFETCH(QString, stored);
    QFETCH(QString, shown);

    MainWindow chooser;
    auto *vireoButton = child<QRadioButton>(&chooser, "rbt_vireo");
    auto *zelkoButton = child<QRadioButton>(&chooser, "rbt_zelko");
    // An exclusive button that is checked refuses to be unchecked, so that is lifted first. Only
    // Vireo needs it, being the one selected at start.
    if (selected.isEmpty()) {
        // Not reachable with the mouse; the buttons are exclusive.
        vireoButton->setAutoExclusive(false);
        vireoButton->setChecked(false);
    } else {
        (selected == "vireo" ? vireoButton : zelkoButton)->setChecked(true);
    }
    child<QCheckBox>(&chooser, "chBox_state")->setChecked(makeDefault);

    pressOk(chooser);

    QCOMPARE(storedValue(), stored);
    QCOMPARE(chooser.isVisible(), shown == "chooser");
    // The pointer is tested first because a workbench that was never opened is null; that counts
    // as not shown.
    QCOMPARE(chooser.vireoWindow() && chooser.vireoWindow()->isVisible(), shown == "vireo");
    QCOMPARE(chooser.zelkoWindow() && chooser.zelkoWindow()->isVisible(), shown == "zelko");
    if (stored != NoFile) {
        // Under the working directory, wherever the executable lives.
        QVERIFY(QFile::exists(workDir->path() + "/mianConfig/mianConfig.inf"));
    }
}

void TestMainWindow::workbenchIsCreatedOnce()
{
    MainWindow chooser;
    auto *zelkoButton = child<QRadioButton>(&chooser, "rbt_zelko");
    auto *vireoButton = child<QRadioButton>(&chooser, "rbt_vireo");

    pressOk(chooser);
    // A QPointer turns null when its object is deleted, so the later checks notice a workbench
    // that was destroyed rather than hidden.
    QPointer<Vireo> vireo = chooser.vireoWindow();
    QVERIFY(vireo);
    goBack(vireo);

    zelkoButton->setChecked(true);
    pressOk(chooser);
    QPointer<Zelko> zelko = chooser.zelkoWindow();
    QVERIFY(zelko && zelko->isVisible());
    // Vireo has to survive the opening of the other workbench, hidden but alive.
    QVERIFY(vireo && !vireo->isVisible());
    goBack(zelko);

    vireoButton->setChecked(true);
    pressOk(chooser);
    // The same object as at the first hand-over; a new Vireo would have lost the state of the old
    // one.
    QCOMPARE(chooser.vireoWindow(), vireo.data());
    QVERIFY(vireo->isVisible());
    QVERIFY(zelko && !zelko->isVisible());
    QCOMPARE(chooser.zelkoWindow(), zelko.data());
}

void TestMainWindow::handOverDoesNotEndTheRun_data()
{
    // The chooser closes on the way to a workbench; Qt must not see that as
    // the last window closing.
    QTest::addColumn<QString>("stored");   // for a hand-over at construction
    // Each row fills only one of the two: a stored default hands over inside the constructor, a
    // selection when OK is pressed.
    QTest::addColumn<QString>("selected"); // for a hand-over by the OK button
    QTest::addColumn<bool>("zelkoExpected");
    // clang-format off
    QTest::newRow("start vireo") << "1" << "" << false;
    QTest::newRow("start zelko") << "2" << "" << true;
    QTest::newRow("ok vireo") << NoFile << "vireo" << false;
    QTest::newRow("ok zelko") << NoFile << "zelko" << true;
    // clang-format on
}

void TestMainWindow::handOverDoesNotEndTheRun()
{
    QFETCH(QString, stored);
    QFETCH(QString, selected);
    QFETCH(bool, zelkoExpected);
    storeRaw(stored);

    // Stays empty in the start rows, because there the construction is the hand-over and has to
    // happen inside the event loop.
    std::unique_ptr<MainWindow> chooser;
    if (!selected.isEmpty()) {
        chooser.reset(new MainWindow);
        child<QRadioButton>(chooser.get(), selected == "vireo" ? "rbt_vireo" : "rbt_zelko")
            ->setChecked(true);
    }

    // Set up before the loop starts so that it also catches a signal sent while the action runs.
    QSignalSpy lastWindowSpy(qApp, &QGuiApplication::lastWindowClosed);
    const int exitCode = runInEventLoop([&] {
        if (chooser)
            pressOk(*chooser);
        else
            chooser.reset(new MainWindow);
    });

    // The signal count and the exit code are separate proofs: the first that Qt never saw a last
    // window close, the second that nothing else ended the loop early.
    QCOMPARE(lastWindowSpy.count(), 0);
    QCOMPARE(exitCode, 42);
    QVERIFY(chooser);
    QMainWindow *workbench = workbenchOf(*chooser, zelkoExpected);
    QVERIFY(workbench && workbench->isVisible());
    QVERIFY(!chooser->isVisible());
}

void TestMainWindow::defaultNotKeptIsTold_data()
{
    QTest::addColumn<bool>("readOnly"); // otherwise "mianConfig" is a file, which stops root too
    QTest::newRow("read-only file") << true;
    QTest::newRow("folder is a file") << false;
}

// The default cannot be stored: the operator is told, the chosen workbench
// still opens, and back in the chooser the checkbox says what is stored.
void TestMainWindow::defaultNotKeptIsTold()
{
    QFETCH(bool, readOnly);
    // File permissions do not stop root, so the store would succeed and no message would come.
    if (readOnly && ::geteuid() == 0)
        QSKIP("root writes read-only files; the other row covers root");
    if (readOnly) {
        // The file must exist before it can be made read-only. Its 0 also means no default, so the
        // chooser still shows at start.
        storeRaw("0");
        QCOMPARE(::chmod(QFile::encodeName(settingsFile()), 0444), 0);
    } else {
        // A plain file under the folder's name: the folder cannot be created, and so neither can
        // the settings file.
        QFile blocker(QDir::current().filePath("mianConfig"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    MainWindow chooser;
    child<QRadioButton>(&chooser, "rbt_zelko")->setChecked(true);
    child<QCheckBox>(&chooser, "chBox_state")->setChecked(true);
    {
        // Must exist before OK is pressed: the message box is modal, and pressOk() would not
        // return until something closes it.
        ModalCloser closer;
        // Announced ahead of the click. QtTest also fails the test if this warning never comes, so
        // the line checks the log as well as keeping it quiet.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("mianConfig.inf could not be written"));
        pressOk(chooser);
        // The full list is compared, so exactly one box may appear, and it must name the file that
        // could not be written.
        QCOMPARE(closer.seen, QStringList{"提示|设置保存失败：" + settingsFile() + "|"});
    }
    QVERIFY(chooser.zelkoWindow() && chooser.zelkoWindow()->isVisible());
    // The failed store leaves things as they were: the old 0 in the read-only file, or no settings
    // file at all.
    QCOMPARE(storedValue(), readOnly ? QString("0") : QString(NoFile));
    goBack(chooser.zelkoWindow());
    // It was ticked before OK. Coming back clears it, since Zelko did not become the default.
    QVERIFY(!child<QCheckBox>(&chooser, "chBox_state")->isChecked());
}

void TestMainWindow::embeddedQtConf()
{
    QFile conf(":/qt/etc/qt.conf");
    QVERIFY(conf.open(QIODevice::ReadOnly));
    // Compared byte for byte: the file is opened without text translation, so the CR LF must be
    // there, and no line end may follow the last line.
    QCOMPARE(conf.readAll(), QByteArray("[Platforms]\r\nWindowsArguments = dpiawareness=0"));
}

void TestMainWindow::icons_data()
{
    QTest::addColumn<QString>("path");
    // Each name becomes a row of its own, so a missing icon is reported by name and the others are
    // still checked.
    for (const char *name : {"icon_menu", "icon_send", "icon_home", "icon_search",
                             "icon_attachment", "icon_settings", "icon_more_options"})
        QTest::newRow(name) << QString(":/icon/svg_icons/%1.svg").arg(name);
    QTest::newRow("application") << ":/app_icon.svg";
}

void TestMainWindow::icons()
{
    QFETCH(QString, path);
    // Parses the SVG directly, which tells a missing or broken file from one that loads but draws
    // nothing.
    QSvgRenderer renderer(path);
    QVERIFY(renderer.isValid());

    // Through QIcon, as the buttons use them: something must be drawn.
    const QImage image = QIcon(path).pixmap(24, 24).toImage();
    QVERIFY(!image.isNull());
    // An image of the right size can still be fully transparent. The scan stops at the first pixel
    // with any alpha, which is enough to show that something was painted.
    bool drawn = false;
    for (int y = 0; y < image.height() && !drawn; ++y)
        for (int x = 0; x < image.width() && !drawn; ++x)
            drawn = qAlpha(image.pixel(x, y)) > 0;
    QVERIFY(drawn);
}

// Creates a full QApplication, which the widgets and pixmaps here cannot do without.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
