// The Zelko window's operation buttons: erase, the two downloads, the
// EEPROM file, update and delayed write, and the switch between standard
// and IAP download. Each tests in a fixed order and sends one command.
#include "ui_zelko.h"
#include "zelko.h"

#include "platform/safefile.h"
#include "production/eepromfile.h"
#include "zelkoprotocol.h"

#include <QFile>
#include <QTimer>
#include <cstring>

using Production::Model;

namespace {

// The catalogue gives no erase count for the 64 KiB part. The programmer
// erases in 256-byte steps on every other part (16K: 63, 8K: 31), so the
// whole 64 KiB is the most it can take: a count too high leaves the bar
// short of 100, one too low would say "done" while it still erases.
constexpr int UnknownEraseSteps = 256;

QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

const Model &Zelko::zelkoModel() const
{
    return Production::boxModel(Production::ModelBox::Zelko, ui->mcuType_cBox->currentIndex());
}

QString Zelko::modelName() const
{
    return ui->mcuType_cBox->currentText();
}

// Two replies would mix: a reply is awaited, or the EEPROM is about to
// follow a download.
bool Zelko::refuseWhileBusy()
{
    const bool awaiting = zelkoProtocol->state() != ZelkoProtocol::Idle && receiveTimer->isActive();
    if (!awaiting && !eepromCmdTimer->isActive())
        return false;
    showNotice(tr("提示"), tr("下载器正忙，请等待当前操作完成！"));
    return true;
}

void Zelko::on_wipePBt_clicked()
{
    if (refuseWithoutPort() || refuseWhileBusy())
        return;
    ui->progressBar->setRange(0, 100);
    ui->progressBar->setValue(0);
    const int steps = zelkoModel().zelkoEraseSteps;
    zelkoProtocol->totalBlocks = steps > 0 ? steps : UnknownEraseSteps;
    zelkoProtocol->blocksDone = 0;
    zelkoProtocol->sendCommand(QStringLiteral("1822_1xxx") + resetRunFlag() +
                                   flag(ui->eePromCheckBox->isChecked()) + QStringLiteral("_"),
                               modelCode(), ZelkoProtocol::EraseSteps);
}

bool Zelko::downloadAllowed(bool online)
{
    if (refuseWithoutPort() || refuseWhileBusy())
        return false;
    const bool iap = ui->rButtonIAPdowload->isChecked();
    const bool app = ui->checkBoxApp->isChecked();
    const bool boot = ui->checkBoxBoot->isChecked();
    // Offline, IAP with neither file would send the previous image unnamed.
    if (!app && !boot && (online || iap)) {
        showNotice(tr("提示"), tr("请选择您要进行的操作(app或者boot)！"));
        return false;
    }
    const Model &model = zelkoModel();
    if (iap && !boot && !model.zelkoIapWithoutBoot) {
        showNotice(tr("提示"), modelName() + tr("不支持IAP升级！"));
        return false;
    }
    if (ui->eePromCheckBox->isChecked() && !model.hasEeprom()) {
        showNotice(tr("提示"), modelName() + tr("不支持EEPROM更新！"));
        return false;
    }
    zelkoProtocol->blocksDone = 0;
    zelkoProtocol->totalBlocks = 0;
    return prepareImage(ui->appPathLineEdit->text(), ui->bootPathLineEdit->text());
}

// A standard download with EEPROM loads the file now, so that the write
// after the download never sends data that did not load.
void Zelko::sendDownloadCommand(const QString &text)
{
    if (!ui->rButtonIAPdowload->isChecked() && ui->eePromCheckBox->isChecked() &&
        !loadEepromFile(ui->loadEepromFileLineEdit->text())) {
        showNotice(tr("提示"), tr("载入EEPROM数据失败！"));
        return;
    }
    ui->progressBar->setValue(0);
    zelkoProtocol->sendCommand(text, modelCode(), ZelkoProtocol::DownloadHandshake);
}

void Zelko::on_onlineDownloadPBt_clicked()
{
    if (!downloadAllowed(true))
        return;
    const bool burn = ui->burnTimesCheckBox->isChecked();
    const bool rolling = ui->rollingCodeCheckBox->isChecked();
    if (burn || rolling) {
        showNotice(tr("提示"), burn && rolling ? tr("在线下载不支持码功能和烧录次数功能！")
                               : rolling ? tr("在线下载不支持滚码功能！")
                                         : tr("在线下载不支持烧录次数功能！"));
        return;
    }
    if (ui->rButtonIAPdowload->isChecked())
        sendDownloadCommand(ui->checkBoxBoot->isChecked() ? QStringLiteral("1822_20xxxx_")
                                                          : QStringLiteral("1822_21xxxx_"));
    else
        sendDownloadCommand(QStringLiteral("1822_20xx") + resetRunFlag() +
                            flag(ui->eePromCheckBox->isChecked()) + QStringLiteral("_"));
}

void Zelko::on_offLineDownloadPBt_clicked()
{
    if (!downloadAllowed(false))
        return;
    if (ui->rButtonIAPdowload->isChecked())
        sendDownloadCommand(ui->checkBoxBoot->isChecked() ? QStringLiteral("1822_30xxxx_")
                                                          : QStringLiteral("1822_31xxxx_"));
    else
        sendDownloadCommand(QStringLiteral("1822_30") + flag(ui->burnTimesCheckBox->isChecked()) +
                            flag(ui->rollingCodeCheckBox->isChecked()) + resetRunFlag() +
                            flag(ui->eePromCheckBox->isChecked()) + QStringLiteral("_"));
}

// --- EEPROM ---------------------------------------------------------------------

bool Zelko::loadEepromFile(const QString &path)
{
    if (path.size() < 3)
        return false;
    const bool everySecondByte = zelkoModel().eeprom == Production::EepromLayout::EverySecondByte;
    uint8_t loaded[ParameterChecks::EepromSize];
    if (refused(ParameterChecks::readEepromFile(path, everySecondByte, loaded), nullptr))
        return false;
    QFile file;
    QByteArray text;
    if (SafeFile::openRegular(file, path))
        text = file.read(ParameterChecks::EepromFileLimit);
    if (text.trimmed().isEmpty())
        return false;
    std::memcpy(zelkoProtocol->eepromData, loaded, sizeof loaded);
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
        showNotice(tr("提示"), modelName() + tr("不支持EEPROM烧写！"));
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
    showNotice(tr("提示"), tr("载入EEPROM数据失败！"));
}

void Zelko::on_codeEepromPbt_clicked()
{
    if (refuseWithoutPort() || refuseWhileBusy())
        return;
    if (!ui->eePromCheckBox->isChecked()) {
        showNotice(tr("提示"), tr("请确认是否要更新EEPROM！！！"));
        return;
    }
    if (!zelkoModel().hasEeprom()) {
        showNotice(tr("提示"), modelName() + tr("不支持EEPROM更新！"));
        return;
    }
    sendEepromCommand(ui->checkBoxResetRun->isChecked() ? QStringLiteral("7xxx11")
                                                        : QStringLiteral("7xxx01"));
}

// The file is read again so the programmer gets what it holds now; a file
// that does not load sends nothing rather than an empty EEPROM.
void Zelko::sendEepromCommand(const QString &code)
{
    if (!zelkoModel().hasEeprom()) {
        showNotice(tr("提示"), modelName() + tr("不支持EEPROM烧写！"));
        return;
    }
    if (!loadEepromFile(ui->loadEepromFileLineEdit->text())) {
        showNotice(tr("提示"), tr("载入EEPROM数据失败！"));
        return;
    }
    zelkoProtocol->sendCommand(QStringLiteral("1822_") + code + QStringLiteral("_"), modelCode(),
                               ZelkoProtocol::EepromHandshake);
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
    showNotice(tr("提示"), modelName() + tr("不支持IAP升级！"));
}
