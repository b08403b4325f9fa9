// The Zelko window's read-back buttons: each tests the port and that no
// other reply is awaited, builds its command line from the form and awaits
// its reply.
#include "ui_zelko.h"
#include "zelko.h"

#include "production/models.h"
#include "zelkoprotocol.h"

bool Zelko::refuseWithoutPort()
{
    if (portOpen)
        return false;
    showNotice(tr("提示"), tr("请打开串口！"));
    return true;
}

// "1" when the reset-run box is checked, else "0".
QString Zelko::resetRunFlag() const
{
    return ui->checkBoxResetRun->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
}

QString Zelko::modelCode() const
{
    return Production::zelkoModelCode(ui->mcuType_cBox->currentText());
}

void Zelko::on_readCheckSumPBt_clicked()
{
    if (refuseWithoutPort() || refuseWhileBusy())
        return;
    zelkoProtocol->sendCommand(QStringLiteral("1822_4xxx") + resetRunFlag() + QStringLiteral("x_"),
                               modelCode(), ZelkoProtocol::ChecksumReply);
}

void Zelko::on_readRollingCodePBt_clicked()
{
    if (refuseWithoutPort() || refuseWhileBusy())
        return;
    zelkoProtocol->receiveBuffer.clear();
    zelkoProtocol->sendCommand(QStringLiteral("1822_5xxx") + resetRunFlag() + QStringLiteral("x_"),
                               modelCode(), ZelkoProtocol::RollingCodeReply);
}

void Zelko::on_readEepromPbt_clicked()
{
    if (refuseWithoutPort() || refuseWhileBusy())
        return;
    const Production::Model &model =
        Production::boxModel(Production::ModelBox::Zelko, ui->mcuType_cBox->currentIndex());
    if (!model.hasEeprom()) {
        showNotice(tr("提示"), ui->mcuType_cBox->currentText() + tr("不支持EEPROM读取！"));
        return;
    }
    zelkoProtocol->sendCommand(QStringLiteral("1822_9xxx") + resetRunFlag() + QStringLiteral("x_"),
                               modelCode(), ZelkoProtocol::EepromDump);
}

// Asked for by the operator: the version is shown and no update check follows.
void Zelko::on_readFirmwareVersionPbt_clicked()
{
    if (refuseWithoutPort() || refuseWhileBusy())
        return;
    zelkoProtocol->versionReadByButton = true;
    manualCheck = true;
    zelkoProtocol->sendCommand(QStringLiteral("1822_6xxxxx_"), modelCode(),
                               ZelkoProtocol::VersionReply);
}
