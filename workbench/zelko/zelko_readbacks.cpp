// The Zelko window's read-back buttons and the form as the session takes
// it: each button hands the form to the session, which tests the port and
// that no other reply is awaited, sends its command line and awaits the
// reply.
#include "ui_zelko.h"
#include "zelko.h"

#include "station/tracelog.h"
#include "station/traceseries.h"
#include "widgets/resultindicator.h"
#include "widgets/workbenchupdates.h"

Station::Job Zelko::job(Station::Operation operation) const
{
    Station::Job j;
    j.operation = operation;
    j.model = &zelkoModel();
    j.iap = ui->rButtonIAPdowload->isChecked();
    j.app = ui->checkBoxApp->isChecked();
    j.boot = ui->checkBoxBoot->isChecked();
    j.resetRun = ui->checkBoxResetRun->isChecked();
    j.eeprom = ui->eePromCheckBox->isChecked();
    j.eraseEeprom = j.eeprom; // the EEPROM box asks an erase for the EEPROM too
    j.burnLimit = ui->burnTimesCheckBox->isChecked();
    j.burnCount = ui->burnTimesLineEdit->text();
    j.rollingCode = ui->rollingCodeCheckBox->isChecked();
    j.rollingInit = ui->rollinginitialLineEdit->text();
    j.rollingStep = ui->stepValueLineEdit->text();
    TraceSeries::seriesInRollingFields(j.rollingInit, &j.series);
    j.imagePath = ui->appPathLineEdit->text();
    j.bootPath = ui->bootPathLineEdit->text();
    j.eepromPath = ui->loadEepromFileLineEdit->text();
    j.verify = ui->verifyStoreCheckBox->isChecked();
    return j;
}

void Zelko::uncheckBox(ZelkoSession::Box box)
{
    switch (box) {
    case ZelkoSession::Box::App:
        ui->checkBoxApp->setChecked(false);
        break;
    case ZelkoSession::Box::Boot:
        ui->checkBoxBoot->setChecked(false);
        break;
    case ZelkoSession::Box::BurnCount:
        ui->burnTimesCheckBox->setChecked(false);
        break;
    case ZelkoSession::Box::RollingCode:
        ui->rollingCodeCheckBox->setChecked(false);
        break;
    }
}

// The record of the operation is written by now; its line is shown. A
// refusal has shown its notices when it was refused.
void Zelko::onOperationEnded(const Station::Result &result)
{
    refreshTodayCount();
    results->showEnd(Station::operationRow(result.operation).kind == Station::OperationKind::Chip,
                     result.ok(), result.failure);
    if (result.outcome == Station::Outcome::Failed && result.alert)
        showNotice(tr("提示"), result.failure);
}

void Zelko::refreshTodayCount()
{
    ui->todayCountLabel->setText(todayCountText(TraceLog::todayCounts()));
}

void Zelko::on_readCheckSumPBt_clicked()
{
    session->start(job(Station::Operation::Checksum));
}

void Zelko::on_readRollingCodePBt_clicked()
{
    session->start(job(Station::Operation::RollingCode));
}

void Zelko::on_readEepromPbt_clicked()
{
    session->start(job(Station::Operation::EepromRead));
}

// Asked for by the operator: the version is shown and no update check follows.
void Zelko::on_readFirmwareVersionPbt_clicked()
{
    if (session->start(job(Station::Operation::Version)))
        onlineUpdate->manualCheck = true;
}
