#include "iappage.h"
#include "ui_vireo.h"

#include "images/imagefile.h"
#include "production/models.h"
#include "station/traceseries.h"
#include "station/vireosession.h"

#include <QEvent>

using namespace Production;

namespace {

const char *const AllImagesFilter =
    QT_TRANSLATE_NOOP("IapPage", "hex(*.hex);;bin(*.bin);;所有文件(*.*)");

} // namespace

IapPage::IapPage(QWidget *parent) : QWidget(parent) {}

// The window has put its form's texts back; the tip set here follows.
void IapPage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange && ui)
        ui->inputSnCode_lineEdit->setToolTip(TraceSeries::snFieldTip());
    QWidget::changeEvent(event);
}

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
    ui->inputSnCode_lineEdit->setToolTip(TraceSeries::snFieldTip());
    connect(ui->createFile_pBt, &QPushButton::clicked, this, &IapPage::onCreateFile);
    connect(ui->appUpdata_pBt, &QPushButton::clicked, this, [this] { startIap(false); });
    connect(ui->appUpdataOffLine_pBt, &QPushButton::clicked, this, [this] { startIap(true); });
    connect(ui->getSnCode_pBt, &QPushButton::clicked, this,
            [this] { c.session->start(c.burnJob(Station::Operation::SerialNumber)); });
    connect(c.session, &Station::VireoSession::serialNumberRead, ui->getSnCode_lineEdit,
            &QLineEdit::setText);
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

// What the window shows of a half's read, whether or not the half is taken.
// False when the read itself failed.
bool IapPage::showRead(const Station::MergeHalf &half)
{
    if (!half.read.message.isEmpty())
        c.notice(half.read.message);
    if (!half.read.ok)
        return false;
    if (!half.read.warning.isEmpty())
        c.logLine(half.read.warning + QStringLiteral("\r\n"));
    const bool imageIsBlx = half.read.kind == ImageKind::Blx;
    if (imageIsBlx)
        ui->burnTimes_checkBox->setChecked(false);
    c.enableBurnControls(!imageIsBlx);
    return true;
}

void IapPage::refuseHalf(const Station::MergeHalf &half)
{
    if (half.refusalInBox)
        c.warnTooLarge();
    else
        c.notice(half.refusal);
}

const Model &IapPage::mergeBoxModel() const
{
    return boxModel(ModelBox::VireoIap, ui->mcuMergeType_cBox->currentIndex());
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
    const Station::MergeHalf half = Station::loadMergeBoot(path, mergeBoxModel());
    bootImage = half.image;
    if (!showRead(half))
        return false;
    if (!half.ok)
        refuseHalf(half);
    return half.ok;
}

void IapPage::onMergeAppLoad()
{
    if (c.refuseWhileBusy())
        return;
    const QString path = c.chooseFile(QString(), tr(AllImagesFilter));
    if (!path.isEmpty() && loadMergeApp(path))
        ui->appPath_lineEdit->setText(path);
}

// The model box at a readable application's load is the one the pages
// select after the merge, even when the application is over its limit.
bool IapPage::loadMergeApp(const QString &path)
{
    const Station::MergeHalf half = Station::loadMergeApp(path, mergeBoxModel());
    appImage = half.image;
    if (!showRead(half))
        return false;
    mergeModelIndex = ui->mcuMergeType_cBox->currentIndex();
    if (!half.ok)
        refuseHalf(half);
    return half.ok;
}

Station::MergeJob IapPage::mergeJob() const
{
    Station::MergeJob job;
    job.boot = bootImage;
    job.app = appImage;
    job.model = &mergeBoxModel();
    job.appModel = &boxModel(ModelBox::VireoIap, mergeModelIndex);
    job.appPath = ui->appPath_lineEdit->text();
    return job;
}

// Missing halves are told before a busy programmer.
void IapPage::onMerge()
{
    const Station::MergeJob job = mergeJob();
    const QString refusal = Station::mergeRefusal(job);
    if (!refusal.isEmpty()) {
        c.notice(refusal);
        return;
    }
    if (c.refuseWhileBusy())
        return;
    showMerge(Station::mergeImages(job));
}

// A file that could not be written is told; the pages follow the merge all
// the same.
void IapPage::showMerge(const Station::MergeResult &result)
{
    if (result.outcome == Station::MergeResult::Stopped ||
        result.outcome == Station::MergeResult::Refused)
        return;
    if (result.ok())
        ui->loadFile_lineEdit->setText(result.path);
    else
        c.notice(result.message);

    ui->mcuType_cBox->setCurrentIndex(
        boxIndexOf(ModelBox::VireoBurn, QLatin1String(result.select->name)));
    ui->mcuIapType_cBox->setCurrentIndex(mergeModelIndex);
    c.session->setFirmwareLoaded(true);
    ui->autoBurn_checkBox->setEnabled(true);
    ui->burnTimes_gBox->setEnabled(true);
    emit mergedFirmware();
}

// --- BLX --------------------------------------------------------------------

// The BLX source keeps its own bytes, whatever other loaders read later.
// A file whose name holds no "bin" is ignored without a word.
void IapPage::onBlxSourceLoad()
{
    const QString path = c.chooseFile(QString(), tr("bin(*.bin);;所有文件(*.*)"));
    if (path.isEmpty())
        return;
    const Station::BlxSource source = Station::loadBlxSource(
        path, &boxModel(ModelBox::VireoBlx, ui->mcuBlxType_cBox->currentIndex()));
    if (source.notBin)
        return;
    blxSourceImage = source.image;
    ui->lineEdit_6->clear();
    if (!source.ok) {
        if (!source.refusal.isEmpty())
            c.notice(source.refusal);
        return;
    }
    ui->lineEdit_6->setText(path);
}

void IapPage::onBrowsePath()
{
    const QString folder = c.chooseFolder();
    if (!folder.isEmpty())
        ui->savePath_lineEdit->setText(folder);
}

// A refused count unchecks the burn page's box too.
void IapPage::onCreateFile()
{
    Station::BlxJob job;
    job.image = blxSourceImage;
    job.sourcePath = ui->lineEdit_6->text();
    job.snCode = ui->inputSnCode_lineEdit->text();
    // A series name never reads as an SN typed: the SN is leased from it.
    if (TraceSeries::isSeriesName(job.snCode.trimmed()))
        job.series = job.snCode.trimmed();
    job.burnCount = ui->inputBurnTimes_lineEdit->text();
    job.folder = ui->savePath_lineEdit->text();
    const Station::BlxResult result = Station::createBlx(job);
    if (result.uncheckBurnLimit)
        ui->burnTimes_checkBox->setChecked(false);
    c.notice(result.message);
}
