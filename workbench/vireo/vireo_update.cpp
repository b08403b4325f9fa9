// The Vireo window's side of the online update: what the shared update
// wiring needs of the Vireo (its firmware version, asked of the worker),
// and the downloaded programmer firmware, which waits until the programmer
// is free and then goes into it.
#include "vireo.h"

#include "burnpage.h"
#include "logging.h"
#include "touchlib.h"
#include "touchpage.h"
#include "ui_vireo.h"

#include "platform/devicename.h"
#include "platform/devicewatcher.h"
#include "records/recordsview.h"
#include "update/updatesettings.h"
#include "update/updatetexts.h"
#include "update/updatetransfer.h"
#include "widgets/downloadwindows.h"
#include "widgets/workbenchupdates.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <utility>

void Vireo::setUpUpdates()
{
    WorkbenchUpdates::Programmer vireo;
    vireo.firmware = WorkbenchUpdates::Programmer::Firmware::Vireo;
    vireo.settingsFile = &UpdateSettings::appFilePath;
    vireo.firmwareVersion = [this] { return programmerFirmware; };
    vireo.askFirmwareVersion = [this] { return askFirmwareVersion(); };
    vireo.firmwareDownloaded = [this](const QString &path) { downloadFirmware(path); };
    onlineUpdate = std::make_unique<WorkbenchUpdates>(this, std::move(vireo));
    RecordsView::addMenuEntry(onlineUpdate->menu(), this);
    // The worker's report of the version (getFirmwareVersion).
    connect(this, &Vireo::firmwareMesCheck, onlineUpdate.get(),
            &WorkbenchUpdates::checkFirmwareVersion);
}

// The worker busy outside an operation is the version read of the
// programmer's arrival: the firmware check follows that one. No
// programmer, or one busy with a chip: the check ends here.
bool Vireo::askFirmwareVersion()
{
    if (session->programmerOpen() && !operationBusy()) {
        session->askVersion();
        return true;
    }
    return session->programmerOpen() && !session->operationRunning();
}

// --- the downloaded programmer firmware -------------------------------------

// What can free the programmer for a waiting firmware: an operation's end
// (onOperationEnded, onCommandEnded), the burn page's return, and these.
void Vireo::setUpFirmwareDeferral()
{
    // Queued: each runs after the window has taken in the change.
    connect(
        session.get(), &Station::VireoSession::debugReaderStopped, this,
        [this] { writePendingFirmware(); }, Qt::QueuedConnection);
    connect(
        touchLib(), &TouchLib::touchInOrOutSig, this, [this] { writePendingFirmware(); },
        Qt::QueuedConnection);
    connect(
        watcher, &DeviceWatcher::deviceArrived, this,
        [this](const QString &interfaceName) {
            if (!isProgrammerDeviceName(interfaceName) || !session->programmerOpen())
                return;
            pendingFirmware.afterArrival = false;
            writePendingFirmware();
        },
        Qt::QueuedConnection);
}

// Nothing else may be talking to the programmer: no operation or worker
// command (the version query runs outside the session) nor the window's
// wait before one, no debug printing (the reader's last read included), no
// touch mode or touch download, and the worker's loop not paused for the
// debug page.
bool Vireo::programmerFreeForFirmware()
{
    return session->programmerOpen() && !pendingFirmware.afterArrival && !session->workerPaused() &&
           !operationBusy() && !debugPrinting() && !session->debugReaderRunning() &&
           !ui->touchPage->holdsProgrammer();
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
        Station::Job job = ui->page->job(Station::Operation::FirmwareUpdate);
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
    Station::Job job = ui->page->job(Station::Operation::FirmwareUpdate);
    job.imagePath = path;
    if (!session->start(job)) {
        forgetFirmwareFile(path);
        return true;
    }
    firmwareUpdating = true;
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
void Vireo::downloadedFirmwareEnded(const Station::VireoCommandEnd &end)
{
    if (firmwareWriting.isEmpty() || !end.firmwareTransfer)
        return;
    const QString written = std::exchange(firmwareWriting, {});
    firmwareWritingDigest.clear();
    if (!end.nothingTaken || !pendingFirmware.path.isEmpty()) {
        forgetFirmwareFile(written);
        return;
    }
    pendingFirmware.afterArrival = true;
    holdFirmware(written, tr("Vireo固件未写入，待调试器重新连接后自动更新"));
}
