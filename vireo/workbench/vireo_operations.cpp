// The launchers of the programmer operations: each checks its
// preconditions, fills the worker's records and starts one worker command.
// The worker reports back through the log, message and progress slots.
#include "ui_vireo.h"
#include "vireo.h"

#include "app/workbenchoutput.h"

#include "production/models.h"
#include "vireo/link/debugassistant.h"
#include "vireo/link/inforecord.h"
#include "vireo/link/operations.h"
#include "vireo/link/records.h"
#include "vireo/link/rwthread.h"

#include <QDateTime>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <cstring>

namespace {

// Kept as a plain literal; each use passes it through tr() when the message is shown.
const char *const NoFirmwareText = "请打开需要下载的固件!";

// Offline code by the burn-count and rolling-code boxes.
uint8_t offlineOperation(bool burnLimit, bool rollingCode)
{
    // The four offline codes are consecutive: neither box gives OpOfflineFirst, rolling code alone
    // +1, burn limit alone +2, both +3.
    return uint8_t(OpOfflineFirst + (burnLimit ? 2 : 0) + (rollingCode ? 1 : 0));
}

} // namespace

bool Vireo::debugPrinting() const
{
    // A debug reader that does not exist counts as not printing, so the pointer is tested before
    // its flag.
    return debugReader && debugReader->runFlag;
}

bool Vireo::refuseWhileDebugPrinting()
{
    // The refuse... helpers share one convention: true means the operator has already been told
    // why, and the caller just returns.
    if (!debugPrinting())
        return false;
    printMessage(tr("请先关闭调试打印！"));
    return true;
}

bool Vireo::refuseWithoutProgrammer()
{
    if (hidHandle)
        return false;
    printMessage(tr("请检查下载器是否已链接！"));
    return true;
}

// Debug printing, busy, programmer: the first that fails is shown.
bool Vireo::readyForCommand()
{
    return !refuseWhileDebugPrinting() && !refuseWhileBusy() && !refuseWithoutProgrammer();
}

// Every byte but the operation, which the caller sets.
void Vireo::fillCommandRecord()
{
    // The copy below overwrites the record, so the operation is read out first and handed to the
    // new one. A caller may therefore set byte 2 before this call, as the offline download does,
    // or after it.
    const uint8_t operation = rwWorker->cmdRecord[2];
    const VireoRecords::CommandRecord record = VireoRecords::commandRecord(
        operation, burnModel().vireoNumber,
        VireoRecords::rateByte(ui->transmissionRtae_cBox->currentText()));
    std::memcpy(rwWorker->cmdRecord, record.data(), record.size());
}

void Vireo::prepareCommand(uint8_t operation)
{
    std::memset(rwWorker->cmdRecord, 0, sizeof rwWorker->cmdRecord);
    fillCommandRecord();
    // Set last: the record was just cleared, so fillCommandRecord() has worked with operation 0.
    rwWorker->cmdRecord[2] = operation;
}

void Vireo::logLine(const QString &text)
{
    WorkbenchOutput::appendToView(ui->download_plainTextEdit, WorkbenchOutput::stamped(text));
}

void Vireo::resetProgress()
{
    ui->progressBar->setValue(0);
}

bool Vireo::refuseModelWithoutEeprom(const char *suffix)
{
    // Only a ticked EEPROM box on a model without EEPROM is refused; with the box clear any model
    // passes. The suffix comes untranslated and is appended to the model's name.
    if (!ui->eeprom_checkBox->isChecked() || burnModel().hasEeprom())
        return false;
    printMessage(ui->mcuType_cBox->currentText() + tr(suffix));
    return true;
}

// --- blank check, erase, online download ------------------------------------

void Vireo::on_checkEmpty_pBt_clicked()
{
    if (!readyForCommand())
        return;
    prepareCommand(OpBlankCheck);
    logLine(tr(":正在查询...\r\n"));
    rwWorker->startCommand(RWthread::CmdBlankCheck);
}

void Vireo::on_wipe_pBt_clicked()
{
    if (!readyForCommand())
        return;
    // Must be set before the erase starts, because eraseOkSlot() reads it to decide whether a
    // download follows.
    eraseOnly = true;
    startErase();
}

void Vireo::startErase()
{
    prepareCommand(OpErase);
    // The step count depends on the chosen model and has to be in place before the worker starts.
    rwWorker->totalSteps = burnModel().vireoEraseSteps;
    resetProgress();
    logLine(tr(":正在擦除...\r\n"));
    rwWorker->startCommand(RWthread::CmdErase);
}

// The download after an erase writes the worker's records like any
// launcher: not while another command has been started in between.
void Vireo::eraseOkSlot()
{
    if (!eraseOnly && !refuseWhileBusy())
        startDownload();
}

void Vireo::on_onlineDownload_pBt_clicked()
{
    if (!readyForCommand())
        return;
    const QString path = ui->loadFile_lineEdit->text();
    if (path.isEmpty()) {
        printMessage(tr(NoFirmwareText));
        return;
    }
    // Two results are told apart: firmwareLoaded says whether any firmware is held, the return
    // value whether this file was accepted. Without firmware the general message is shown; a
    // refused file has already had its own.
    const bool loaded = loadFirmware(path);
    if (!firmwareLoaded) {
        printMessage(tr(NoFirmwareText));
        return;
    }
    if (!loaded) // refused with its own message, e.g. too large for this model
        return;
    rwWorker->onlineDownload = true;
    if (ui->clear_checkBox->isChecked()) {
        // What the download would refuse is refused before the chip is erased.
        if (refuseModelWithoutEeprom("不支持EEPROM更新！") || !packProductionInfo())
            return;
        // Tells eraseOkSlot() to go on with startDownload() once the erase has succeeded; a value
        // left from a plain erase would end the sequence there.
        eraseOnly = false;
        startErase();
    } else {
        startDownload();
    }
}

// The records are packed afresh and the firmware read again, so the
// programmer gets what the file holds now.
bool Vireo::prepareDownload(uint8_t operation)
{
    // Both records are cleared so that no byte of an earlier command is left in this one.
    std::memset(rwWorker->cmdRecord, 0, sizeof rwWorker->cmdRecord);
    std::memset(rwWorker->infoRecord, 0, sizeof rwWorker->infoRecord);
    resetProgress();
    fillCommandRecord();
    rwWorker->cmdRecord[2] = operation;
    if (!packProductionInfo())
        return false;
    const QString path = ui->loadFile_lineEdit->text();
    if (path.isEmpty()) {
        printMessage(tr(NoFirmwareText));
        return false;
    }
    if (!loadFirmware(path))
        return false;
    // Set after loadFirmware(), when imageLength belongs to the file just read; taken earlier, it
    // could be the length of the previous image.
    rwWorker->dataPointer = rwWorker->imageBuffer;
    rwWorker->remainingBytes = int(imageLength);
    return true;
}

void Vireo::startDownload()
{
    // Tested again although the button handler did so before erasing: when this runs from
    // eraseOkSlot(), time has passed and the box or the model may have changed.
    if (refuseModelWithoutEeprom("不支持EEPROM更新！"))
        return;
    if (!prepareDownload(OpOnline))
        return;
    logLine(tr(":开始下载...\r\n"));
    rwWorker->startCommand(RWthread::CmdDownload);
}

void Vireo::fdownloadSolt()
{
    if (refuseWhileBusy())
        return;
    if (refuseWithoutProgrammer())
        return;
    // firmwareLoaded is tested before the file is read here, so some firmware must have been
    // loaded earlier; a path alone is not enough. prepareDownload() then reads the file again.
    if (ui->loadFile_lineEdit->text().isEmpty() || !firmwareLoaded) {
        printMessage(tr(NoFirmwareText));
        return;
    }
    if (refuseWhileDebugPrinting())
        return;
    if (!prepareDownload(OpOnline))
        return;
    logLine(tr(":开始下载...\r\n"));
    rwWorker->startCommand(RWthread::CmdDownload);
}

// --- offline download -------------------------------------------------------

void Vireo::on_offLineDownload_pBt_clicked()
{
    if (!readyForCommand())
        return;
    std::memset(rwWorker->cmdRecord, 0, sizeof rwWorker->cmdRecord);
    std::memset(rwWorker->infoRecord, 0, sizeof rwWorker->infoRecord);
    const QString path = ui->loadFile_lineEdit->text();
    if (path.isEmpty()) {
        printMessage(tr(NoFirmwareText));
        return;
    }
    const bool loaded = loadFirmware(path);
    rwWorker->eepromErasing = false;
    // Online and offline downloads both run as CmdDownload; this flag and the operation byte tell
    // them apart, so a value left by an online run must be cleared.
    rwWorker->onlineDownload = false;
    if (!firmwareLoaded) {
        printMessage(tr(NoFirmwareText));
        return;
    }
    if (!loaded) // refused with its own message, e.g. too large for this model
        return;
    if (refuseModelWithoutEeprom("不支持EEPROM更新！"))
        return;
    // Set before fillCommandRecord(), which reads byte 2 back and carries it into the finished
    // record.
    rwWorker->cmdRecord[2] = offlineOperation(ui->burnTimes_checkBox->isChecked(),
                                              ui->rollingCode_checkBox->isChecked());
    resetProgress();
    fillCommandRecord();
    if (!packProductionInfo())
        return;
    // No erase command goes ahead of an offline download. The tick travels in the information
    // record instead, whereas the online path runs CmdErase first.
    if (ui->clear_checkBox->isChecked())
        rwWorker->infoRecord[ProductionInfo::EraseFlash] = 1;
    rwWorker->dataPointer = rwWorker->imageBuffer;
    rwWorker->remainingBytes = int(imageLength);
    logLine(tr(":开始离线下载...\r\n"));
    rwWorker->startCommand(RWthread::CmdDownload);
}

// --- read-backs and EEPROM --------------------------------------------------

void Vireo::on_readRollingCode_pBt_clicked()
{
    if (!readyForCommand())
        return;
    prepareCommand(OpRollingCode);
    rwWorker->startCommand(RWthread::CmdRollingCode);
}

void Vireo::on_readCheckSum_pBt_clicked()
{
    if (!readyForCommand())
        return;
    prepareCommand(OpChecksum);
    rwWorker->startCommand(RWthread::CmdChecksum);
}

void Vireo::on_getSnCode_pBt_clicked()
{
    if (!readyForCommand())
        return;
    // This request has a buffer of its own, so the command record is neither cleared nor filled.
    rwWorker->snRequest[0] = CodeSerial;
    rwWorker->startCommand(RWthread::CmdSerialNumber);
}

void Vireo::on_updataEeprom_pBt_clicked()
{
    if (refuseModelWithoutEeprom("不支持EEPROM更新！")) {
        rwWorker->eepromAfterDownload = false;
        return;
    }
    // The checks of readyForCommand() are made one by one here because eepromErasing is reset
    // between them: after the worker is known to be idle, but even if no programmer is connected.
    if (refuseWhileDebugPrinting())
        return;
    // The EEPROM file is read into the worker's buffer: not while it runs.
    if (refuseWhileBusy())
        return;
    rwWorker->eepromErasing = false;
    if (refuseWithoutProgrammer())
        return;
    if (!eepromLoaded) {
        printMessage(tr("请先载入需要更新的EEPROM数据！"));
        return;
    }
    prepareCommand(OpEepromUpdate);
    const QString eepromPath = ui->loadEepromFile_lineEdit->text();
    // A named file is read again so that the update uses its present contents. With an empty path
    // the data loaded earlier is kept.
    if (!eepromPath.isEmpty() && !readEepromFile(eepromPath))
        return;
    // An unticked box passes the model check at the top, which refuses only ticked ones, so it is
    // caught here before the command starts.
    if (ui->eeprom_checkBox->isChecked())
        rwWorker->startCommand(RWthread::CmdEepromUpdate);
    else
        printMessage(tr("请勾选eeprom更新复选框！"));
}

void Vireo::on_readEeprom_pBt_clicked()
{
    // Asks the model directly rather than through refuseModelWithoutEeprom(): reading does not
    // depend on the update box, so an unticked box must not let the model pass.
    if (!burnModel().hasEeprom()) {
        rwWorker->eepromAfterDownload = false;
        printMessage(ui->mcuType_cBox->currentText() + tr("不支持EEPROM读取！"));
        return;
    }
    if (!readyForCommand())
        return;
    prepareCommand(OpEepromRead);
    rawNextLogText = true;
    logLine(tr(":正在读取EEPROM数据：\r\n"));
    rwWorker->startCommand(RWthread::CmdEepromRead);
}

void Vireo::on_readFlashBtn_clicked()
{
    if (refuseWhileBusy())
        return;
    fillCommandRecord();
    rwWorker->cmdRecord[2] = OpFlashRead;
    // The worker's count and the window's flashBytesShown restart together. A count left from the
    // last read would make onFlashDataReceived() stop early or show nothing.
    rwWorker->flashBytesRead = 0;
    rwWorker->flashRequestSent = false;
    flashBytesShown = 0;
    ui->download_plainTextEdit->clear();
    rwWorker->startCommand(RWthread::CmdFlashRead);
}

// One block of the area: lines of 16 values until the area's length is shown.
void Vireo::onFlashDataReceived(const QVariant &data)
{
    const QByteArray bytes = data.toByteArray();
    const std::optional<VireoRecords::FlashBlock> block = VireoRecords::flashBlock(
        reinterpret_cast<const uint8_t *>(bytes.constData()), bytes.size());
    if (!block)
        return;
    QPlainTextEdit *view = ui->download_plainTextEdit;
    QString line;
    if (flashBytesShown < block->areaLength) {
        // Shows at most 256 values per block and never more than the area has left. An area of 600
        // bytes takes 256, 256 and 88; the last gives five full lines and leaves 8 values for the
        // insert after the loop.
        const int count = qMin(block->areaLength - flashBytesShown, 256);
        flashBytesShown += count;
        for (int i = 0; i < count; ++i) {
            line += QStringLiteral("%1 ")
                        .arg(uint8_t(block->data[i]), 2, 16, QLatin1Char('0'))
                        .toUpper();
            if ((i + 1) % 16 == 0) {
                // insertPlainText() writes at the view's cursor, which the operator can move by
                // clicking, so it is sent to the end before each insert.
                view->moveCursor(QTextCursor::End);
                view->insertPlainText(line + QLatin1Char('\n'));
                line.clear();
            }
        }
    }
    view->moveCursor(QTextCursor::End);
    // Writes a last line shorter than 16 values. When the count divides by 16, or the area is
    // already complete, line is empty and this adds just a line break.
    view->insertPlainText(line + QLatin1Char('\n'));
}

// The information record is refreshed from the firmware file, so the
// programmer compares against what the operator has loaded.
void Vireo::on_offlineCheckSum_btn_clicked()
{
    const QString path = ui->loadFile_lineEdit->text();
    if (path.isEmpty()) {
        printMessage(tr("请加载需要校验的固件!"));
        return;
    }
    // Checked before loadFirmware(), which reads the file into a worker buffer that a running
    // command could be using.
    if (refuseWhileBusy())
        return;
    if (!loadFirmware(path))
        return;
    fillCommandRecord();
    rwWorker->cmdRecord[2] = OpOfflineCheck;
    rwWorker->infoRecord[0] = CodeInfo;
    rwWorker->startCommand(RWthread::CmdOfflineCheck);
}

// --- programmer firmware and IAP --------------------------------------------

bool Vireo::prepareFirmwareUpdate(const QString &path)
{
    // Fills the records and the image but starts nothing, so a caller can still ask the operator
    // before startFirmwareUpdate(). On false no command may be started.
    RWthread &w = *rwWorker;
    std::memset(w.cmdRecord, 0, sizeof w.cmdRecord);
    std::memset(w.infoRecord, 0, sizeof w.infoRecord);
    fillCommandRecord();
    w.cmdRecord[2] = OpFirmwareUpdate;
    std::memset(w.updateRecord, 0, sizeof w.updateRecord);
    if (!loadImage(path, w.imageBuffer, sizeof w.imageBuffer))
        return false;
    // Must come before updateRecord(), which gets the buffer together with imageLength; a longer
    // length would describe bytes outside the buffer.
    if (imageLength > sizeof w.imageBuffer) {
        warnTooLarge();
        return false;
    }
    w.dataPointer = w.imageBuffer;
    w.remainingBytes = int(imageLength);
    const VireoRecords::UpdateRecord record =
        VireoRecords::updateRecord(ProductionInfo::baseNameOf(path), w.imageBuffer, imageLength);
    std::memcpy(w.updateRecord, record.data(), record.size());
    // Rounds up to whole steps of 1024 bytes: 2048 bytes give 2, 2500 give 3523 / 1024 = 3.
    w.totalSteps = (imageLength + 1023) / 1024;
    return true;
}

void Vireo::startFirmwareUpdate()
{
    logLine(tr(":开始更新Vireo...\r\n"));
    resetProgress();
    // Set before the worker starts, so that whatever reacts to its reports already finds the
    // window in update mode.
    firmwareUpdateMode = true;
    rwWorker->startCommand(RWthread::CmdFirmwareUpdate);
}

void Vireo::on_vireoFirmware_pBt_clicked()
{
    if (refuseWhileDebugPrinting())
        return;
    if (refuseWhileBusy())
        return;
    const QString path = chooseFile(QString(), tr("bin(*.bin);;所有文件(*.*)"));
    if (path.isEmpty()) {
        printMessage(tr("载入固件数据失败！"));
        return;
    }
    // The file is loaded and checked before the question, so the operator is not asked about an
    // update that could not start. After a "no" the prepared records simply stay unused.
    if (!prepareFirmwareUpdate(path))
        return;
    QMessageBox question(QMessageBox::Question, tr("提示"), tr("请确认是否连接好Vireo调试器！"),
                         QMessageBox::NoButton, this);
    QPushButton *yes = question.addButton(tr("是"), QMessageBox::YesRole);
    QPushButton *no = question.addButton(tr("否"), QMessageBox::NoRole);
    question.setDefaultButton(yes);
    // Escape or closing the box counts as "no"; Enter takes the default, "yes".
    question.setEscapeButton(no);
    question.exec();
    if (question.clickedButton() == yes)
        startFirmwareUpdate();
}

void Vireo::downloadFirmware(const QString &path)
{
    if (refuseWhileBusy())
        return;
    // There is no question on this route: the path comes from the caller and a connected
    // programmer is required instead.
    if (refuseWithoutProgrammer())
        return;
    if (path.isEmpty()) {
        printMessage(tr("载入固件数据失败！"));
        return;
    }
    if (prepareFirmwareUpdate(path))
        startFirmwareUpdate();
}

void Vireo::startIap(uint8_t operation)
{
    if (!readyForCommand())
        return;
    RWthread &w = *rwWorker;
    std::memset(w.cmdRecord, 0, sizeof w.cmdRecord);
    std::memset(w.infoRecord, 0, sizeof w.infoRecord);
    const QString path = ui->appFilePath_lineEdit->text();
    if (path.isEmpty()) {
        printMessage(tr("请载入需要下载的app文件！"));
        return;
    }
    // IAP has its own model box and record layout, so the number comes from mcuIapType_cBox, and
    // fillCommandRecord(), which uses the burn page's model, is not called.
    const uint8_t model =
        Production::boxModel(Production::ModelBox::VireoIap, ui->mcuIapType_cBox->currentIndex())
            .vireoNumber;
    const VireoRecords::CommandRecord record = VireoRecords::iapCommandRecord(operation, model);
    std::memcpy(w.cmdRecord, record.data(), record.size());
    w.infoRecord[0] = CodeInfo;
    w.infoRecord[1] = 0x00;
    if (!loadIapApp(path))
        return;
    w.dataPointer = w.imageBuffer;
    w.remainingBytes = int(imageLength);
    // IAP progress counts steps of 64 bytes, rounded up: 1000 bytes give 1063 / 64 = 16. The
    // length is that of the app just loaded, so this has to follow loadIapApp().
    w.totalSteps = (imageLength + 63) / 64;
    resetProgress();
    w.startCommand(RWthread::CmdIap);
}

void Vireo::on_appUpdata_pBt_clicked()
{
    // Online and offline IAP share the checks, the load and the worker command; the operation code
    // alone differs.
    startIap(OpIapOnline);
}

void Vireo::on_appUpdataOffLine_pBt_clicked()
{
    startIap(OpIapOffline);
}
