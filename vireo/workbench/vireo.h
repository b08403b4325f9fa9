// The Vireo (USB HID programmer) workbench: the window frame, its four pages,
// the log and message output, the progress display and the programmer
// connection. It owns the worker that runs every programmer operation.
#pragma once

#include "production/capacities.h"
#include "production/parameterchecks.h"
#include "vireo/link/hiddevice.h"

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>

namespace Production {
struct Model;
}

class DebugAssistant;
class FilePacker;
class DeviceWatcher;
class QCheckBox;
class Floatball;
class QMenu;
class RWthread;
class SidePanel;

namespace Ui {
class Vireo;
}

class Vireo : public QMainWindow
{
    Q_OBJECT

public:
    explicit Vireo(QWidget *parent = nullptr);
    ~Vireo() override;

    // Window state shared with the operation launchers.
    bool menuCollapsed = true;
    bool firmwareUpdateMode = false;
    bool rawNextLogText = false;
    bool firmwareLoaded = false;
    bool imageIsBlx = false;
    bool eepromLoaded = false;
    bool touchModeActive = false;
    bool touchDownloadPending = false;
    QString touchModel;
    bool touchReturnPending = false;
    int floatBallEnabled = 0;
    int readFlashEnabled = 0;
    quint32 imageLength = 0;
    QString currentModel = QStringLiteral("KM2A410X");
    int firmwareVersion = 999; // the programmer's, 999 until it has answered
    ParameterChecks::Bytes4 burnCount{};
    ParameterChecks::Bytes4 rollingInit{};
    ParameterChecks::Bytes4 rollingStep{};
    ParameterChecks::Bytes8 snCode{};
    static constexpr int BlxSourceCapacity = Capacity::BlxSource;
    QByteArray blxSourceImage = QByteArray(BlxSourceCapacity, '\0');
    quint32 blxSourceLength = 0; // 0 until a source within its limit is loaded
    bool eraseOnly = false;      // the running erase was asked for by itself, not before a download
    int flashBytesShown = 0;
    quint32 bootLength = 0;
    quint32 mergeAppLength = 0;
    int mergeModelIndex = 0;

    // Chooses a file to open: (start folder, filter) -> path, empty when
    // cancelled. Unset, the platform's file dialog asks the operator.
    std::function<QString(const QString &, const QString &)> openFileDialog;
    // Chooses a folder; empty when cancelled. Unset, the platform's dialog asks.
    std::function<QString()> openFolderDialog;
    // Chooses a file to write: (proposed path) -> path, empty when cancelled.
    std::function<QString(const QString &)> saveFileDialog;
    // Where the demo projects lie, one folder per model; empty: the
    // application's folder + "/NONPARAM".
    QString demoProjectsFolder;

    // Parameter checks: each shows its message and returns false on refusal.
    bool checkBurnCount();
    bool checkBlxBurnCount();
    bool checkRollingCode();
    bool checkSnCode();
    bool readEepromFile(const QString &path);
    bool packProductionInfo();

    // Loaders: read a file by its name into a worker buffer and describe it.
    bool loadImage(const QString &path, uint8_t *destination, size_t capacity);
    bool loadFirmware(const QString &path);
    bool loadIapApp(const QString &path);
    bool loadBootFile(const QString &path);
    bool loadMergeApp(const QString &path);

    RWthread *worker() const { return rwWorker.get(); }
    DebugAssistant *debugAssistant() const { return debugReader.get(); }
    Floatball *floatBall() const { return ball.get(); }
    DeviceWatcher *deviceWatcher() const { return watcher; }
    // The open programmer, null while none is connected.
    const HidHandle &programmer() const { return hidHandle; }

signals:
    void firmwareMesCheck();
    void sendPbarsignal(int total, int value);
    void firmwareUpdataSignal();
    void showMainWindow();
    void writeParamToCfgsignal();

public slots:
    void printMessage(const QString &text);
    void printMessage(const QString &title, const QString &text);
    void printPlainTextEdit(const QString &text);
    void printProgressBar(qreal fraction);
    void showBusy(const QString &text);
    void printSnLineEdit(const QString &text);
    void getFirmwareVersion(int version);
    void intUsbOver();
    void eraseOkSlot();
    void fdownloadSolt();
    void onFlashDataReceived(const QVariant &data);
    void onCommandEnded(int state, int outcome);
    void downloadFirmware(const QString &path);

private slots:
    void on_menu_pBt_clicked();
    void on_downLoad_pBt_clicked();
    void on_downLoad_pBt_2_clicked();
    void on_pbtDebugAssistant_clicked();
    void on_touch_pBt_clicked();
    void on_pbtDeviceEnum_clicked();
    void on_checkUpdata_pBt_clicked();
    void on_clearPlainTextEdit_pBt_clicked();
    void on_mcuType_cBox_currentTextChanged(const QString &text);
    void on_mcuType_cBox_currentIndexChanged(int index);
    void on_clear_cBox_clicked();
    void on_eeprom_checkBox_clicked();
    void on_loadEepromFile_pBt_clicked();
    void on_loadFirmwareFile_pBt_clicked();
    void on_appFileLoad_pBt_clicked();
    void on_bootFileLoad_pBt_clicked();
    void on_appFile_pBt_clicked();
    void on_checkEmpty_pBt_clicked();
    void on_wipe_pBt_clicked();
    void on_onlineDownload_pBt_clicked();
    void on_offLineDownload_pBt_clicked();
    void on_readRollingCode_pBt_clicked();
    void on_readCheckSum_pBt_clicked();
    void on_getSnCode_pBt_clicked();
    void on_updataEeprom_pBt_clicked();
    void on_readEeprom_pBt_clicked();
    void on_readFlashBtn_clicked();
    void on_offlineCheckSum_btn_clicked();
    void on_vireoFirmware_pBt_clicked();
    void on_appUpdata_pBt_clicked();
    void on_appUpdataOffLine_pBt_clicked();
    void on_merge_pBt_clicked();
    void on_pushButton_10_clicked();
    void on_browsePath_pBt_clicked();
    void on_createFile_pBt_clicked();
    void on_exportDemoBtn_clicked();
    void on_exportBtn_clicked();
    void on_importBtn_clicked();
    void on_savePlainTextEditBtn_clicked();
    void on_pbtStartDebug_clicked();
    void on_pbtStopDebug_clicked();
    void onDeviceArrived(const QString &interfaceName);
    void onDeviceRemoved(const QString &interfaceName);

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void storeFirmwareFolder();

    const Production::Model &burnModel() const; // of mcuType_cBox
    bool refused(const ParameterChecks::Result &result, QCheckBox *optionBox);
    bool refuseWhileBusy();
    void disableEepromControls();
    void forgetEeprom();
    QString chooseFile(const QString &folder, const QString &filter);
    void warnTooLarge();
    void enableBurnControls(bool plainImage);
    QString chooseFolder();

    // Operation launchers' shared steps.
    bool debugPrinting() const;
    bool refuseWhileDebugPrinting();
    bool refuseWithoutProgrammer();
    bool readyForCommand();
    void fillCommandRecord();
    void prepareCommand(uint8_t operation);
    void logLine(const QString &text);
    void resetProgress();
    bool refuseModelWithoutEeprom(const char *suffix);
    void startErase();
    bool prepareDownload(uint8_t operation);
    void startDownload();
    bool prepareFirmwareUpdate(const QString &path);
    void startFirmwareUpdate();
    void startIap(uint8_t operation);
    void mergeImages();

    // Programmer connection.
    void registerDeviceNotifications();
    int openProgrammer();
    bool tryOpenProgrammer();
    void connectProgrammer();
    void setConnectionLabel(const QString &text, bool connected);

    std::unique_ptr<Ui::Vireo> ui;
    std::unique_ptr<RWthread> rwWorker;
    std::unique_ptr<DebugAssistant> debugReader;
    std::unique_ptr<Floatball> ball; // top-level, no parent
    QMenu *settingsMenu = nullptr;
    std::unique_ptr<SidePanel> sidePanel;
    DeviceWatcher *watcher = nullptr;
    HidHandle hidHandle;
    FilePacker *packer = nullptr; // made on first use, a child of the window
    FilePacker &filePacker();
};
