#include "workbenchupdates.h"

#include "downloadwindows.h"
#include "languagemenu.h"
#include "updateprompts.h"
#include "workbenchoutput.h"

#include "update/updatesettings.h"
#include "update/updatetexts.h"
#include "update/versionfetchers.h"

#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QWidget>
#include <utility>

namespace {

std::unique_ptr<FirmwareVersionFetcher> newFirmwareFetcher(WorkbenchUpdates::Programmer::Firmware f)
{
    // Any value other than Vireo falls through to the Zelko class, so a new Firmware value needs
    // its own branch here and in newFirmwareDownloader().
    if (f == WorkbenchUpdates::Programmer::Firmware::Vireo)
        return std::make_unique<FirmwareVersion>();
    return std::make_unique<ZelkoFirmwareVersion>();
}

std::unique_ptr<FirmwareDownloader> newFirmwareDownloader(WorkbenchUpdates::Programmer::Firmware f)
{
    if (f == WorkbenchUpdates::Programmer::Firmware::Vireo)
        return std::make_unique<FirmwareUpdata>();
    return std::make_unique<ZelkoFirmwareUpdata>();
}

} // namespace

WorkbenchUpdates::WorkbenchUpdates(QWidget *workbench, Programmer programmer)
    : workbench(workbench), programmer(std::move(programmer))
{
    settingsMenu = new QMenu(workbench);
    UpdatePrompts::buildMenu(settingsMenu);
    settingsMenu->addSeparator();
    LanguageMenu::addTo(settingsMenu, workbench);
    // The menu hears of a language switch as every widget does.
    settingsMenu->installEventFilter(this);
    connect(settingsMenu, &QMenu::triggered, this, &WorkbenchUpdates::SlotMenuClicked);
    clientVersion = std::make_unique<ClientVersion>();
    connect(clientVersion.get(), &ClientVersion::clientVersionMessage, this,
            &WorkbenchUpdates::clientVersionMessageCheck);
    connect(clientVersion.get(), &ClientVersion::sendNetAccessError, this,
            &WorkbenchUpdates::receiveNetAccessError);
    connect(clientVersion.get(), &ClientVersion::openFileFail, this,
            &WorkbenchUpdates::saveInfFileFailed);
    connect(clientVersion.get(), &VersionFetcher::fileUnusable, this,
            &WorkbenchUpdates::manualCheckNotice);
    connect(this, &WorkbenchUpdates::firmwareUpdataSignal, this,
            &WorkbenchUpdates::firmwareUpdataSlot);
    if (UpdatePrompts::applyAutoUpdate(settingsMenu, this->programmer.settingsFile()))
        clientVersion->checkVersion();
}

// Defaulted here, where the fetcher and downloader types are complete, since unique_ptr needs the
// full type to delete its object.
WorkbenchUpdates::~WorkbenchUpdates() = default;

bool WorkbenchUpdates::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == settingsMenu && event->type() == QEvent::LanguageChange)
        UpdatePrompts::nameEntries(settingsMenu);
    return QObject::eventFilter(watched, event);
}

void WorkbenchUpdates::popUpMenu()
{
    settingsMenu->popup(QCursor::pos());
}

void WorkbenchUpdates::notice(const QString &text)
{
    WorkbenchOutput::showNotice(workbench, tr("提示"), text);
}

void WorkbenchUpdates::manualCheckNotice(const QString &text)
{
    UpdatePrompts::tellManualCheck(text, &manualCheck,
                                   [this](const QString &line) { notice(line); });
}

void WorkbenchUpdates::SlotMenuClicked(QAction *action)
{
    if (!UpdatePrompts::menuClicked(workbench, settingsMenu, action, programmer.settingsFile()))
        return;
    // Set before checkVersion(), so that even a result arriving at once is treated as that of a
    // manual check.
    manualCheck = true;
    emit manualCheckStarted();
    clientVersion->checkVersion();
}

int WorkbenchUpdates::readClientVersionInf()
{
    return UpdatePrompts::clientVersionDecision(
        workbench, clientVersion->filePath(), clientVersionNumber, &clientInstallerName,
        &manualCheck, [this](const QString &text) { notice(text); });
}

void WorkbenchUpdates::clientVersionMessageCheck()
{
    switch (readClientVersionInf()) {
    case 1:
        // Assigning a new window destroys one left from an earlier check, so its signals are
        // connected afresh each time.
        clientUpdata = std::make_unique<ClientUpdata>();
        connect(clientUpdata.get(), &ClientUpdata::updataSendNetAccessError, this,
                &WorkbenchUpdates::receiveNetAccessError);
        connect(clientUpdata.get(), &ClientUpdata::updataOpenFileFail, this,
                &WorkbenchUpdates::saveInfFileFailed);
        connect(clientUpdata.get(), &ClientUpdata::closeApp, this,
                &WorkbenchUpdates::closeAndDeleteSoft);
        clientUpdata->setDownloadFile(clientInstallerName);
        clientUpdata->show();
        break;
    // askFirmwareVersion() comes first in the test because it must run for automatic checks too;
    // when it returns true the flag stays set for the firmware check.
    case 2:
        // A manual check that goes no further still ends with a word.
        if (!programmer.askFirmwareVersion() && manualCheck)
            manualCheckNotice(UpdateTexts::clientCurrent());
        break;
    default:
        break;
    }
}

void WorkbenchUpdates::checkFirmwareVersion()
{
    // The fetcher is kept, so its signals are connected once; connecting at each check would run
    // the slots several times per signal.
    if (!firmwareVersionFetcher) {
        firmwareVersionFetcher = newFirmwareFetcher(programmer.firmware);
        FirmwareVersionFetcher *f = firmwareVersionFetcher.get();
        connect(f, &FirmwareVersionFetcher::sendConfigMesFirmware, this,
                &WorkbenchUpdates::reciveFirmwareConfig);
        connect(f, &FirmwareVersionFetcher::sendNetAccessErrorFirmware, this,
                &WorkbenchUpdates::receiveAccessNetFirmwareError);
        connect(f, &FirmwareVersionFetcher::openFileFailFirmware, this,
                &WorkbenchUpdates::openFirmwareFileFail);
        connect(f, &VersionFetcher::fileUnusable, this, &WorkbenchUpdates::manualCheckNotice);
    }
    // Any value but 0 counts as on here.
    const bool automatic = UpdateSettings::autoUpdate(programmer.settingsFile()) != 0;
    // With the switch at 0 and no manual check, nothing is fetched or said. A true from checkFor()
    // ends the work here; after false a manual check still gets its answer.
    if ((automatic || manualCheck) &&
        firmwareVersionFetcher->checkFor(programmer.firmwareVersion()))
        return;
    if (manualCheck)
        manualCheckNotice(UpdateTexts::clientCurrent());
}

void WorkbenchUpdates::reciveFirmwareConfig()
{
    // The signal's slot runs inside the last callback, before the offer box opens, and reads
    // firmwareFileName, which the decision has filled by then.
    UpdatePrompts::firmwareVersionDecision(
        workbench, firmwareVersionFetcher->filePath(), programmer.firmwareVersion(),
        &firmwareFileName, &manualCheck, [this](const QString &text) { notice(text); },
        [this] { emit firmwareUpdataSignal(); });
}

void WorkbenchUpdates::firmwareUpdataSlot()
{
    if (!firmwareUpdata) {
        firmwareUpdata = newFirmwareDownloader(programmer.firmware);
        FirmwareDownloader *d = firmwareUpdata.get();
        connect(d, &FirmwareDownloader::updata_sendNetAccessError, this,
                &WorkbenchUpdates::receiveAccessNetError);
        connect(d, &FirmwareDownloader::updata_openFileFail, this,
                &WorkbenchUpdates::openFileFailWarm);
        connect(d, &FirmwareDownloader::sendFirmwareFilePath, this,
                [this](const QString &path) { programmer.firmwareDownloaded(path); });
    }
    // Name and version go in at each call, because the downloader is reused while both may change
    // between checks.
    firmwareUpdata->fetchFor(firmwareFileName, programmer.firmwareVersion());
}

void WorkbenchUpdates::closeAndDeleteSoft()
{
    workbench->close();
}

void WorkbenchUpdates::checkEnded(const QString &text)
{
    // Cleared before the modal box, because other slots can run while it is open. Failures are
    // shown for automatic checks as well.
    manualCheck = false;
    notice(text);
}

void WorkbenchUpdates::receiveNetAccessError(const QString &errorStr)
{
    checkEnded(errorStr);
}

void WorkbenchUpdates::receiveAccessNetFirmwareError(const QString &errorStr)
{
    checkEnded(errorStr);
}

// The download's failure: the check ended when its offer showed.
void WorkbenchUpdates::receiveAccessNetError(const QString &errorStr)
{
    notice(errorStr);
}

void WorkbenchUpdates::saveInfFileFailed()
{
    checkEnded(UpdateTexts::saveFailed());
}

void WorkbenchUpdates::openFirmwareFileFail()
{
    checkEnded(UpdateTexts::saveFailed());
}

void WorkbenchUpdates::openFileFailWarm()
{
    notice(UpdateTexts::saveFailed());
}
