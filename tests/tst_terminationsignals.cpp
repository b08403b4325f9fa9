// SIGTERM and SIGINT through the installed handlers, with a Vireo window open
// against the emulated programmer: the window closes through its own close
// handling, a modal box in the way closes too, and the event loop ends with
// 128 + the signal number.
#include "app/terminationsignals.h"
#include "emulators/emulatedvireo.h"
#include "formaccess.h"
#include "update/updatesettings.h"
#include "vireo/rwthread.h"
#include "workbench/vireo/vireo.h"
#include "workerrecords.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>
#include <QtTest>
#include <csignal>
#include <memory>

namespace {

QString storedFolder()
{
    QSettings settings(UpdateSettings::appFilePath(), QSettings::IniFormat);
    return settings.value(QStringLiteral("/path/fPath")).toString();
}

// Raises the signal again from inside the close handling and lets the event
// loop run there, as a window that shows a box while closing would.
class SignalWhileClosing : public QObject
{
public:
    int signalNumber = 0;
    bool closed = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close && !closed) {
            closed = true;
            std::raise(signalNumber);
            QCoreApplication::processEvents();
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class TestTerminationSignals : public QObject
{
    Q_OBJECT

    emu::EmulatedVireo &vireo = emu::EmulatedVireo::instance();
    std::unique_ptr<TerminationSignals> handlers;
    std::unique_ptr<Vireo> window;

private slots:
    void init()
    {
        vireo.reset();
        QFile::remove(UpdateSettings::appFilePath());
        handlers = std::make_unique<TerminationSignals>();
        QVERIFY(handlers->isInstalled());
        window = std::make_unique<Vireo>();
        setTiming(window->programmingSession()->programmerWorker(), &RWthread::Timing::versionDelay, 10);
        window->show();
        formChild<QLineEdit>(window.get(), "loadFile_lineEdit")->setText("/data/fw/app.hex");
    }
    void cleanup()
    {
        window.reset();
        handlers.reset();
        QGuiApplication::setQuitOnLastWindowClosed(true);
    }

    // 128 + the number, as a shell reports a process the signal ended.
    void closesWindowsAndEndsLoop_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<bool>("modalBox");
        QTest::addColumn<int>("repeat"); // raised again while closing; 0: not
        QTest::addColumn<int>("exitCode");
        QTest::newRow("SIGTERM") << SIGTERM << false << 0 << 143;
        QTest::newRow("SIGINT") << SIGINT << false << 0 << 130;
        QTest::newRow("over a modal box") << SIGTERM << true << 0 << 143;
        QTest::newRow("SIGINT while closing") << SIGTERM << false << SIGINT << 143;
    }
    void closesWindowsAndEndsLoop()
    {
        QFETCH(int, signalNumber);
        QFETCH(bool, modalBox);
        QFETCH(int, repeat);
        QFETCH(int, exitCode);
        QTest::ignoreMessage(
            QtInfoMsg, qPrintable(QString("signal %1 - closing the windows").arg(signalNumber)));
        if (repeat)
            QTest::ignoreMessage(
                QtInfoMsg,
                qPrintable(QString("signal %1 while shutting down, ignored").arg(repeat)));
        SignalWhileClosing again;
        again.signalNumber = repeat;
        if (repeat)
            window->installEventFilter(&again);
        bool boxReturned = false;
        if (modalBox) {
            QTimer::singleShot(0, window.get(), [this, &boxReturned] {
                window->printMessage(QStringLiteral("box"));
                boxReturned = true;
            });
        }
        bool boxOpen = false;
        QTimer::singleShot(50, [signalNumber, &boxOpen] {
            boxOpen = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            std::raise(signalNumber);
        });
        // Ends the loop should the signal not.
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
        guard.start(20000);
        QCOMPARE(QApplication::exec(), exitCode);
        QVERIFY(!window->isVisible());
        QCOMPARE(storedFolder(), QString("/data/fw/"));
        QCOMPARE(boxOpen, modalBox);
        QCOMPARE(boxReturned, modalBox);
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(again.closed, repeat != 0);
    }
};

QTEST_MAIN(TestTerminationSignals)
#include "tst_terminationsignals.moc"
