// The Vireo window's file loading: firmware for the burn page, the IAP
// application, and the boot and application halves of a merge.
#include "ui_vireo.h"
#include "vireo.h"

#include "images/imagefile.h"
#include "production/models.h"
#include "station/stationtexts.h"
#include "update/updatesettings.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <cstring>

using namespace Production;

namespace {

const char *const AllImagesFilter = "hex(*.hex);;bin(*.bin);;所有文件(*.*)";

} // namespace

QString Vireo::chooseFile(const QString &folder, const QString &filter)
{
    if (dialogHooks.openFile)
        return dialogHooks.openFile(folder, filter);
    return QFileDialog::getOpenFileName(this, tr("Open File"), folder, filter);
}

// The size-limit box of the loaders: unlike printMessage it keeps its OK button.
void Vireo::warnTooLarge()
{
    QMessageBox::warning(this, tr("提示"), appLimitMessage(), QMessageBox::Ok);
}

void Vireo::enableBurnControls(bool plainImage)
{
    ui->autoBurn_checkBox->setEnabled(true);
    ui->burnTimes_gBox->setEnabled(plainImage);
    ui->onlineDownload_pBt->setEnabled(plainImage);
}

void Vireo::on_loadFirmwareFile_pBt_clicked()
{
    if (refuseWhileBusy())
        return;
    const QString folder =
        UpdateSettings::dialogFolder(UpdateSettings::appFilePath(), QStringLiteral("/path/fPath"));
    const QString path =
        chooseFile(folder, tr("hex(*.hex);;bin(*.bin);;blx(*.blx);;所有文件(*.*)"));
    if (path.isEmpty()) {
        printMessage(StationText::firmwareNotLoaded());
        return;
    }
    if (Station::VireoSession::nameHasChinese(path)) {
        printMessage(tr("固件名中有中文字符，请修改成英文字符！"));
        return;
    }
    session->forgetFirmware();
    loadFirmware(path);
    storeFirmwareFolder();
}

bool Vireo::loadFirmware(const QString &path)
{
    imageWarning.clear();
    const bool loaded = session->loadFirmware(path, burnModel());
    // Said once, when the operator loads it, not at every download.
    if (!imageWarning.isEmpty())
        logLine(imageWarning + QStringLiteral("\r\n"));
    return loaded;
}
