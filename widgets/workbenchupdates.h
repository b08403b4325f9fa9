// The online update as either workbench shows it: the update menu with its
// automatic-update switch, the check of the tool's own version, the check
// and download of the programmer's firmware, the question and offer boxes,
// the installer's download window and the notices. What differs between
// the programmers comes in Programmer; what the downloaded firmware then
// becomes is the workbench's.
#pragma once

#include "update/appversion.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class ClientUpdata;
class ClientVersion;
class FirmwareDownloader;
class FirmwareVersionFetcher;
class QAction;
class QMenu;
class QWidget;

class WorkbenchUpdates : public QObject
{
    Q_OBJECT

public:
    struct Programmer
    {
        // Whose firmware the server offers: the fetcher and downloader used.
        enum class Firmware { Vireo, Zelko };
        Firmware firmware = Firmware::Vireo;
        // The settings file holding the automatic-update switch, looked up
        // at each access.
        QString (*settingsFile)() = nullptr;
        // The firmware version the programmer reported (999 until it answered).
        std::function<int()> firmwareVersion;
        // The tool is current: asks the programmer for its firmware version,
        // whose answer starts checkFirmwareVersion(). False when no answer
        // follows (no programmer, or one busy with a chip).
        std::function<bool()> askFirmwareVersion;
        // A firmware downloaded, its signature verified.
        std::function<void(const QString &path)> firmwareDownloaded;
    };

    // Builds the menu (a child of workbench) and the client fetcher, and
    // starts the client check when the switch is on.
    WorkbenchUpdates(QWidget *workbench, Programmer programmer);
    ~WorkbenchUpdates() override;

    QMenu *menu() const { return settingsMenu; }
    // The menu at the cursor (the workbench's "  检查升级" button).
    void popUpMenu();

    // The tool's own version, and the names the version files gave.
    int clientVersionNumber = AppVersion::number();
    bool manualCheck = false;
    QString clientInstallerName;
    QString firmwareFileName;
    // 0 nothing to do, 1 the operator accepted a newer tool, 2 current.
    int readClientVersionInf();

    // Null until first needed.
    ClientVersion *clientFetcher() const { return clientVersion.get(); }
    FirmwareVersionFetcher *firmwareFetcher() const { return firmwareVersionFetcher.get(); }
    ClientUpdata *clientDownloadWindow() const { return clientUpdata.get(); }

signals:
    // "检查升级" was chosen; the client check starts right after.
    void manualCheckStarted();
    void firmwareUpdataSignal();

public slots:
    void SlotMenuClicked(QAction *action);
    // Accepted: the download window. Current: the programmer is asked for
    // its firmware version.
    void clientVersionMessageCheck();
    // The programmer has reported its version: the firmware check, when
    // the switch is on or the check is manual.
    void checkFirmwareVersion();
    // Newer firmware downloads in the background while the box shows.
    void reciveFirmwareConfig();
    void firmwareUpdataSlot();
    // The installer has started: the tool ends.
    void closeAndDeleteSoft();
    void receiveNetAccessError(const QString &errorStr);
    void receiveAccessNetFirmwareError(const QString &errorStr);
    void receiveAccessNetError(const QString &errorStr);
    void saveInfFileFailed();
    void openFirmwareFileFail();
    void openFileFailWarm();
    // A check that ended with nothing to offer or tell: a manual check
    // shows text, an automatic one logs it.
    void manualCheckNotice(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void notice(const QString &text);
    void checkEnded(const QString &text);

    QWidget *const workbench;
    const Programmer programmer;
    QMenu *settingsMenu = nullptr;
    std::unique_ptr<ClientVersion> clientVersion;
    std::unique_ptr<FirmwareVersionFetcher> firmwareVersionFetcher;
    std::unique_ptr<FirmwareDownloader> firmwareUpdata;
    std::unique_ptr<ClientUpdata> clientUpdata;
};
