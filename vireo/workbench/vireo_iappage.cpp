// Page 1 of the Vireo window: boot/app merge and BLX files for remote
// production. The IAP buttons and the SN read are launchers of their own.
#include "ui_vireo.h"
#include "vireo.h"

#include "images/blx.h"
#include "images/merge.h"
#include "vireo/link/rwthread.h"
#include "vireo/rules/models.h"
#include "vireo/rules/modelsizes.h"

#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <cstring>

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
    // The merge writes into the worker's image buffer, so it must not run beside a command that
    // may be using it.
    if (refuseWhileBusy())
        return;
    mergeImages();
}

void Vireo::mergeImages()
{
    RWthread &w = *rwWorker;
    std::memset(w.imageBuffer, 0, sizeof w.imageBuffer);
    const int index = ui->mcuMergeType_cBox->currentIndex();
    const QString appPath = ui->appPath_lineEdit->text();
    if (appPath.isEmpty())
        return;
    const quint32 length = buildMergedImage(w.bootBuffer, bootLength, w.appBuffer, mergeAppLength,
                                            index, w.imageBuffer, sizeof w.imageBuffer);
    const QString path = mergedFileName(appPath, QDateTime::currentDateTime());
    QSaveFile file(path);
    // The && chain commits only after a successful open and a full-length write. Otherwise
    // QSaveFile drops its temporary file and a file already at the path stays as it was.
    const bool written =
        file.open(QIODevice::WriteOnly) &&
        file.write(reinterpret_cast<const char *>(w.imageBuffer), length) == qint64(length) &&
        file.commit();
    if (written)
        ui->loadFile_lineEdit->setText(path);
    else
        printMessage(tr("hex文件转bin文件失败!"));

    // The burn list and the IAP list are indexed differently: the merge index is mapped for the
    // first box and used as it is for the second.
    ui->mcuType_cBox->setCurrentIndex(Models::burnIndexOfIap(mergeModelIndex));
    ui->mcuIapType_cBox->setCurrentIndex(mergeModelIndex);
    firmwareLoaded = true;
    ui->autoBurn_checkBox->setEnabled(true);
    ui->burnTimes_gBox->setEnabled(true);
    ui->stackedWidget->setCurrentIndex(0);
}

// The BLX source: a binary read as it is, within its model's limit.
void Vireo::on_pushButton_10_clicked()
{
    const QString path = chooseFile(QString(), tr("bin(*.bin);;所有文件(*.*)"));
    // A cancelled dialog or a suffix without "bin" ends here silently, before the source loaded
    // earlier or its length is touched.
    if (path.isEmpty() || !QFileInfo(path).suffix().contains(QLatin1String("bin")))
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        imageLength = 0;
        printMessage(tr("无法读取,请检查BIN文件路径!"));
        return;
    }
    // Filling to BlxSourceCapacity also sets the array's size, so the copy below, at most that
    // many bytes, fits, and the rest after a shorter file is zero.
    blxSourceImage.fill('\0', BlxSourceCapacity);
    const QByteArray bytes = file.read(BlxSourceCapacity);
    std::memcpy(blxSourceImage.data(), bytes.constData(), size_t(bytes.size()));
    // The length is the file's size, not the bytes read, so an oversized file can be noticed.
    // Clamping keeps it from wrapping: 4 GiB + 16 bytes would otherwise become 16 and pass the
    // limit.
    imageLength = quint32(qMin<qint64>(file.size(), 0xFFFFFFFF));
    const quint32 limit = blxSourceLimit(ui->mcuBlxType_cBox->currentIndex());
    // A limit of 0 means that no limit is applied. A refused file leaves imageLength at 0, which
    // on_createFile_pBt_clicked() takes as nothing loaded.
    if (limit != 0 && imageLength > limit) {
        imageLength = 0;
        printMessage(appLimitMessage());
        return;
    }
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
    if (imageLength == 0) {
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
    // Spaces are taken out first because toUInt() yields 0 for a number with a space inside: "1
    // 000" has to become "1000".
    const quint32 count = ui->inputBurnTimes_lineEdit->text().remove(QLatin1Char(' ')).toUInt();
    const QString path =
        blxFileName(ui->savePath_lineEdit->text(), count, QDateTime::currentDateTime());
    // imageLength can exceed the buffer when the model has no limit, so the length is cut to the
    // bytes blxSourceImage really holds.
    const quint32 length = qMin<quint32>(imageLength, BlxSourceCapacity);
    QString message;
    writeBlxFile(path, header, reinterpret_cast<const uint8_t *>(blxSourceImage.constData()),
                 length, &message);
    printMessage(message);
}
