#include "burnpage.h"
#include "ui_vireo.h"

#include "images/imagefile.h"
#include "platform/foldercopy.h"
#include "production/models.h"
#include "station/stationtexts.h"
#include "station/traceseries.h"
#include "update/updatesettings.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>

using namespace Production;

namespace {

// Read for the dialog's start folder and written after a load, so the next dialog can open where
// the last file came from.
const char *const FolderKey = "/path/fPath";

// A name the catalogue does not know keeps the EEPROM controls.
bool hasEeprom(const QString &modelName)
{
    const Model *model = modelNamed(modelName);
    return !model || model->hasEeprom();
}

} // namespace

BurnPage::BurnPage(QWidget *parent) : QWidget(parent) {}

// The window has put its form's texts back; the tip set here follows.
void BurnPage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange && ui)
        ui->rollinginitial_lineEdit->setToolTip(TraceSeries::rollingFieldTip());
    QWidget::changeEvent(event);
}

// The form's children exist only once the window's form is set up, so the
// slots connect here rather than in the constructor.
void BurnPage::setUp(const VireoPageContext &context, const QCheckBox *verify)
{
    c = context;
    ui = c.form;
    verifyBox = verify;
    ui->rollinginitial_lineEdit->setToolTip(TraceSeries::rollingFieldTip());
    // A service tool: the operator's settings show it.
    ui->readFlashBtn->setVisible(UpdateSettings::readInt(UpdateSettings::appFilePath(),
                                                         QStringLiteral("/updata/readFlash")) == 1);
    // Matches slots to child widgets by name, on_ followed by object and signal, so renaming
    // either side cuts the link with just a runtime warning. It runs last because the slots use c
    // and ui.
    QMetaObject::connectSlotsByName(this);
}

// --- the page's fields ------------------------------------------------------

const Model &BurnPage::model() const
{
    // The list position, not the text, picks the model, so the box's order has to match the one
    // boxModel() uses.
    return boxModel(ModelBox::VireoBurn, ui->mcuType_cBox->currentIndex());
}

// The burn page as the programming session reads it.
Station::Job BurnPage::job(Station::Operation operation) const
{
    Station::Job job;
    job.operation = operation;
    job.model = &model();
    job.rate = ui->transmissionRtae_cBox->currentText();
    job.imagePath = ui->loadFile_lineEdit->text();
    job.burnLimit = ui->burnTimes_checkBox->isChecked();
    job.burnCount = ui->burnTimes_lineEdit->text();
    job.rollingCode = ui->rollingCode_checkBox->isChecked();
    job.rollingInit = ui->rollinginitial_lineEdit->text();
    job.rollingStep = ui->stepValue_lineEdit->text();
    // The series is taken from the initial value's text, so rollingInit has to be filled first.
    TraceSeries::seriesInRollingFields(job.rollingInit, &job.series);
    job.autoBurn = ui->autoBurn_checkBox->isChecked();
    job.powerTarget = ui->restoration_checkBox->isChecked();
    job.eeprom = ui->eeprom_checkBox->isChecked();
    job.eepromPath = ui->loadEepromFile_lineEdit->text();
    // clear_cBox stands for erasing the EEPROM, clear_checkBox for erasing the flash; the names
    // are easy to mix up.
    job.eraseEeprom = ui->clear_cBox->isChecked();
    job.eraseFlash = ui->clear_checkBox->isChecked();
    job.verify = verifyBox && verifyBox->isChecked();
    return job;
}

bool BurnPage::packProductionInfo()
{
    return c.session->packProductionInfo(job());
}

// --- what the session shows here --------------------------------------------

void BurnPage::showImageRead(const ImageRead &read)
{
    // Kept for loadFirmware(), which logs it once the session has finished reading.
    imageWarning = read.warning;
    showOtherImageRead(read);
    ui->fileSizelineEdit->setText(QString::number(c.session->state().imageLength));
}

void BurnPage::showOtherImageRead(const ImageRead &read)
{
    // A Blx image switches the burn limit off, and enableBurnControls() then greys its group and
    // the online download.
    if (read.kind == ImageKind::Blx)
        ui->burnTimes_checkBox->setChecked(false);
    enableBurnControls(!c.session->state().imageIsBlx);
}

void BurnPage::showFirmware(const QString &path, const QString &crc)
{
    ui->checkSum_lineEdit->setText(crc);
    ui->loadFile_lineEdit->setText(path);
}

void BurnPage::uncheck(Station::OptionBox box)
{
    (box == Station::OptionBox::BurnCount ? ui->burnTimes_checkBox : ui->rollingCode_checkBox)
        ->setChecked(false);
}

void BurnPage::enableBurnControls(bool plainImage)
{
    ui->autoBurn_checkBox->setEnabled(true);
    ui->burnTimes_gBox->setEnabled(plainImage);
    ui->onlineDownload_pBt->setEnabled(plainImage);
}

// --- loaders ----------------------------------------------------------------

void BurnPage::on_loadFirmwareFile_pBt_clicked()
{
    if (c.refuseWhileBusy())
        return;
    const QString folder =
        UpdateSettings::dialogFolder(UpdateSettings::appFilePath(), QLatin1String(FolderKey));
    const QString path =
        c.chooseFile(folder, tr("hex(*.hex);;bin(*.bin);;blx(*.blx);;所有文件(*.*)"));
    if (path.isEmpty()) {
        c.notice(StationText::firmwareNotLoaded());
        return;
    }
    loadChosenFirmware(path);
}

bool BurnPage::loadChosenFirmware(const QString &path)
{
    if (Station::VireoSession::nameHasChinese(path)) {
        c.notice(tr("固件名中有中文字符，请修改成英文字符！"));
        return false;
    }
    c.session->forgetFirmware();
    const bool loaded = loadFirmware(path);
    storeFirmwareFolder();
    if (loaded)
        emit firmwareChosen(path);
    return loaded;
}

void BurnPage::forgetRefusedFirmware()
{
    c.session->forgetFirmware();
    ui->fileSizelineEdit->clear();
    enableBurnControls(true);
}

bool BurnPage::loadFirmware(const QString &path)
{
    // Emptied first, so a warning from an earlier file cannot be logged again for this one;
    // showImageRead() refills it while the session loads.
    imageWarning.clear();
    const bool loaded = c.session->loadFirmware(path, model());
    // Said once, when the operator loads it, not at every download.
    if (!imageWarning.isEmpty())
        c.logLine(imageWarning + QStringLiteral("\r\n"));
    return loaded;
}

void BurnPage::storeFirmwareFolder() const
{
    UpdateSettings::storeFolder(UpdateSettings::appFilePath(), QLatin1String(FolderKey),
                                ui->loadFile_lineEdit->text());
}

// A bad file leaves nothing marked as loaded, so no download or update
// writes data the operator did not see load.
bool BurnPage::readEepromFile(const QString &path)
{
    return c.session->readEepromFile(path, model());
}

void BurnPage::on_loadEepromFile_pBt_clicked()
{
    if (ui->eeprom_checkBox->isChecked() && !model().hasEeprom()) {
        c.notice(StationText::noEepromUpdate(ui->mcuType_cBox->currentText()));
        return;
    }
    if (c.refuseWhileBusy())
        return;
    const QString path = c.chooseFile(QString(), tr("txt(*.txt);;"));
    // Cancelling is treated like a bad file: both drop EEPROM data loaded before. The loaded flag
    // is set only after the file was read.
    if (!path.isEmpty() && readEepromFile(path)) {
        ui->loadEepromFile_lineEdit->setText(path);
        c.session->setEepromLoaded(true);
        return;
    }
    forgetEeprom();
    c.notice(StationText::eepromNotLoaded());
}

// --- model and EEPROM boxes -------------------------------------------------

void BurnPage::forgetEeprom()
{
    // setChecked() does not emit clicked, so on_eeprom_checkBox_clicked() does not run and the
    // session's flags are cleared here by hand.
    c.session->setEepromLoaded(false);
    c.session->setEepromAfterDownload(false);
    ui->eeprom_checkBox->setChecked(false);
    ui->loadEepromFile_lineEdit->clear();
    // The EEPROM box disables clear_cBox while ticked; now that it is unticked, the model alone
    // decides.
    ui->clear_cBox->setEnabled(model().hasEeprom());
}

void BurnPage::disableEepromControls()
{
    // Both after-download flags go, so a caller that wants erasing has to set its flag after this
    // call.
    c.session->setEraseEepromAfterDownload(false);
    c.session->setEepromAfterDownload(false);
    ui->eeprom_gBox->setEnabled(false);
    ui->eeprom_checkBox->setChecked(false);
    ui->loadEepromFile_lineEdit->clear();
}

void BurnPage::on_mcuType_cBox_currentTextChanged(const QString &text)
{
    // Without an EEPROM the erase tick is removed as well; its session flag is cleared in
    // disableEepromControls().
    if (!hasEeprom(text)) {
        ui->clear_cBox->setChecked(false);
        disableEepromControls();
        ui->clear_cBox->setEnabled(false);
    } else {
        ui->eeprom_gBox->setEnabled(true);
        ui->clear_cBox->setEnabled(true);
    }
    shownModel = text;
}

void BurnPage::on_mcuType_cBox_currentIndexChanged(int index)
{
    c.session->setBigFlash(boxModel(ModelBox::VireoBurn, index).bigFlash);
}

// Erasing and programming the EEPROM exclude each other.
void BurnPage::on_clear_cBox_clicked()
{
    if (!hasEeprom(shownModel)) {
        disableEepromControls();
        ui->clear_cBox->setChecked(false);
        ui->clear_cBox->setEnabled(false);
        return;
    }
    ui->clear_cBox->setEnabled(true);
    if (ui->clear_cBox->isChecked()) {
        disableEepromControls();
        c.session->setEraseEepromAfterDownload(true);
    } else {
        c.session->setEraseEepromAfterDownload(false);
        ui->eeprom_gBox->setEnabled(true);
    }
}

void BurnPage::on_eeprom_checkBox_clicked()
{
    // The click has already changed the box, so both refusals have to untick it again.
    if (!model().hasEeprom()) {
        ui->eeprom_checkBox->setChecked(false);
        c.session->setEepromAfterDownload(false);
        c.notice(ui->mcuType_cBox->currentText() + tr("不支持EEPROM烧录！"));
    } else if (c.session->state().eepromLoaded) {
        // Ticked with data loaded: clear_cBox is greyed, programming after the download is on and
        // erasing is off. Unticked: clear_cBox is usable again and programming is off.
        const bool on = ui->eeprom_checkBox->isChecked();
        ui->clear_cBox->setEnabled(!on);
        c.session->setEepromAfterDownload(on);
        if (on)
            c.session->setEraseEepromAfterDownload(false);
    } else {
        ui->eeprom_checkBox->setChecked(false);
        c.session->setEepromAfterDownload(false);
        c.notice(StationText::loadEepromFirst());
    }
}

// --- launchers --------------------------------------------------------------

void BurnPage::start(Station::Operation operation)
{
    // The fields are read anew at each start, so edits made since the last one count.
    c.session->start(job(operation));
}

void BurnPage::on_checkEmpty_pBt_clicked()
{
    start(Station::Operation::BlankCheck);
}

void BurnPage::on_wipe_pBt_clicked()
{
    start(Station::Operation::Erase);
}

void BurnPage::on_onlineDownload_pBt_clicked()
{
    start(Station::Operation::Program);
}

void BurnPage::on_offLineDownload_pBt_clicked()
{
    start(Station::Operation::Store);
}

void BurnPage::on_readRollingCode_pBt_clicked()
{
    start(Station::Operation::RollingCode);
}

void BurnPage::on_readCheckSum_pBt_clicked()
{
    start(Station::Operation::Checksum);
}

void BurnPage::on_updataEeprom_pBt_clicked()
{
    start(Station::Operation::EepromWrite);
}

void BurnPage::on_readEeprom_pBt_clicked()
{
    start(Station::Operation::EepromRead);
}

void BurnPage::on_readFlashBtn_clicked()
{
    start(Station::Operation::FlashRead);
}

void BurnPage::on_offlineCheckSum_btn_clicked()
{
    start(Station::Operation::OfflineCheck);
}

void BurnPage::on_vireoFirmware_pBt_clicked()
{
    // Only a true result is announced, so listeners are not told of an update the session turned
    // down.
    if (c.session->updateFirmwareFromFile(job()))
        emit firmwareUpdateStarted();
}

// --- demo project -----------------------------------------------------------

// A ready-made project lies in <application folder>/NONPARAM/<model>/.
void BurnPage::on_exportDemoBtn_clicked()
{
    const QString target = c.chooseFolder();
    if (target.isEmpty())
        return;
    const QString model = ui->mcuType_cBox->currentText();
    if (!Production::hasDemoProject(model)) {
        c.notice(Production::noDemoProjectMessage());
        return;
    }
    // demoProjectsFolder may be unset or return an empty path; either way the folder beside the
    // program is used. With application folder C:/App and model M1 the source becomes
    // C:/App/NONPARAM/M1/.
    QString root = c.demoProjectsFolder ? c.demoProjectsFolder() : QString();
    if (root.isEmpty())
        root = QCoreApplication::applicationDirPath() + QStringLiteral("/NONPARAM");
    const QString source = root + '/' + model + '/';
    if (!QDir(source).exists()) {
        c.notice(tr("未找到Demo工程：%1").arg(QDir::toNativeSeparators(source)));
        return;
    }
    QString failed;
    // On failure, failed holds the path to show; whatever was copied before that point is not
    // removed here.
    if (!copyFolderKeepingExisting(source, target, &failed)) {
        c.notice(tr("Demo Project导出失败：%1").arg(QDir::toNativeSeparators(failed)));
        return;
    }
    c.notice(tr("Demo Project出成功！"));
}
