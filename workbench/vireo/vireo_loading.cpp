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
    if (openFileDialog)
        return openFileDialog(folder, filter);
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

bool Vireo::loadImage(const QString &path, uint8_t *destination, size_t capacity)
{
    const ImageRead read = readImageFile(path, destination, capacity);
    if (!read.message.isEmpty())
        printMessage(read.message);
    if (!read.ok)
        return false;
    if (!read.warning.isEmpty())
        logLine(read.warning + QStringLiteral("\r\n"));
    imageLength = read.length;
    imageIsBlx = read.kind == ImageKind::Blx;
    if (imageIsBlx) {
        burnCount = read.blx.burnCount;
        snCode = read.blx.snCode;
        ui->burnTimes_checkBox->setChecked(false);
    }
    enableBurnControls(!imageIsBlx);
    return true;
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
    burnCount.fill(0);
    snCode.fill(0);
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

// A cancelled dialog changes nothing.
void Vireo::on_appFileLoad_pBt_clicked()
{
    if (refuseWhileBusy())
        return;
    const QString path = chooseFile(QString(), tr(AllImagesFilter));
    if (!path.isEmpty() && loadIapApp(path))
        ui->appFilePath_lineEdit->setText(path);
}

bool Vireo::loadIapApp(const QString &path)
{
    return session->loadIapApp(path,
                               boxModel(ModelBox::VireoIap, ui->mcuIapType_cBox->currentIndex()));
}

void Vireo::on_bootFileLoad_pBt_clicked()
{
    if (refuseWhileBusy())
        return;
    const QString path = chooseFile(QString(), tr(AllImagesFilter));
    if (!path.isEmpty() && loadBootFile(path))
        ui->bootFilePath_lineEdit->setText(path);
}

bool Vireo::loadBootFile(const QString &path)
{
    bootImage.fill('\0');
    bootLength = 0;
    if (!loadImage(path, reinterpret_cast<uint8_t *>(bootImage.data()), size_t(bootImage.size())))
        return false;
    const Model &model = boxModel(ModelBox::VireoIap, ui->mcuMergeType_cBox->currentIndex());
    if (imageLength > model.bootLimit) {
        printMessage(vireoBootLimitMessage(model));
        return false;
    }
    bootLength = imageLength;
    return true;
}

void Vireo::on_appFile_pBt_clicked()
{
    if (refuseWhileBusy())
        return;
    const QString path = chooseFile(QString(), tr(AllImagesFilter));
    if (!path.isEmpty() && loadMergeApp(path))
        ui->appPath_lineEdit->setText(path);
}

bool Vireo::loadMergeApp(const QString &path)
{
    mergeAppLength = 0;
    if (!loadImage(path, reinterpret_cast<uint8_t *>(appImage.data()), size_t(appImage.size())))
        return false;
    mergeModelIndex = ui->mcuMergeType_cBox->currentIndex();
    const Model &model = boxModel(ModelBox::VireoIap, mergeModelIndex);
    if (imageLength > model.appLimit) {
        if (model.mergeLimitInBox)
            warnTooLarge();
        else
            printMessage(appLimitMessage());
        return false;
    }
    mergeAppLength = imageLength;
    return true;
}
