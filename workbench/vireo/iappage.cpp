#include "iappage.h"
#include "ui_vireo.h"

#include "images/blx.h"
#include "images/imagefile.h"
#include "images/merge.h"
#include "production/models.h"
#include "station/vireosession.h"

#include <QDateTime>
#include <QFileInfo>

using namespace Production;

namespace {

const char *const AllImagesFilter = "hex(*.hex);;bin(*.bin);;所有文件(*.*)";

} // namespace

IapPage::IapPage(QWidget *parent) : QWidget(parent) {}

void IapPage::setUp(const VireoPageContext &context)
{
    c = context;
    ui = c.form;
    connect(ui->appFileLoad_pBt, &QPushButton::clicked, this, &IapPage::onAppFileLoad);
    connect(ui->bootFileLoad_pBt, &QPushButton::clicked, this, &IapPage::onBootFileLoad);
    connect(ui->appFile_pBt, &QPushButton::clicked, this, &IapPage::onMergeAppLoad);
    connect(ui->merge_pBt, &QPushButton::clicked, this, &IapPage::onMerge);
    connect(ui->pushButton_10, &QPushButton::clicked, this, &IapPage::onBlxSourceLoad);
    connect(ui->browsePath_pBt, &QPushButton::clicked, this, &IapPage::onBrowsePath);
    connect(ui->createFile_pBt, &QPushButton::clicked, this, &IapPage::onCreateFile);
    connect(ui->appUpdata_pBt, &QPushButton::clicked, this, [this] { startIap(false); });
    connect(ui->appUpdataOffLine_pBt, &QPushButton::clicked, this, [this] { startIap(true); });
}

// --- IAP --------------------------------------------------------------------

// A cancelled dialog changes nothing.
void IapPage::onAppFileLoad()
{
    if (c.refuseWhileBusy())
        return;
    const QString path = c.chooseFile(QString(), tr(AllImagesFilter));
    if (!path.isEmpty() && loadIapApp(path))
        ui->appFilePath_lineEdit->setText(path);
}

bool IapPage::loadIapApp(const QString &path)
{
    return c.session->loadIapApp(path,
                                 boxModel(ModelBox::VireoIap, ui->mcuIapType_cBox->currentIndex()));
}

// The page's application and its model box's model.
void IapPage::startIap(bool offline)
{
    Station::Job job = c.burnJob(Station::Operation::Iap);
    job.imagePath = ui->appFilePath_lineEdit->text();
    job.model = &boxModel(ModelBox::VireoIap, ui->mcuIapType_cBox->currentIndex());
    job.offline = offline;
    c.session->start(job);
}

// --- merge ------------------------------------------------------------------

bool IapPage::loadImage(const QString &path, uint8_t *destination, size_t capacity)
{
    const ImageRead read = readImageFile(path, destination, capacity);
    if (!read.message.isEmpty())
        c.notice(read.message);
    if (!read.ok)
        return false;
    if (!read.warning.isEmpty())
        c.logLine(read.warning + QStringLiteral("\r\n"));
    imageLength = read.length;
    const bool imageIsBlx = read.kind == ImageKind::Blx;
    if (imageIsBlx) {
        burnCount = read.blx.burnCount;
        snCode = read.blx.snCode;
        ui->burnTimes_checkBox->setChecked(false);
    }
    c.enableBurnControls(!imageIsBlx);
    return true;
}

void IapPage::onBootFileLoad()
{
    if (c.refuseWhileBusy())
        return;
    const QString path = c.chooseFile(QString(), tr(AllImagesFilter));
    if (!path.isEmpty() && loadBootFile(path))
        ui->bootFilePath_lineEdit->setText(path);
}

bool IapPage::loadBootFile(const QString &path)
{
    bootImage.fill('\0');
    bootBytes = 0;
    if (!loadImage(path, reinterpret_cast<uint8_t *>(bootImage.data()), size_t(bootImage.size())))
        return false;
    const Model &model = boxModel(ModelBox::VireoIap, ui->mcuMergeType_cBox->currentIndex());
    if (imageLength > model.bootLimit) {
        c.notice(vireoBootLimitMessage(model));
        return false;
    }
    bootBytes = imageLength;
    return true;
}

void IapPage::onMergeAppLoad()
{
    if (c.refuseWhileBusy())
        return;
    const QString path = c.chooseFile(QString(), tr(AllImagesFilter));
    if (!path.isEmpty() && loadMergeApp(path))
        ui->appPath_lineEdit->setText(path);
}

bool IapPage::loadMergeApp(const QString &path)
{
    appBytes = 0;
    if (!loadImage(path, reinterpret_cast<uint8_t *>(appImage.data()), size_t(appImage.size())))
        return false;
    mergeModelIndex = ui->mcuMergeType_cBox->currentIndex();
    const Model &model = boxModel(ModelBox::VireoIap, mergeModelIndex);
    if (imageLength > model.appLimit) {
        if (model.mergeLimitInBox)
            c.warnTooLarge();
        else
            c.notice(appLimitMessage());
        return false;
    }
    appBytes = imageLength;
    return true;
}

void IapPage::onMerge()
{
    if (bootBytes == 0 || appBytes == 0) {
        c.notice(tr("请载入文件!"));
        return;
    }
    if (c.refuseWhileBusy())
        return;
    mergeImages();
}

void IapPage::mergeImages()
{
    QByteArray mergedImage(Capacity::Image, '\0');
    auto *merged = reinterpret_cast<uint8_t *>(mergedImage.data());
    const Model &model = boxModel(ModelBox::VireoIap, ui->mcuMergeType_cBox->currentIndex());
    const QString appPath = ui->appPath_lineEdit->text();
    if (appPath.isEmpty())
        return;
    const quint32 length =
        buildMergedImage(reinterpret_cast<const uint8_t *>(bootImage.constData()), bootBytes,
                         reinterpret_cast<const uint8_t *>(appImage.constData()), appBytes,
                         model.bootLimit, merged, size_t(mergedImage.size()));
    const QString path = writeMergedFile(appPath, QDateTime::currentDateTime(), merged, length);
    if (!path.isEmpty())
        ui->loadFile_lineEdit->setText(path);
    else
        c.notice(tr("hex文件转bin文件失败!"));

    const Model &mergedModel = boxModel(ModelBox::VireoIap, mergeModelIndex);
    ui->mcuType_cBox->setCurrentIndex(
        boxIndexOf(ModelBox::VireoBurn, QLatin1String(mergedModel.name)));
    ui->mcuIapType_cBox->setCurrentIndex(mergeModelIndex);
    c.session->setFirmwareLoaded(true);
    ui->autoBurn_checkBox->setEnabled(true);
    ui->burnTimes_gBox->setEnabled(true);
    emit mergedFirmware();
}

// --- BLX --------------------------------------------------------------------

// The BLX source: a binary read as it is, within its model's limit. It
// keeps its own length, whatever other loaders read later.
void IapPage::onBlxSourceLoad()
{
    const QString path = c.chooseFile(QString(), tr("bin(*.bin);;所有文件(*.*)"));
    if (path.isEmpty() || !QFileInfo(path).suffix().contains(QLatin1String("bin")))
        return;
    blxSourceImage.fill('\0', BlxSourceCapacity);
    const ImageRead read =
        readBinFile(path, reinterpret_cast<uint8_t *>(blxSourceImage.data()), BlxSourceCapacity);
    blxSourceLength = 0;
    ui->lineEdit_6->clear();
    if (!read.ok) {
        if (!read.message.isEmpty())
            c.notice(read.message);
        return;
    }
    if (read.length >
        boxModel(ModelBox::VireoBlx, ui->mcuBlxType_cBox->currentIndex()).firmwareLimit) {
        c.notice(appLimitMessage());
        return;
    }
    blxSourceLength = read.length;
    ui->lineEdit_6->setText(path);
}

void IapPage::onBrowsePath()
{
    const QString folder = c.chooseFolder();
    if (!folder.isEmpty())
        ui->savePath_lineEdit->setText(folder);
}

bool IapPage::refused(const ParameterChecks::Result &result, QCheckBox *optionBox)
{
    if (result.ok)
        return false;
    if (result.uncheckBox && optionBox)
        optionBox->setChecked(false);
    c.notice(result.message);
    return true;
}

// The page's count unchecks the burn page's box too.
bool IapPage::checkBlxBurnCount()
{
    return !refused(ParameterChecks::checkBurnCount(ui->inputBurnTimes_lineEdit->text(), burnCount),
                    ui->burnTimes_checkBox);
}

bool IapPage::checkSnCode()
{
    return !refused(ParameterChecks::checkSnCode(ui->inputSnCode_lineEdit->text(), snCode),
                    nullptr);
}

void IapPage::onCreateFile()
{
    if (blxSourceLength == 0) {
        c.notice(tr("请载入bin文件!"));
        return;
    }
    if (!checkSnCode() || !checkBlxBurnCount())
        return;
    if (ui->lineEdit_6->text().isEmpty()) {
        c.notice(tr("请选择需要加密的bin文件！"));
        return;
    }
    if (ui->savePath_lineEdit->text().isEmpty()) {
        c.notice(tr("请选保存文件的路径！"));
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
    c.notice(message);
}
