// The window's side of the programming session: what the session shows and
// changes in the window, and the operations started from outside the pages
// (the floating ball, the erase's follow-up). The worker reports back through
// the log, message and progress slots.
#include "burnpage.h"
#include "ui_vireo.h"
#include "vireo.h"

#include "widgets/floatball.h"
#include "widgets/resultindicator.h"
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
    void uncheck(Station::OptionBox box) override { w.ui->page->uncheck(box); }
    void startLine(const QString &text) override { w.logLine(text); }
    void progressReset() override { w.resetProgress(); }
    void imageRead(const ImageRead &read) override { w.ui->page->showImageRead(read); }
    void firmwareShown(const QString &path, const QString &crc) override
    {
        w.ui->page->showFirmware(path, crc);
    }
    void eepromForgotten() override { w.ui->page->forgetEeprom(); }
    void otherImageRead(const ImageRead &read) override { w.ui->page->showOtherImageRead(read); }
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
    results = new ResultIndicator(this);
    connect(session.get(), &Station::Session::starting, results, &ResultIndicator::clear);
}

bool Vireo::debugPrinting() const
{
    return session && session->debugPrinting();
}

void Vireo::logLine(const QString &text)
{
    WorkbenchOutput::appendToView(ui->download_plainTextEdit, WorkbenchOutput::stamped(text));
}

void Vireo::resetProgress()
{
    ui->progressBar->setValue(0);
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

void Vireo::eraseOkSlot()
{
    session->eraseEnded(ui->page->job());
}

// The ball's pie starts again only for a download that starts.
void Vireo::fdownloadSolt()
{
    if (session->programFromBall(ui->page->job()))
        ball->resetCount();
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
