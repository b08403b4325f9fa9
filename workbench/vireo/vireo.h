// The Vireo (USB HID programmer) workbench: the window frame, its four pages
// (each a widget of its own, wired to each other here), the log and message
// output, the progress display, the floating ball and the programmer
// connection. Its session drives the programmer: the window starts jobs and
// shows what the session reports.
#pragma once

#include "pagecontext.h"
#include "station/vireosession.h"

#include <QMainWindow>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace Production {
struct Model;
}

class BurnPage;
class DebugPage;
class IapPage;
class DeviceWatcher;
class QCheckBox;
class QTimer;
class ProgrammerLock;
class Floatball;
class ResultIndicator;
class SidePanel;
class TouchLib;
class TouchPage;
class WorkbenchUpdates;

namespace Ui {
class Vireo;
}

class Vireo : public QMainWindow
{
    Q_OBJECT

public:
    explicit Vireo(QWidget *parent = nullptr);
    ~Vireo() override;

    // The pages of the stack, in the form's order.
    enum class Page { Burn, Iap, Touch, Debug };
    Page currentPage() const;

    bool menuCollapsed() const;
    // A programmer firmware update runs or failed: the ball shows no progress.
    bool firmwareUpdateMode() const { return firmwareUpdating; }
    // The next worker text is a dump, shown without time stamp.
    void showNextLogTextRaw() { rawNextLogText = true; }
    bool nextLogTextRaw() const { return rawNextLogText; }
    // The programmer's, 999 until it has answered.
    int firmwareVersion() const { return programmerFirmware; }

    // The station's memory, taken up by the window the operator works in:
    // the model and the firmware or package of the last run are loaded
    // again through the burn page's loaders (what no longer loads is one
    // line in the log, never a box), and from now on a chosen model and a
    // loaded firmware or package are remembered for the next start.
    void rememberSetUp();

    BurnPage *burnPage() const;
    TouchPage *touchPage() const;
    TouchLib *touchLib() const;
    // The window's two waits, on timers so that the event loop runs
    // meanwhile; while one runs the window counts as busy. After a
    // programmer's arrival it settles before its version is asked; the
    // worker's loop gets going before the touch test download starts.
    void setArrivalWait(int ms) { arrivalWaitMs = ms; }
    void setTouchStartWait(int ms);
    bool waitingAfterArrival() const;
    bool waitingForTouchStart() const;

    // How the window asks for files and folders (tests answer in its place).
    const VireoDialogs &dialogs() const { return dialogHooks; }
    void setDialogs(const VireoDialogs &hooks) { dialogHooks = hooks; }

    // Online update: the menu, the checks, the boxes and the downloads.
    WorkbenchUpdates *updates() const { return onlineUpdate.get(); }
    // The downloaded programmer firmware waiting for the programmer; empty
    // when none waits.
    QString pendingFirmwarePath() const { return pendingFirmware.path; }

    // Its ended() follows every burn-page operation.
    Station::VireoSession *programmingSession() const { return session.get(); }
    Floatball *floatBall() const { return ball.get(); }
    DebugPage *debugPage() const;
    IapPage *iapPage() const;
    DeviceWatcher *deviceWatcher() const { return watcher; }
    // Whether a programmer is open.
    bool programmerOpen() const { return session->programmerOpen(); }
    // Held while the window drives the programmer; another process holding
    // it keeps the window off the programmer.
    ProgrammerLock *programmerLock() const { return lock.get(); }

signals:
    void firmwareMesCheck();
    void sendPbarsignal(int total, int value);
    void showMainWindow();
    void writeParamToCfgsignal();

public slots:
    void printMessage(const QString &text);
    void printMessage(const QString &title, const QString &text);
    void printPlainTextEdit(const QString &text);
    void printProgressBar(qreal fraction);
    void showBusy(const QString &text);
    void getFirmwareVersion(int version);
    void intUsbOver();
    void eraseOkSlot();
    void fdownloadSolt();
    void onFlashBlockRead(int areaLength, const QByteArray &data);
    void onCommandEnded(const Station::VireoCommandEnd &end);
    // Today's good and failed chips from the traceability records.
    void refreshTodayCount();
    void onOperationEnded(const Station::Result &result);
    void downloadFirmware(const QString &path);
    void fdownloadTouch();

private slots:
    void on_menu_pBt_clicked();
    void on_downLoad_pBt_clicked();
    void on_downLoad_pBt_2_clicked();
    void on_pbtDebugAssistant_clicked();
    void on_touch_pBt_clicked();
    void on_pbtDeviceEnum_clicked();
    void on_checkUpdata_pBt_clicked();
    void on_clearPlainTextEdit_pBt_clicked();
    void on_savePlainTextEditBtn_clicked();
    void onDeviceArrived(const QString &interfaceName);
    void onDeviceRemoved(const QString &interfaceName);

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool firmwareUpdating = false;
    bool rawNextLogText = false;
    int arrivalWaitMs = 100;
    int floatBallEnabled = 0;
    int programmerFirmware = 999;
    QString firmwareSerial; // the programmer that told programmerFirmware
    int flashBytesShown = 0;

    // Shows page with the bar items that belong to it; the worker's loop is
    // the callers' to pause or resume.
    void showPage(Page page);
    QWidget *pageWidget(Page page) const;
    // The update wiring with what is the Vireo's in it.
    void setUpUpdates();
    // After a current tool: the programmer asked for its firmware version.
    bool askFirmwareVersion();

    // A downloaded programmer firmware is written only while the programmer
    // is connected, idle and not shared with the debug reader or the touch
    // panel; until then it waits, never dropped (downloadFirmware).
    struct PendingFirmware
    {
        QString path;              // empty: none waits
        bool afterArrival = false; // its start failed before the programmer took anything
    };
    PendingFirmware pendingFirmware;
    QString firmwareWriting;          // the downloaded firmware being written
    QByteArray firmwareWritingDigest; // its contents' digest
    void setUpFirmwareDeferral();
    bool programmerFreeForFirmware();
    bool writePendingFirmware();
    // The station's download folder is shared by its operators: a firmware
    // is taken out of it at once into a folder of this process's own (0700),
    // so what waits and what is written is what the signature covered.
    std::unique_ptr<QTemporaryDir> firmwareHoldFolder;
    QString takeIntoHold(const QString &path);
    void holdFirmware(const QString &path, const QString &line);
    void forgetFirmwareFile(const QString &path);
    void downloadedFirmwareEnded(const Station::VireoCommandEnd &end);

    void setUpTouchPage(const VireoPageContext &context);
    bool touchModeActive() const;

    bool refuseWhileBusy();
    bool operationBusy() const;
    QString chooseFile(const QString &folder, const QString &filter);
    void warnTooLarge();
    QString chooseFolder();
    QString chooseSaveFile(const QString &proposed);
    VireoDialogs dialogHooks;
    // While set (a start-up's reload), the boxes' texts are kept here.
    QStringList *heldNotices = nullptr;

    // Operation launchers' shared steps.
    bool debugPrinting() const;
    void logLine(const QString &text);
    void resetProgress();
    void setUpSession();
    void setUpVerifyOption();
    void nameVerifyOption();
    void setUpPages();
    void setUpDebugPage();

    // The texts the code sets, again in the language now shown.
    void retranslate();

    // Programmer connection.
    void registerDeviceNotifications();
    int openProgrammer();
    bool tryOpenProgrammer();
    void connectProgrammer();
    bool lockProgrammer();
    void releaseProgrammer();
    // text: the untranslated source, kept to be shown again after a language switch.
    void setConnectionLabel(const char *text, bool connected);
    const char *connectionText = nullptr; // null: the form's own text
    void describeProgrammer();
    // The status strip's programmer: serial and firmware, empty when none is open.
    void showProgrammer();
    void showOpenFailure();
    void programmerSettled();
    QTimer *arrivalWait = nullptr;

    std::unique_ptr<Ui::Vireo> ui;
    class SessionHost;
    std::unique_ptr<Station::VireoSession::Host> sessionHost;
    std::unique_ptr<Station::VireoSession> session; // the burn page's launchers
    std::unique_ptr<Floatball> ball;                // top-level, no parent
    std::unique_ptr<WorkbenchUpdates> onlineUpdate;
    std::unique_ptr<SidePanel> sidePanel;
    DeviceWatcher *watcher = nullptr;
    std::unique_ptr<ProgrammerLock> lock;
    bool lockedElsewhere = false;   // the last open found the programmer driven by another program
    QCheckBox *verifyBox = nullptr; // "存储后校验", in the top bar
    ResultIndicator *results = nullptr; // the last result and the programmer, under the form
};
