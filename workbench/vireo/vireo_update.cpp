// The Vireo window's side of the online update: the update menu, the check
// of the tool's own version, the programmer firmware check and download,
// which ends in the programmer's firmware update once the programmer is
// free, and the update notices.
#include "vireo.h"

#include "logging.h"
#include "touchlib.h"

#include "platform/devicename.h"
#include "platform/devicewatcher.h"
#include "update/updatesettings.h"
#include "update/updatetexts.h"
#include "update/updatetransfer.h"
#include "update/versionfetchers.h"
#include "update/versioninfo.h"
#include "vireo/debugassistant.h"
#include "vireo/rwthread.h"
#include "widgets/downloadwindows.h"
#include "widgets/updateprompts.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSaveFile>
#include <utility>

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
        // The worker busy outside an operation is the version read of the
        // programmer's arrival: the firmware check follows that one. No
        // programmer, or one busy with a chip: the check ends here.
        if (hidHandle && !operationBusy())
            session->askVersion();
        else if (manualCheck && (!hidHandle || session->operationRunning()))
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

// --- the downloaded programmer firmware -------------------------------------

// What can free the programmer for a waiting firmware: an operation's end
// (onOperationEnded, onCommandEnded), the burn page's return, and these.
void Vireo::setUpFirmwareDeferral()
{
    // Queued: each runs after the window has taken in the change.
    connect(
        debugReader.get(), &QThread::finished, this, [this] { writePendingFirmware(); },
        Qt::QueuedConnection);
    connect(
        touchPanel, &TouchLib::touchInOrOutSig, this, [this] { writePendingFirmware(); },
        Qt::QueuedConnection);
    connect(
        watcher, &DeviceWatcher::deviceArrived, this,
        [this](const QString &interfaceName) {
            if (!isProgrammerDeviceName(interfaceName) || !hidHandle)
                return;
            pendingFirmware.afterArrival = false;
            writePendingFirmware();
        },
        Qt::QueuedConnection);
}

// Nothing else may be talking to the programmer: no operation or worker
// command (the version query runs outside the session), no debug printing
// (the reader's last read included), no touch mode or touch download, and
// the worker's loop not paused for the debug page.
bool Vireo::programmerFreeForFirmware()
{
    return hidHandle && !pendingFirmware.afterArrival && !session->workerPaused() &&
           !session->workerBusy() && !session->operationRunning() && !debugPrinting() &&
           !debugReader->isRunning() && !touchModeActive && !touchDownloadPending &&
           !touchReturnPending && !touchAfterCommand && !touchPanel->inTouchMode();
}

namespace {

QByteArray digestOf(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QByteArray();
    return hash.result();
}

} // namespace

// The firmware goes to the programmer as soon as it is free; a busy
// programmer, debug printing or no programmer keep it waiting. A newer
// download takes the place of a waiting one.
void Vireo::downloadFirmware(const QString &path)
{
    if (path.isEmpty()) {
        Station::Job job = burnJob(Station::Operation::FirmwareUpdate);
        job.imagePath = path;
        session->start(job); // told why
        return;
    }
    // The same firmware again, from a check that ran while it was written:
    // the newest download is the one being written.
    if (!firmwareWriting.isEmpty() && digestOf(path) == firmwareWritingDigest) {
        qCInfo(lcVireo) << "firmware being written already:" << path;
        forgetFirmwareFile(std::exchange(pendingFirmware, {}).path);
        return;
    }
    const QString held = takeIntoHold(path);
    if (held.isEmpty()) {
        printMessage(UpdateTexts::saveFailed());
        return;
    }
    const QString older = std::exchange(pendingFirmware, {held, false}).path;
    if (writePendingFirmware()) {
        forgetFirmwareFile(older);
        return;
    }
    holdFirmware(held, tr("Vireo固件已下载，待调试器可用且调试打印关闭后自动更新"));
    forgetFirmwareFile(older);
}

// True when the waiting firmware was taken: started, or refused as a file
// the programmer cannot be given (the session has told why).
bool Vireo::writePendingFirmware()
{
    if (pendingFirmware.path.isEmpty() || !programmerFreeForFirmware())
        return false;
    // Taken before the session runs: a refusal's box must not start it twice.
    const QString path = std::exchange(pendingFirmware, {}).path;
    Station::Job job = burnJob(Station::Operation::FirmwareUpdate);
    job.imagePath = path;
    if (!session->start(job)) {
        forgetFirmwareFile(path);
        return true;
    }
    firmwareUpdateMode = true;
    firmwareWriting = path;
    firmwareWritingDigest = digestOf(path);
    return true;
}

// Moves a downloaded file into the hold under its own name (the programmer
// is told the name). Empty when it cannot be read or written there.
QString Vireo::takeIntoHold(const QString &path)
{
    if (!firmwareHoldFolder) {
        firmwareHoldFolder = std::make_unique<QTemporaryDir>(
            QDir::tempPath() + QStringLiteral("/kelvo-firmware-XXXXXX"));
        if (!firmwareHoldFolder->isValid()) {
            qCWarning(lcVireo) << "no folder for a downloaded firmware:"
                               << firmwareHoldFolder->errorString();
            firmwareHoldFolder.reset();
            return QString();
        }
    }
    const QString held = firmwareHoldFolder->filePath(QFileInfo(path).fileName());
    if (held == path)
        return held;
    QFile from(path);
    QSaveFile to(held);
    if (!from.open(QIODevice::ReadOnly) || from.size() > FirmwareDownloader::DownloadLimit ||
        !to.open(QIODevice::WriteOnly) || to.write(from.readAll()) != from.size() || !to.commit()) {
        qCWarning(lcVireo) << "downloaded firmware not taken:" << path << to.errorString();
        return QString();
    }
    QFile::remove(path);
    return held;
}

// Keeps path (in the hold) as the waiting firmware and says so in the log.
void Vireo::holdFirmware(const QString &path, const QString &line)
{
    pendingFirmware.path = path;
    logLine(QStringLiteral(":") + line + QStringLiteral("\r\n"));
}

// A copy the window moved aside goes once nothing waits for it.
void Vireo::forgetFirmwareFile(const QString &path)
{
    if (path.isEmpty() || path == pendingFirmware.path || path == firmwareWriting)
        return;
    if (firmwareHoldFolder && QFileInfo(path).absolutePath() == firmwareHoldFolder->path())
        QFile::remove(path);
}

// A downloaded firmware of which the programmer took nothing (pulled, not
// answering, the command refused) waits for the programmer's next arrival;
// once the programmer has the update record, the transfer's end is the
// update's, as for any other.
void Vireo::downloadedFirmwareEnded(int state, int outcome)
{
    if (firmwareWriting.isEmpty() || state < RWthread::FirmwareCommand ||
        state > RWthread::FirmwareBuild)
        return;
    const QString written = std::exchange(firmwareWriting, {});
    firmwareWritingDigest.clear();
    const bool nothingTaken = outcome != RWthread::Completed && state <= RWthread::FirmwareHeader;
    if (!nothingTaken || !pendingFirmware.path.isEmpty()) {
        forgetFirmwareFile(written);
        return;
    }
    pendingFirmware.afterArrival = true;
    holdFirmware(written, tr("Vireo固件未写入，待调试器重新连接后自动更新"));
}
