// The Vireo window's side of the online update: the update menu, the check
// of the tool's own version, the programmer firmware check and download,
// which ends in the programmer's firmware update, and the update notices.
#include "vireo.h"

#include "update/downloadwindows.h"
#include "update/updateprompts.h"
#include "update/updatesettings.h"
#include "update/updatetexts.h"
#include "update/versionfetchers.h"
#include "update/versioninfo.h"
#include "vireo/link/rwthread.h"

#include <QMenu>

void Vireo::setUpUpdates()
{
    clientVersion = std::make_unique<ClientVersion>();
    connect(clientVersion.get(), &ClientVersion::clientVersionMessage, this,
            &Vireo::clientVersionMessageCheck);
    connect(clientVersion.get(), &ClientVersion::sendNetAccessError, this,
            &Vireo::receiveNetAccessError);
    connect(clientVersion.get(), &ClientVersion::openFileFail, this, &Vireo::saveInfFileFailed);
    connect(clientVersion.get(), &VersionFetcher::fileUnusable, this, &Vireo::manualCheckNotice);
    connect(this, &Vireo::firmwareMesCheck, this, &Vireo::firmwareMesDonwload);
    connect(this, &Vireo::firmwareUpdataSignal, this, &Vireo::firmwareUpdataSlot);
    manualCheck = false;
    if (UpdatePrompts::applyAutoUpdate(settingsMenu, UpdateSettings::appFilePath()))
        clientVersion->checkVersion();
}

void Vireo::manualCheckNotice(const QString &text)
{
    UpdatePrompts::tellManualCheck(text, &manualCheck,
                                   [this](const QString &notice) { printMessage(notice); });
}

void Vireo::SlotMenuClicked(QAction *action)
{
    if (!UpdatePrompts::menuClicked(this, settingsMenu, action, UpdateSettings::appFilePath()))
        return;
    manualCheck = true;
    clientVersion->checkVersion();
}

int Vireo::readClientVersionInf()
{
    return UpdatePrompts::clientVersionDecision(
        this, clientVersion->filePath(), clientVersionNumber, &clientInstallerName, &manualCheck,
        [this](const QString &text) { printMessage(text); });
}

// Accepted: the download window. Current: the programmer's firmware is next,
// once the worker has read its version (getFirmwareVersion).
void Vireo::clientVersionMessageCheck()
{
    switch (readClientVersionInf()) {
    case 1:
        clientUpdata = std::make_unique<ClientUpdata>();
        connect(clientUpdata.get(), &ClientUpdata::updataSendNetAccessError, this,
                &Vireo::receiveNetAccessError);
        connect(clientUpdata.get(), &ClientUpdata::updataOpenFileFail, this,
                &Vireo::saveInfFileFailed);
        connect(clientUpdata.get(), &ClientUpdata::closeApp, this, &Vireo::closeAndDeleteSoft);
        clientUpdata->setDownloadFile(clientInstallerName);
        clientUpdata->show();
        break;
    case 2:
        // Busy, it may be the version read of the programmer's arrival: the
        // firmware check follows that one.
        if (hidHandle && !operationBusy())
            rwWorker->startCommand(RWthread::CmdFirmwareVersion);
        else if (!hidHandle && manualCheck)
            manualCheckNotice(UpdateTexts::clientCurrent());
        break;
    default:
        break;
    }
}

void Vireo::firmwareMesDonwload()
{
    if (!firmwareVersionFetcher) {
        firmwareVersionFetcher = std::make_unique<FirmwareVersion>();
        connect(firmwareVersionFetcher.get(), &FirmwareVersion::sendConfigMesFirmware, this,
                &Vireo::reciveFirmwareConfig);
        connect(firmwareVersionFetcher.get(), &FirmwareVersion::sendNetAccessErrorFirmware, this,
                &Vireo::receiveAccessNetFirmwareError);
        connect(firmwareVersionFetcher.get(), &FirmwareVersion::openFileFailFirmware, this,
                &Vireo::openFirmwareFileFail);
        connect(firmwareVersionFetcher.get(), &VersionFetcher::fileUnusable, this,
                &Vireo::manualCheckNotice);
    }
    const bool automatic = UpdateSettings::autoUpdate(UpdateSettings::appFilePath()) != 0;
    if ((automatic || manualCheck) && firmwareVersion > 99)
        firmwareVersionFetcher->checkVersion(QString::number(firmwareVersion / 100));
    else if (manualCheck)
        manualCheckNotice(UpdateTexts::clientCurrent());
}

// Newer firmware downloads in the background while the box shows.
void Vireo::reciveFirmwareConfig()
{
    UpdatePrompts::firmwareVersionDecision(
        this, firmwareVersionFetcher->filePath(), firmwareVersion, &firmwareFileName, &manualCheck,
        [this](const QString &text) { printMessage(text); },
        [this] { emit firmwareUpdataSignal(); });
}

// The verified download goes to the programmer (downloadFirmware).
void Vireo::firmwareUpdataSlot()
{
    if (!firmwareUpdata) {
        firmwareUpdata = std::make_unique<FirmwareUpdata>();
        connect(firmwareUpdata.get(), &FirmwareUpdata::updata_sendNetAccessError, this,
                &Vireo::receiveAccessNetError);
        connect(firmwareUpdata.get(), &FirmwareUpdata::updata_openFileFail, this,
                &Vireo::openFileFailWarm);
        connect(firmwareUpdata.get(), &FirmwareUpdata::sendFirmwareFilePath, this,
                &Vireo::downloadFirmware);
    }
    if (firmwareVersion > 99)
        firmwareUpdata->fetchFirmwareFile(firmwareFileName, QString::number(firmwareVersion / 100));
}

// The installer has started: the tool ends.
void Vireo::closeAndDeleteSoft()
{
    close();
}

void Vireo::receiveNetAccessError(const QString &errorStr)
{
    manualCheck = false; // the check has ended
    printMessage(errorStr);
}

void Vireo::receiveAccessNetFirmwareError(const QString &errorStr)
{
    manualCheck = false; // the check has ended
    printMessage(errorStr);
}

void Vireo::receiveAccessNetError(const QString &errorStr)
{
    printMessage(errorStr);
}

void Vireo::saveInfFileFailed()
{
    manualCheck = false; // the check has ended
    printMessage(UpdateTexts::saveFailed());
}

void Vireo::openFirmwareFileFail()
{
    manualCheck = false; // the check has ended
    printMessage(UpdateTexts::saveFailed());
}

void Vireo::openFileFailWarm()
{
    printMessage(UpdateTexts::saveFailed());
}
