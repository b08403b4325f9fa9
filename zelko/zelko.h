// The Zelko (serial programmer) workbench: the window, its serial port and
// the connection indicator. Everything runs in the GUI thread: commands go
// out from slots, replies come in through the port's readyRead().
#pragma once

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>

class DeviceWatcher;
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

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    bool refuseWithoutPort();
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
    QTimer *receiveTimer = nullptr;
    QTimer *eepromCmdTimer = nullptr;
    DeviceWatcher *watcher = nullptr;
    QFileSystemWatcher *extraWatcher = nullptr;
};
