// Page 1 of the Vireo window: boot/app merge and BLX files for remote
// production. The IAP buttons and the SN read are launchers of their own.
#include "ui_vireo.h"
#include "vireo.h"

#include "images/blx.h"
#include "images/imagefile.h"
#include "images/merge.h"
#include "production/models.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <cstring>

using namespace Production;

QString Vireo::chooseFolder()
{
    if (openFolderDialog)
        return openFolderDialog();
    return QFileDialog::getExistingDirectory(this, tr("选择文件夹"), QString(),
                                             QFileDialog::ShowDirsOnly);
}

void Vireo::on_merge_pBt_clicked()
{
    if (bootLength == 0 || mergeAppLength == 0) {
        printMessage(tr("请载入文件!"));
        return;
    }
    if (refuseWhileBusy())
        return;
    mergeImages();
}

void Vireo::mergeImages()
{
    QByteArray mergedImage(Capacity::Image, '\0');
    auto *merged = reinterpret_cast<uint8_t *>(mergedImage.data());
    const Model &model = boxModel(ModelBox::VireoIap, ui->mcuMergeType_cBox->currentIndex());
    const QString appPath = ui->appPath_lineEdit->text();
    if (appPath.isEmpty())
        return;
    const quint32 length =
        buildMergedImage(reinterpret_cast<const uint8_t *>(bootImage.constData()), bootLength,
                         reinterpret_cast<const uint8_t *>(appImage.constData()), mergeAppLength,
                         model.bootLimit, merged, size_t(mergedImage.size()));
    const QString path = writeMergedFile(appPath, QDateTime::currentDateTime(), merged, length);
    if (!path.isEmpty())
        ui->loadFile_lineEdit->setText(path);
    else
        printMessage(tr("hex文件转bin文件失败!"));

    const Model &mergedModel = boxModel(ModelBox::VireoIap, mergeModelIndex);
    ui->mcuType_cBox->setCurrentIndex(
        boxIndexOf(ModelBox::VireoBurn, QLatin1String(mergedModel.name)));
    ui->mcuIapType_cBox->setCurrentIndex(mergeModelIndex);
    session->setFirmwareLoaded(true);
    ui->autoBurn_checkBox->setEnabled(true);
    ui->burnTimes_gBox->setEnabled(true);
    showPage(Page::Burn);
}

// The BLX source: a binary read as it is, within its model's limit. It
// keeps its own length, whatever other loaders read later.
void Vireo::on_pushButton_10_clicked()
{
    const QString path = chooseFile(QString(), tr("bin(*.bin);;所有文件(*.*)"));
    if (path.isEmpty() || !QFileInfo(path).suffix().contains(QLatin1String("bin")))
        return;
    blxSourceImage.fill('\0', BlxSourceCapacity);
    const ImageRead read =
        readBinFile(path, reinterpret_cast<uint8_t *>(blxSourceImage.data()), BlxSourceCapacity);
    blxSourceLength = 0;
    ui->lineEdit_6->clear();
    if (!read.ok) {
        if (!read.message.isEmpty())
            printMessage(read.message);
        return;
    }
    if (read.length >
        boxModel(ModelBox::VireoBlx, ui->mcuBlxType_cBox->currentIndex()).firmwareLimit) {
        printMessage(appLimitMessage());
        return;
    }
    blxSourceLength = read.length;
    ui->lineEdit_6->setText(path);
}

void Vireo::on_browsePath_pBt_clicked()
{
    const QString folder = chooseFolder();
    if (!folder.isEmpty())
        ui->savePath_lineEdit->setText(folder);
}

void Vireo::on_createFile_pBt_clicked()
{
    if (blxSourceLength == 0) {
        printMessage(tr("请载入bin文件!"));
        return;
    }
    if (!checkSnCode() || !checkBlxBurnCount())
        return;
    if (ui->lineEdit_6->text().isEmpty()) {
        printMessage(tr("请选择需要加密的bin文件！"));
        return;
    }
    if (ui->savePath_lineEdit->text().isEmpty()) {
        printMessage(tr("请选保存文件的路径！"));
        return;
    }
    BlxHeader header;
    header.burnCount = burnCount;
    header.snCode = snCode;
    const quint32 count = ui->inputBurnTimes_lineEdit->text().remove(QLatin1Char(' ')).toUInt();
    QString message;
    writeBlxFile(ui->savePath_lineEdit->text(), count, QDateTime::currentDateTime(), header,
                 reinterpret_cast<const uint8_t *>(blxSourceImage.constData()), blxSourceLength,
                 &message);
    printMessage(message);
}
