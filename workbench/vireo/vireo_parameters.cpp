// The Vireo window's production parameters: the checks behind the typed
// values, the EEPROM controls that follow the model, EEPROM files and the
// packing of the information record.
#include "ui_vireo.h"
#include "vireo.h"

#include "production/eepromfile.h"
#include "production/models.h"
#include "station/stationtexts.h"

#include <cstring>

using namespace Production;

namespace {

// A name the catalogue does not know keeps the EEPROM controls.
bool hasEeprom(const QString &modelName)
{
    const Model *model = modelNamed(modelName);
    return !model || model->hasEeprom();
}

} // namespace

const Model &Vireo::burnModel() const
{
    return boxModel(ModelBox::VireoBurn, ui->mcuType_cBox->currentIndex());
}

// The file is parsed aside and replaces the loaded data only when it is good;
// a bad one leaves nothing marked as loaded, so no download or update writes
// data the operator did not see load.
bool Vireo::readEepromFile(const QString &path)
{
    return session->readEepromFile(path, burnModel());
}

void Vireo::forgetEeprom()
{
    session->setEepromLoaded(false);
    session->setEepromAfterDownload(false);
    ui->eeprom_checkBox->setChecked(false);
    ui->loadEepromFile_lineEdit->clear();
    ui->clear_cBox->setEnabled(burnModel().hasEeprom());
}

void Vireo::disableEepromControls()
{
    session->setEraseEepromAfterDownload(false);
    session->setEepromAfterDownload(false);
    ui->eeprom_gBox->setEnabled(false);
    ui->eeprom_checkBox->setChecked(false);
    ui->loadEepromFile_lineEdit->clear();
}

void Vireo::on_mcuType_cBox_currentTextChanged(const QString &text)
{
    if (!hasEeprom(text)) {
        ui->clear_cBox->setChecked(false);
        disableEepromControls();
        ui->clear_cBox->setEnabled(false);
    } else {
        ui->eeprom_gBox->setEnabled(true);
        ui->clear_cBox->setEnabled(true);
    }
    modelName = text;
}

void Vireo::on_mcuType_cBox_currentIndexChanged(int index)
{
    session->setBigFlash(boxModel(ModelBox::VireoBurn, index).bigFlash);
}

// Erasing and programming the EEPROM exclude each other.
void Vireo::on_clear_cBox_clicked()
{
    if (!hasEeprom(modelName)) {
        disableEepromControls();
        ui->clear_cBox->setChecked(false);
        ui->clear_cBox->setEnabled(false);
        return;
    }
    ui->clear_cBox->setEnabled(true);
    if (ui->clear_cBox->isChecked()) {
        disableEepromControls();
        session->setEraseEepromAfterDownload(true);
    } else {
        session->setEraseEepromAfterDownload(false);
        ui->eeprom_gBox->setEnabled(true);
    }
}

void Vireo::on_eeprom_checkBox_clicked()
{
    if (!burnModel().hasEeprom()) {
        ui->eeprom_checkBox->setChecked(false);
        session->setEepromAfterDownload(false);
        printMessage(ui->mcuType_cBox->currentText() + tr("不支持EEPROM烧录！"));
    } else if (session->state().eepromLoaded) {
        const bool on = ui->eeprom_checkBox->isChecked();
        ui->clear_cBox->setEnabled(!on);
        session->setEepromAfterDownload(on);
        if (on)
            session->setEraseEepromAfterDownload(false);
    } else {
        ui->eeprom_checkBox->setChecked(false);
        session->setEepromAfterDownload(false);
        printMessage(StationText::loadEepromFirst());
    }
}

void Vireo::on_loadEepromFile_pBt_clicked()
{
    if (ui->eeprom_checkBox->isChecked() && !burnModel().hasEeprom()) {
        printMessage(StationText::noEepromUpdate(ui->mcuType_cBox->currentText()));
        return;
    }
    if (refuseWhileBusy())
        return;
    const QString path = chooseFile(QString(), tr("txt(*.txt);;"));
    if (!path.isEmpty() && readEepromFile(path)) {
        ui->loadEepromFile_lineEdit->setText(path);
        session->setEepromLoaded(true);
        return;
    }
    forgetEeprom();
    printMessage(StationText::eepromNotLoaded());
}

// Busy from an operation's start until its record is written.
bool Vireo::operationBusy() const
{
    return session->operationRunning() || session->workerBusy() || waitingAfterArrival() ||
           waitingForTouchStart();
}

bool Vireo::refuseWhileBusy()
{
    if (!operationBusy())
        return false;
    printMessage(StationText::busy());
    return true;
}

bool Vireo::packProductionInfo()
{
    return session->packProductionInfo(burnJob());
}
