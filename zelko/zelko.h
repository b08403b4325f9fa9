// The Zelko (serial programmer) workbench: the window, its serial port and
// the connection indicator. Everything runs in the GUI thread: commands go
// out from slots, replies come in through the port's readyRead().
#pragma once

#include "production/parameterchecks.h"
#include "zelkoimage.h"

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>

class DeviceWatcher;
class QCheckBox;
class QFileSystemWatcher;
class QSerialPort;
class QTimer;
class SidePanel;
class ZelkoProtocol;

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

    ZelkoProtocol *protocol() const { return zelkoProtocol.get(); }
    DeviceWatcher *deviceWatcher() const { return watcher; }
    bool portOpen = false;
    int firmwareVersionNumber = 999; // the programmer's, 999 until it has answered
    bool manualCheck = false;
    QString currentPortName;
    int portCount = 0;
    // Shows a folder; unset, the desktop's file manager does.
    std::function<void(const QString &)> openFolder;
    // Chooses a file to open: (start folder, filter) -> path, empty when
    // cancelled. Unset, the platform's file dialog asks the operator.
    std::function<QString(const QString &, const QString &)> openFileDialog;

    // Production options of the header block, most significant byte first.
    ParameterChecks::Bytes4 burnCountBytes{};
    ParameterChecks::Bytes4 rollingInitBytes{};
    ParameterChecks::Bytes4 rollingStepBytes{};
    bool eepromEchoPending = false;

    // Image preparation: loads, checks and joins the files and makes the
    // header block; false when it refused (it showed why).
    bool prepareImage(const QString &appPath, const QString &bootPath);
    // Each shows its message and returns false on refusal.
    bool checkBurnCount();
    bool checkRollingCode();
    // Loads the EEPROM file into the protocol's EEPROM data; a refused file
    // leaves the data as it was.
    bool loadEepromFile(const QString &path);
    void sendEepromCommand(const QString &code);

signals:
    void readDataSignal(char *data, int length);
    void showMainWindow();
    void firmwareUpdataSignal();

public slots:
    void on_openOrClosePbt_clicked();
    void readData();
    void closeAndDeleteSoft();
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
    void closeEvent(QCloseEvent *event) override;

private:
    bool refuseWithoutPort();
    bool refuseWhileBusy();
    const Production::Model &zelkoModel() const;
    QString modelName() const;
    ZelkoImage::Source imageSource() const;
    bool collectOptions(ProductionOptions &options);
    bool refused(const ParameterChecks::Result &result, QCheckBox *optionBox);
    QString chooseFile(const QString &startFolder, const QString &filter);
    void setDownloadMode(bool iap);
    // The checks both downloads share, in their order; false when refused.
    bool downloadAllowed(bool online);
    void sendDownloadCommand(const QString &text);
    QString resetRunFlag() const;
    QString modelCode() const;
    bool openPort();
    void closePort();
    void setIndicator(const QString &text, const QString &style);
    void onPortRemoved(const QString &name);
    void onPortError(int error);
    void watchExtraPorts(const QStringList &paths);
    bool writeToPort(const QByteArray &bytes);
    void showMessageLine(const QString &text, bool stamped);
    void showEepromText(const QString &text);

    std::unique_ptr<Ui::Zelko> ui;
    std::unique_ptr<QSerialPort> serialPort; // no parent: only while a port is open
    std::unique_ptr<ZelkoProtocol> zelkoProtocol;
    std::unique_ptr<SidePanel> sidePanel;
    std::unique_ptr<ZelkoImage::Preparation> preparation;
    QTimer *receiveTimer = nullptr;
    QTimer *eepromCmdTimer = nullptr;
    DeviceWatcher *watcher = nullptr;
    QFileSystemWatcher *extraWatcher = nullptr;
};
