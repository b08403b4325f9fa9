// The Zelko window's operation buttons: erase, the two downloads, the
// EEPROM file, update and delayed write, and the switch between standard
// and IAP download. The session runs each operation's checks in their
// order and sends its command; the window shows what it reports.
#include "ui_zelko.h"
#include "zelko.h"

#include "station/stationtexts.h"

using Production::Model;

const Model &Zelko::zelkoModel() const
{
    return Production::boxModel(Production::ModelBox::Zelko, ui->mcuType_cBox->currentIndex());
}

QString Zelko::modelName() const
{
    return ui->mcuType_cBox->currentText();
}

// A new image must not replace the one a running download sends.
bool Zelko::refuseWhileBusy()
{
    if (!session->operationRunning())
        return false;
    showNotice(tr("提示"), ZelkoSession::busyText());
    return true;
}

void Zelko::on_wipePBt_clicked()
{
    session->start(job(Station::Operation::Erase));
}

void Zelko::on_onlineDownloadPBt_clicked()
{
    session->start(job(Station::Operation::Program));
}

void Zelko::on_offLineDownloadPBt_clicked()
{
    session->start(job(Station::Operation::Store));
}

// --- EEPROM ---------------------------------------------------------------------

bool Zelko::loadEepromFile(const QString &path)
{
    QByteArray text;
    QString message;
    if (!ZelkoSession::loadEepromFile(path, zelkoModel(), nullptr, &text, &message)) {
        if (!message.isEmpty())
            showNotice(tr("提示"), message);
        return false;
    }
    if (eepromEchoPending) {
        eepromEchoPending = false;
        showEepromText(QString::fromLocal8Bit(text) + QStringLiteral("\r\n"));
    }
    return true;
}

void Zelko::on_loadEepromFilePBt_clicked()
{
    if (!ui->eePromCheckBox->isChecked()) {
        showNotice(tr("提示"), tr("请确认是否要进行EEPROM更新！"));
        return;
    }
    if (!zelkoModel().hasEeprom()) {
        showNotice(tr("提示"), StationText::noEepromWrite(modelName()));
        return;
    }
    const QString path = chooseFile(QString(), tr("txt(*.txt);;"));
    if (!path.isEmpty()) {
        eepromEchoPending = true;
        if (loadEepromFile(path)) {
            ui->loadEepromFileLineEdit->setText(path);
            return;
        }
    }
    showNotice(tr("提示"), StationText::eepromNotLoaded());
}

void Zelko::on_codeEepromPbt_clicked()
{
    session->start(job(Station::Operation::EepromWrite));
}

// --- download mode --------------------------------------------------------------

// Standard mode offers the options and read-backs; IAP mode the boot file.
void Zelko::setDownloadMode(bool iap)
{
    if (!iap)
        ui->checkBoxBoot->setChecked(false);
    ui->checkBoxBoot->setEnabled(iap);
    ui->bootLoadPbt->setEnabled(iap);
    ui->bootPathLineEdit->setEnabled(iap);
    const std::initializer_list<QWidget *> standardOnly = {
        ui->groupBox_eep, ui->groupBox_count,  ui->groupBox_gunma,
        ui->wipePBt,      ui->readCheckSumPBt, ui->readRollingCodePBt};
    for (QWidget *widget : standardOnly)
        widget->setEnabled(!iap);
}

void Zelko::on_rButtonStandardDowload_clicked()
{
    if (ui->rButtonStandardDowload->isChecked())
        setDownloadMode(false);
}

void Zelko::on_rButtonIAPdowload_clicked()
{
    if (!ui->rButtonIAPdowload->isChecked())
        return;
    if (zelkoModel().hasIap()) {
        setDownloadMode(true);
        return;
    }
    ui->rButtonStandardDowload->setChecked(true);
    setDownloadMode(false);
    showNotice(tr("提示"), StationText::noIap(modelName()));
}
