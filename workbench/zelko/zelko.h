// The Zelko (serial programmer) workbench: the window, its serial port and
// the connection indicator. Everything runs in the GUI thread: commands go
// out from slots, replies come in through the port's readyRead().
#pragma once

#include "station/zelkosession.h"
#include "update/appversion.h"

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>

class DeviceWatcher;
class QCheckBox;
class QFileSystemWatcher;
class QTimer;
class ResultIndicator;
class SidePanel;
class WorkbenchUpdates;

namespace Ui {
class Zelko;
}

class Zelko : public QMainWindow
{
    Q_OBJECT

public:
    explicit Zelko(QWidget *parent = nullptr);
    ~Zelko() override;

    void showNotice(const QString &title, const QString &text);
    void saveAppFolder();
    static QString folderOf(const QString &path);
    // Rebuilds the port list; an open port stays selected.
    void refreshPorts();

    ZelkoSession *zelkoSession() const { return session.get(); }
    DeviceWatcher *deviceWatcher() const { return watcher; }
    bool portOpen = false;
    int firmwareVersionNumber = 999; // the programmer's, 999 until it has answered
    // Online update: the menu, the checks, the boxes and the downloads.
    WorkbenchUpdates *updates() const { return onlineUpdate.get(); }
    QString currentPortName;
    int portCount = 0;
    // Shows a folder; unset, the desktop's file manager does.
    std::function<void(const QString &)> openFolder;
    // Chooses a file to open: (start folder, filter) -> path, empty when
    // cancelled. Unset, the platform's file dialog asks the operator.
    std::function<QString(const QString &, const QString &)> openFileDialog;

    bool eepromEchoPending = false;

    // Image preparation: loads, checks and joins the files and makes the
    // header block; false when it refused (it showed why).
    bool prepareImage(const QString &appPath, const QString &bootPath);
    // Checks that the EEPROM file loads for the chosen model (it is read
    // again when written), showing why not.
    bool loadEepromFile(const QString &path);

    // The station's memory, taken up by the window the operator works in:
    // the model, MCU firmware and boot program of the last run are taken
    // again, the firmware prepared as its "载入" prepares it (what no longer
    // loads is one line in the message view, never a box), and from now on
    // a chosen model and a loaded file are remembered for the next start.
    void rememberSetUp();

signals:
    void readDataSignal(char *data, int length);
    void showMainWindow();

public slots:
    void on_checkUpdata_pBt_clicked();
    void on_openOrClosePbt_clicked();
    void readData();
    void readDataSlots(char *data, int length);
    void receiveDataTimeOut();
    void sendEepromCmdDataTimeOut();
    void getSaveFilePath(const QString &path);
    void on_pbtDeviceEnum_clicked();
    void on_menu_pBt_clicked();
    void on_clearEepMessagePbt_clicked();
    void on_clearReceiveMessagePbt_clicked();
    void on_readCheckSumPBt_clicked();
    void on_readRollingCodePBt_clicked();
    void on_readEepromPbt_clicked();
    void on_readFirmwareVersionPbt_clicked();
    void on_wipePBt_clicked();
    void on_onlineDownloadPBt_clicked();
    void on_offLineDownloadPBt_clicked();
    void on_codeEepromPbt_clicked();
    void on_loadEepromFilePBt_clicked();
    void on_rButtonStandardDowload_clicked();
    void on_rButtonIAPdowload_clicked();
    void on_appLoadPbt_clicked();
    void on_bootLoadPbt_clicked();

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The update wiring with what is the Zelko's in it.
    void setUpUpdates();
    bool refuseWhileBusy();
    const Production::Model &zelkoModel() const;
    QString modelName() const;
    // The form as operation takes it.
    Station::Job job(Station::Operation operation) const;
    void uncheckBox(ZelkoSession::Box box);
    void onOperationEnded(const Station::Result &result);
    // Today's good and failed chips from the traceability records.
    void refreshTodayCount();
    QString chooseFile(const QString &startFolder, const QString &filter);
    void setDownloadMode(bool iap);
    bool openPort();
    void closePort();
    // text: the untranslated source, kept to be shown again after a language switch.
    void setIndicator(const char *text, const QString &style);
    const char *indicatorText = nullptr; // null: the form's own text
    // The texts the code sets, again in the language now shown.
    void retranslate();
    // The status strip's programmer: port and firmware, empty while no port is open.
    void showProgrammer();
    void onPortRemoved(const QString &name);
    void onPortLost();
    void watchExtraPorts(const QStringList &paths);
    void showMessageLine(const QString &text, bool stamped);
    void showEepromText(const QString &text);

    std::unique_ptr<Ui::Zelko> ui;
    // The port, the protocol, the timers and the image: shared with kelvo-tool.
    std::unique_ptr<ZelkoSession> session;
    std::unique_ptr<SidePanel> sidePanel;
    QTimer *receiveTimer = nullptr;
    std::unique_ptr<WorkbenchUpdates> onlineUpdate;
    QTimer *eepromCmdTimer = nullptr;
    DeviceWatcher *watcher = nullptr;
    QFileSystemWatcher *extraWatcher = nullptr;
    bool rememberFiles = false;
    // While set (a start-up's reload), the boxes' texts are kept here.
    QStringList *heldNotices = nullptr;
    void rememberLoaded(const char *key, const QString &path);
    ResultIndicator *results = nullptr; // the last result and the programmer, under the form
};
