// The Zelko window's read-back buttons and the form as the session takes
// it: each button hands the form to the session, which tests the port and
// that no other reply is awaited, sends its command line and awaits the
// reply.
#include "ui_zelko.h"
#include "zelko.h"

#include "station/tracelog.h"
#include "widgets/workbenchupdates.h"

ZelkoJob Zelko::job() const
{
    ZelkoJob j;
    j.modelIndex = ui->mcuType_cBox->currentIndex();
    j.iap = ui->rButtonIAPdowload->isChecked();
    j.app = ui->checkBoxApp->isChecked();
    j.boot = ui->checkBoxBoot->isChecked();
    j.resetRun = ui->checkBoxResetRun->isChecked();
    j.eeprom = ui->eePromCheckBox->isChecked();
    j.burnLimit = ui->burnTimesCheckBox->isChecked();
    j.burnCount = ui->burnTimesLineEdit->text();
    j.rollingCode = ui->rollingCodeCheckBox->isChecked();
    j.rollingInit = ui->rollinginitialLineEdit->text();
    j.rollingStep = ui->stepValueLineEdit->text();
    j.appPath = ui->appPathLineEdit->text();
    j.bootPath = ui->bootPathLineEdit->text();
    j.eepromPath = ui->loadEepromFileLineEdit->text();
    j.verify = ui->verifyStoreCheckBox->isChecked();
    return j;
}

QString Zelko::modelCode() const
{
    return Production::zelkoModelCode(ui->mcuType_cBox->currentText());
}

bool Zelko::showStart(const ZelkoStart &start)
{
    for (const QString &line : start.lines)
        showMessageLine(line, false);
    if (start.uncheckApp)
        ui->checkBoxApp->setChecked(false);
    if (start.uncheckBoot)
        ui->checkBoxBoot->setChecked(false);
    if (start.uncheckBurn)
        ui->burnTimesCheckBox->setChecked(false);
    if (start.uncheckRolling)
        ui->rollingCodeCheckBox->setChecked(false);
    if (!start.checksumText.isEmpty())
        ui->checkSumLineEdit->setText(start.checksumText);
    for (const QString &text : start.notices)
        showNotice(tr("提示"), text);
    return start.started;
}

// The record of the operation is written by now; its line is shown. A
// refusal has shown its notices when it was refused.
void Zelko::onOperationEnded(const ZelkoResult &result)
{
    refreshTodayCount();
    if (!result.ok && !result.refused && result.alert)
        showNotice(tr("提示"), result.text);
}

void Zelko::refreshTodayCount()
{
    ui->todayCountLabel->setText(todayCountText(TraceLog::todayCounts()));
}

void Zelko::on_readCheckSumPBt_clicked()
{
    showStart(session->readChecksum(job()));
}

void Zelko::on_readRollingCodePBt_clicked()
{
    showStart(session->readRollingCode(job()));
}

void Zelko::on_readEepromPbt_clicked()
{
    showStart(session->readEeprom(job()));
}

// Asked for by the operator: the version is shown and no update check follows.
void Zelko::on_readFirmwareVersionPbt_clicked()
{
    const ZelkoStart start = session->readVersion(job(), true);
    if (start.started)
        onlineUpdate->manualCheck = true;
    showStart(start);
}
