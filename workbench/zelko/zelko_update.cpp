// The Zelko window's side of the online update: what the shared update
// wiring needs of the Zelko (its switch under the working directory, its
// firmware version, asked over the port) and the downloaded firmware's
// folder shown.
#include "zelko.h"

#include "records/recordsview.h"
#include "update/updatesettings.h"
#include "widgets/workbenchupdates.h"

void Zelko::setUpUpdates()
{
    WorkbenchUpdates::Programmer zelko;
    zelko.firmware = WorkbenchUpdates::Programmer::Firmware::Zelko;
    zelko.settingsFile = &UpdateSettings::workingDirFilePath;
    zelko.firmwareVersion = [this] { return firmwareVersionNumber; };
    // Its answer starts the firmware check (the protocol's versionRead).
    zelko.askFirmwareVersion = [this] {
        return session->isOpen() && !session->operationRunning() &&
               session->startVersionCheck(job(Station::Operation::Version));
    };
    zelko.firmwareDownloaded = [this](const QString &path) { getSaveFilePath(path); };
    onlineUpdate = std::make_unique<WorkbenchUpdates>(this, std::move(zelko));
    RecordsView::addMenuEntry(onlineUpdate->menu(), this);
    // A version read the button asked for and still running counts as the
    // check's once the operator checks by hand.
    connect(onlineUpdate.get(), &WorkbenchUpdates::manualCheckStarted, this,
            [this] { session->countVersionReadAsCheck(); });
}

void Zelko::on_checkUpdata_pBt_clicked()
{
    onlineUpdate->popUpMenu();
}
