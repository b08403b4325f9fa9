// The Zelko window's side of the online update: the update menu, the check
// of the tool's own version, the programmer firmware check and download,
// which ends with the firmware's folder shown, and the update notices.
#include "zelko.h"

#include "widgets/downloadwindows.h"
#include "widgets/updateprompts.h"
#include "update/updatesettings.h"
#include "update/updatetexts.h"
#include "update/versionfetchers.h"
#include "update/versioninfo.h"

#include <QCursor>
#include <QMenu>

// The Zelko keeps its automatic-update switch under the working directory.
void Zelko::setUpUpdates()
{
    settingsMenu = new QMenu(this);
    UpdatePrompts::buildMenu(settingsMenu);
    connect(settingsMenu, &QMenu::triggered, this, &Zelko::SlotMenuClicked);
    clientVersion = std::make_unique<ClientVersion>();
    connect(clientVersion.get(), &ClientVersion::clientVersionMessage, this,
            &Zelko::clientVersionMessageCheck);
    connect(clientVersion.get(), &ClientVersion::sendNetAccessError, this,
            &Zelko::receiveNetAccessError);
    connect(clientVersion.get(), &ClientVersion::openFileFail, this, &Zelko::saveInfFileFailed);
    connect(clientVersion.get(), &VersionFetcher::fileUnusable, this, &Zelko::manualCheckNotice);
    connect(this, &Zelko::firmwareUpdataSignal, this, &Zelko::firmwareUpdataSlot);
    manualCheck = false;
    if (UpdatePrompts::applyAutoUpdate(settingsMenu, UpdateSettings::workingDirFilePath()))
        clientVersion->checkVersion();
}

void Zelko::on_checkUpdata_pBt_clicked()
{
    settingsMenu->popup(QCursor::pos());
}

void Zelko::manualCheckNotice(const QString &text)
{
    UpdatePrompts::tellManualCheck(
        text, &manualCheck, [this](const QString &notice) { showNotice(tr("提示"), notice); });
}

void Zelko::SlotMenuClicked(QAction *action)
{
    if (!UpdatePrompts::menuClicked(this, settingsMenu, action,
                                    UpdateSettings::workingDirFilePath()))
        return;
    manualCheck = true;
    clientVersion->checkVersion();
}

int Zelko::readClientVersionInf()
{
    return UpdatePrompts::clientVersionDecision(
        this, clientVersion->filePath(), clientVersionNumber, &clientInstallerName, &manualCheck,
        [this](const QString &text) { showNotice(tr("提示"), text); });
}

// Accepted: the download window. Current: the programmer is asked for its
// firmware version; its answer starts the firmware check.
void Zelko::clientVersionMessageCheck()
{
    switch (readClientVersionInf()) {
    case 1:
        clientUpdata = std::make_unique<ClientUpdata>();
        connect(clientUpdata.get(), &ClientUpdata::updataSendNetAccessError, this,
                &Zelko::receiveNetAccessError);
        connect(clientUpdata.get(), &ClientUpdata::updataOpenFileFail, this,
                &Zelko::saveInfFileFailed);
        connect(clientUpdata.get(), &ClientUpdata::closeApp, this, &Zelko::closeAndDeleteSoft);
        clientUpdata->setDownloadFile(clientInstallerName);
        clientUpdata->show();
        break;
    case 2:
        if (session->isOpen() && !session->operationRunning() &&
            session->startVersionCheck(job(Station::Operation::Version)))
            break;
        if (manualCheck)
            manualCheckNotice(UpdateTexts::clientCurrent());
        break;
    default:
        break;
    }
}

void Zelko::checkFirmwareVersion()
{
    if (!firmwareVersionFetcher) {
        firmwareVersionFetcher = std::make_unique<ZelkoFirmwareVersion>();
        connect(firmwareVersionFetcher.get(), &ZelkoFirmwareVersion::sendConfigMesFirmware, this,
                &Zelko::reciveFirmwareConfig);
        connect(firmwareVersionFetcher.get(), &ZelkoFirmwareVersion::sendNetAccessErrorFirmware,
                this, &Zelko::receiveAccessNetFirmwareError);
        connect(firmwareVersionFetcher.get(), &ZelkoFirmwareVersion::openFileFailFirmware, this,
                &Zelko::openFirmwareFileFail);
        connect(firmwareVersionFetcher.get(), &VersionFetcher::fileUnusable, this,
                &Zelko::manualCheckNotice);
    }
    if (UpdateSettings::autoUpdate(UpdateSettings::workingDirFilePath()) != 0 || manualCheck)
        firmwareVersionFetcher->checkVersion();
}

// Newer firmware downloads in the background while the box shows.
void Zelko::reciveFirmwareConfig()
{
    UpdatePrompts::firmwareVersionDecision(
        this, firmwareVersionFetcher->filePath(), firmwareVersionNumber, &firmwareFileName,
        &manualCheck, [this](const QString &text) { showNotice(tr("提示"), text); },
        [this] { emit firmwareUpdataSignal(); });
}

// The verified download's folder is shown (getSaveFilePath).
void Zelko::firmwareUpdataSlot()
{
    if (!firmwareUpdata) {
        firmwareUpdata = std::make_unique<ZelkoFirmwareUpdata>();
        connect(firmwareUpdata.get(), &ZelkoFirmwareUpdata::updata_sendNetAccessError, this,
                &Zelko::receiveAccessNetError);
        connect(firmwareUpdata.get(), &ZelkoFirmwareUpdata::updata_openFileFail, this,
                &Zelko::openFileFailWarm);
        connect(firmwareUpdata.get(), &ZelkoFirmwareUpdata::sendFirmwareFilePath, this,
                &Zelko::getSaveFilePath);
    }
    firmwareUpdata->fetchFirmwareFile(firmwareFileName);
}

void Zelko::receiveNetAccessError(const QString &errorStr)
{
    manualCheck = false; // the check has ended
    showNotice(tr("提示"), errorStr);
}

void Zelko::receiveAccessNetFirmwareError(const QString &errorStr)
{
    manualCheck = false; // the check has ended
    showNotice(tr("提示"), errorStr);
}

void Zelko::receiveAccessNetError(const QString &errorStr)
{
    showNotice(tr("提示"), errorStr);
}

void Zelko::saveInfFileFailed()
{
    manualCheck = false; // the check has ended
    showNotice(tr("提示"), UpdateTexts::saveFailed());
}

void Zelko::openFirmwareFileFail()
{
    manualCheck = false; // the check has ended
    showNotice(tr("提示"), UpdateTexts::saveFailed());
}

void Zelko::openFileFailWarm()
{
    showNotice(tr("提示"), UpdateTexts::saveFailed());
}
