// The launchers of the programmer operations. The burn page's are the
// programming session's (station/): the window hands it the form's choices
// and shows what it says. The worker reports back through the log, message
// and progress slots.
#include "touchlib.h"
#include "ui_vireo.h"
#include "vireo.h"

#include "images/imagefile.h"

#include "widgets/floatball.h"
#include "widgets/workbenchoutput.h"

#include "production/models.h"
#include "station/stationtexts.h"

#include <QDateTime>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <cstring>

// What the programming session shows and changes in the window.
class Vireo::SessionHost : public Station::VireoSession::Host
{
public:
    explicit SessionHost(Vireo &window) : w(window) {}

    bool debugPrinting() const override { return w.debugPrinting(); }
    bool programmerConnected() const override { return w.session->programmerOpen(); }
    void notice(const QString &text) override { w.printMessage(text); }
    void sizeWarning(const QString &) override { w.warnTooLarge(); }
    void uncheck(Station::OptionBox box) override
    {
        (box == Station::OptionBox::BurnCount ? w.ui->burnTimes_checkBox
                                              : w.ui->rollingCode_checkBox)
            ->setChecked(false);
    }
    void startLine(const QString &text) override { w.logLine(text); }
    void progressReset() override { w.resetProgress(); }
    void imageRead(const ImageRead &read) override
    {
        w.imageWarning = read.warning;
        if (read.kind == ImageKind::Blx)
            w.ui->burnTimes_checkBox->setChecked(false);
        w.enableBurnControls(!w.session->state().imageIsBlx);
        w.ui->fileSizelineEdit->setText(QString::number(w.session->state().imageLength));
    }
    void firmwareShown(const QString &path, const QString &crc) override
    {
        w.ui->checkSum_lineEdit->setText(crc);
        w.ui->loadFile_lineEdit->setText(path);
    }
    void eepromForgotten() override { w.forgetEeprom(); }
    void otherImageRead(const ImageRead &read) override
    {
        if (read.kind == ImageKind::Blx)
            w.ui->burnTimes_checkBox->setChecked(false);
        w.enableBurnControls(!w.session->state().imageIsBlx);
    }
    void rawTextFollows() override { w.rawNextLogText = true; }
    void traceNotice(const QString &text) override { w.logLine(stampedLine(text)); }
    void endLine(const QString &text) override { w.logLine(stampedLine(text)); }
    QString chooseFirmwareFile() override
    {
        return w.chooseFile(QString(), Vireo::tr("bin(*.bin);;所有文件(*.*)"));
    }
    bool confirm(const QString &text) override
    {
        QMessageBox question(QMessageBox::Question, Vireo::tr("提示"), text, QMessageBox::NoButton,
                             &w);
        QPushButton *yes = question.addButton(Vireo::tr("是"), QMessageBox::YesRole);
        QPushButton *no = question.addButton(Vireo::tr("否"), QMessageBox::NoRole);
        question.setDefaultButton(yes);
        question.setEscapeButton(no);
        question.exec();
        return question.clickedButton() == yes;
    }
    void flashReadStarts() override
    {
        w.flashBytesShown = 0;
        w.ui->download_plainTextEdit->clear();
    }

private:
    static QString stampedLine(const QString &text)
    {
        return QStringLiteral(":") + text + QStringLiteral("\r\n");
    }

    Vireo &w;
};

void Vireo::setUpSession()
{
    sessionHost = std::make_unique<SessionHost>(*this);
    session = std::make_unique<Station::VireoSession>(*sessionHost);
    connect(session.get(), &Station::Session::ended, this, &Vireo::onOperationEnded);
}

bool Vireo::debugPrinting() const
{
    return session && session->debugPrinting();
}

bool Vireo::refuseWhileDebugPrinting()
{
    if (!debugPrinting())
        return false;
    printMessage(StationText::debugPrintingOn());
    return true;
}

// Every byte but the operation, which the caller sets.
void Vireo::fillCommandRecord()
{
    session->fillCommandRecord(burnJob());
}

void Vireo::logLine(const QString &text)
{
    WorkbenchOutput::appendToView(ui->download_plainTextEdit, WorkbenchOutput::stamped(text));
}

void Vireo::resetProgress()
{
    ui->progressBar->setValue(0);
}

// The burn page as the programming session reads it.
Station::Job Vireo::burnJob(Station::Operation operation) const
{
    Station::Job job;
    job.operation = operation;
    job.model = &burnModel();
    job.rate = ui->transmissionRtae_cBox->currentText();
    job.imagePath = ui->loadFile_lineEdit->text();
    job.burnLimit = ui->burnTimes_checkBox->isChecked();
    job.burnCount = ui->burnTimes_lineEdit->text();
    job.rollingCode = ui->rollingCode_checkBox->isChecked();
    job.rollingInit = ui->rollinginitial_lineEdit->text();
    job.rollingStep = ui->stepValue_lineEdit->text();
    job.autoBurn = ui->autoBurn_checkBox->isChecked();
    job.powerTarget = ui->restoration_checkBox->isChecked();
    job.eeprom = ui->eeprom_checkBox->isChecked();
    job.eepromPath = ui->loadEepromFile_lineEdit->text();
    job.eraseEeprom = ui->clear_cBox->isChecked();
    job.eraseFlash = ui->clear_checkBox->isChecked();
    job.verify = verifyBox && verifyBox->isChecked();
    return job;
}

// --- blank check, erase, online download ------------------------------------

void Vireo::on_checkEmpty_pBt_clicked()
{
    session->start(burnJob(Station::Operation::BlankCheck));
}

void Vireo::on_wipe_pBt_clicked()
{
    session->start(burnJob(Station::Operation::Erase));
}

void Vireo::eraseOkSlot()
{
    session->eraseEnded(burnJob());
}

void Vireo::on_onlineDownload_pBt_clicked()
{
    session->start(burnJob(Station::Operation::Program));
}

// The ball's pie starts again only for a download that starts.
void Vireo::fdownloadSolt()
{
    if (session->programFromBall(burnJob()))
        ball->resetCount();
}

// --- offline download -------------------------------------------------------

void Vireo::on_offLineDownload_pBt_clicked()
{
    session->start(burnJob(Station::Operation::Store));
}

// --- read-backs and EEPROM --------------------------------------------------

void Vireo::on_readRollingCode_pBt_clicked()
{
    session->start(burnJob(Station::Operation::RollingCode));
}

void Vireo::on_readCheckSum_pBt_clicked()
{
    session->start(burnJob(Station::Operation::Checksum));
}

void Vireo::on_getSnCode_pBt_clicked()
{
    session->start(burnJob(Station::Operation::SerialNumber));
}

void Vireo::on_updataEeprom_pBt_clicked()
{
    session->start(burnJob(Station::Operation::EepromWrite));
}

void Vireo::on_readEeprom_pBt_clicked()
{
    session->start(burnJob(Station::Operation::EepromRead));
}

void Vireo::on_readFlashBtn_clicked()
{
    session->start(burnJob(Station::Operation::FlashRead));
}

// One block of the area: lines of 16 values until the area's length is shown.
void Vireo::onFlashBlockRead(int areaLength, const QByteArray &data)
{
    QPlainTextEdit *view = ui->download_plainTextEdit;
    QString line;
    if (flashBytesShown < areaLength) {
        const int count = qMin(areaLength - flashBytesShown, 256);
        flashBytesShown += count;
        for (int i = 0; i < count; ++i) {
            line += QStringLiteral("%1 ").arg(uint8_t(data[i]), 2, 16, QLatin1Char('0')).toUpper();
            if ((i + 1) % 16 == 0) {
                view->moveCursor(QTextCursor::End);
                view->insertPlainText(line + QLatin1Char('\n'));
                line.clear();
            }
        }
    }
    view->moveCursor(QTextCursor::End);
    view->insertPlainText(line + QLatin1Char('\n'));
}

void Vireo::on_offlineCheckSum_btn_clicked()
{
    session->start(burnJob(Station::Operation::OfflineCheck));
}

// --- programmer firmware and IAP --------------------------------------------

void Vireo::on_vireoFirmware_pBt_clicked()
{
    if (session->updateFirmwareFromFile(burnJob()))
        firmwareUpdating = true;
}
