#include "vireo.h"
#include "burnpage.h"
#include "logging.h"
#include "touchpage.h"
#include "touchrules.h"
#include "ui_vireo.h"

#include "platform/programmerlock.h"
#include "platform/safefile.h"
#include "station/stationtexts.h"
#include "station/tracelog.h"
#include "update/updatesettings.h"
#include "widgets/floatball.h"
#include "widgets/resultindicator.h"
#include "widgets/sidepanel.h"
#include "widgets/workbenchoutput.h"
#include "widgets/workbenchupdates.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTimer>
#include <utility>

Q_LOGGING_CATEGORY(lcVireo, "kelvo.vireo")

namespace {

const char *const VerifyKey = "/vireo/verifyStore";

// The first character of a dump is a hex digit; a failure text never is.
bool looksLikeDump(const QString &text)
{
    if (text.isEmpty())
        return false;
    const char c = text.at(0).toLatin1();
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

} // namespace

Vireo::Vireo(QWidget *parent) : QMainWindow(parent), ui(new Ui::Vireo)
{
    ui->setupUi(this);
    setWindowTitle(tr("Vireo烧录软件"));
    ui->versionLabel->setText(AppVersion::labelText());

    sidePanel = std::make_unique<SidePanel>(ui->leftWidget, this);

    sidePanel->screenScale();
    ui->progressBar->setRange(0, 100);
    ui->progressBar->setValue(0);

    setUpSession();
    Station::VireoSession *s = session.get();
    connect(s, &Station::VireoSession::message, this,
            QOverload<const QString &>::of(&Vireo::printMessage));
    connect(s, &Station::VireoSession::logText, this, &Vireo::printPlainTextEdit);
    connect(s, &Station::VireoSession::busyWarning, this, &Vireo::showBusy);
    connect(s, &Station::VireoSession::progressFraction, this, &Vireo::printProgressBar);
    connect(s, &Station::VireoSession::reopenAsked, this, &Vireo::intUsbOver);
    connect(s, &Station::VireoSession::firmwareVersionRead, this, &Vireo::getFirmwareVersion);
    connect(s, &Station::VireoSession::eraseDone, this, &Vireo::eraseOkSlot);
    connect(s, &Station::VireoSession::flashBlockRead, this, &Vireo::onFlashBlockRead);
    connect(s, &Station::VireoSession::commandEnded, this, &Vireo::onCommandEnded);
    refreshTodayCount();

    ball = std::make_unique<Floatball>();
    floatBallEnabled = UpdateSettings::readInt(UpdateSettings::appFilePath(),
                                               QStringLiteral("/updata/floatballStatic"));
    connect(ball.get(), &Floatball::fdownloadSignal, this, &Vireo::fdownloadSolt);
    connect(this, &Vireo::sendPbarsignal, ball.get(), &Floatball::writePbar);
    setUpVerifyOption(); // the burn page reads it into its jobs
    setUpDebugPage();
    setUpPages();

    setUpUpdates();
    registerDeviceNotifications();
    setUpFirmwareDeferral();
    openProgrammer();
}

// The session's worker finishes its last exchange with the programmer
// before anything else of the window goes.
Vireo::~Vireo()
{
    session.reset();
    lock.reset();
}

// Off unless the operator turned it on; kept in the window's settings.
void Vireo::setUpVerifyOption()
{
    verifyBox = new QCheckBox(this);
    verifyBox->setObjectName(QStringLiteral("verifyStore_checkBox"));
    nameVerifyOption();
    verifyBox->setChecked(
        UpdateSettings::readInt(UpdateSettings::appFilePath(), QLatin1String(VerifyKey)) == 1);
    ui->horizontalLayout->insertWidget(ui->horizontalLayout->indexOf(ui->todayCountLabel),
                                       verifyBox);
    connect(verifyBox, &QCheckBox::toggled, this, [](bool on) {
        QSettings(UpdateSettings::appFilePath(), QSettings::IniFormat)
            .setValue(QLatin1String(VerifyKey), on ? 1 : 0);
    });
}

void Vireo::nameVerifyOption()
{
    verifyBox->setText(tr("存储后校验"));
    verifyBox->setToolTip(tr("更新离线数据后回读下载器的校验和，与固件的校验和比对"));
}

// The form's texts come back as the form has them: whatever the code set
// at run time is set again, from the state it shows. The pages and the
// touch panel see the same event after the window and do their own.
void Vireo::retranslate()
{
    ui->retranslateUi(this);
    setWindowTitle(tr("Vireo烧录软件"));
    ui->versionLabel->setText(AppVersion::labelText());
    nameVerifyOption();
    refreshTodayCount();
    if (connectionText)
        ui->usbStateLabel->setText(tr(connectionText));
    showProgrammer();
}

// --- output -----------------------------------------------------------------

void Vireo::printMessage(const QString &text)
{
    printMessage(tr("提示"), text);
}

// The OK button is added and hidden: the box is closed with its title-bar
// button or Escape.
void Vireo::printMessage(const QString &title, const QString &text)
{
    if (heldNotices) {
        *heldNotices << text;
        return;
    }
    WorkbenchOutput::showNotice(this, title, text);
}

void Vireo::showBusy(const QString &text)
{
    auto *box = new QMessageBox(QMessageBox::Warning, tr("提示"), text);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

void Vireo::getFirmwareVersion(int version)
{
    programmerFirmware = version;
    firmwareSerial = session->programmerSerial();
    describeProgrammer();
    emit firmwareMesCheck();
}

void Vireo::printPlainTextEdit(const QString &text)
{
    QPlainTextEdit *view = ui->download_plainTextEdit;
    // Only the dump goes without time stamp: a failure in its place keeps one.
    if (rawNextLogText && looksLikeDump(text)) {
        WorkbenchOutput::appendToView(view, text);
        rawNextLogText = false;
        return;
    }
    WorkbenchOutput::appendToView(
        view, WorkbenchOutput::stamped(QStringLiteral(":") + text + QStringLiteral("\r\n")));
}

// A programmer firmware transfer refused, broken or unanswered once the
// programmer has taken the update record: the operator has to start over.
void Vireo::onCommandEnded(const Station::VireoCommandEnd &end)
{
    downloadedFirmwareEnded(end);
    // A command the session did not start (the version query) frees the
    // programmer here; the session's end in onOperationEnded.
    writePendingFirmware();
    if (end.firmwareWritten) {
        firmwareUpdating = false;
        return;
    }
    if (!end.firmwareFailed)
        return;
    firmwareUpdating = true;
    QMessageBox box(QMessageBox::Question, tr("提示信息"), QString(), QMessageBox::NoButton, this);
    box.setInformativeText(tr("Vireo升级失败，请重新操作升级，如不知道怎么操作，") +
                           tr("具体操作请查看vireo 用户手册！"));
    box.exec();
}

// The counts are what was recorded; records waiting in the spool or lost
// are named in the label.
void Vireo::refreshTodayCount()
{
    ui->todayCountLabel->setText(todayCountText(TraceLog::todayCounts()));
}

// Every operation of the session ends here once its record has been handed
// over.
void Vireo::onOperationEnded(const Station::Result &result)
{
    rawNextLogText = false;
    refreshTodayCount();
    if (result.operation == Station::Operation::TouchDownload && !result.refused())
        ui->touchPage->downloadEnded(result);
    // Refused with nothing told: the operator said no before anything was sent.
    if (result.refused() && result.failure.isEmpty())
        results->clear();
    else
        results->showEnd(Station::operationRow(result.operation).kind ==
                             Station::OperationKind::Chip,
                         result.ok(), result.failure);
    writePendingFirmware();
}

void Vireo::printProgressBar(qreal fraction)
{
    const int value = int(fraction * 100);
    if (!firmwareUpdating)
        emit sendPbarsignal(int(session->state().imageLength), value);
    ui->progressBar->setValue(value);
}

void Vireo::on_clearPlainTextEdit_pBt_clicked()
{
    ui->download_plainTextEdit->clear();
    ui->download_plainTextEdit->moveCursor(QTextCursor::End);
    ui->progressBar->setValue(0);
}

// The information view (where the flash read prints) as a text file.
void Vireo::on_savePlainTextEditBtn_clicked()
{
    const QString proposed = QDir::homePath() + QStringLiteral("/flashData.txt");
    const QString path = chooseSaveFile(proposed);
    if (path.isEmpty())
        return;
    const QString error =
        SafeFile::saveFile(path, ui->download_plainTextEdit->toPlainText().toUtf8());
    if (error.isEmpty())
        return;
    qCWarning(lcVireo) << "Cannot open file for writing:" << error;
    printMessage(StationText::saveFailed(error));
}

// --- menu bar and pages -----------------------------------------------------

QWidget *Vireo::pageWidget(Page page) const
{
    switch (page) {
    case Page::Burn:
        return ui->page;
    case Page::Iap:
        return ui->page_2;
    case Page::Touch:
        return ui->touchPage;
    case Page::Debug:
        break;
    }
    return ui->page_4;
}

Vireo::Page Vireo::currentPage() const
{
    for (Page page : {Page::Burn, Page::Iap, Page::Touch, Page::Debug})
        if (ui->stackedWidget->currentWidget() == pageWidget(page))
            return page;
    return Page::Burn;
}

// The connection label shows with the programming pages; the progress bar
// hides on the touch and debug pages, which show their own state.
void Vireo::showPage(Page page)
{
    ui->stackedWidget->setCurrentWidget(pageWidget(page));
    const bool programming = page == Page::Burn || page == Page::Iap;
    if (programming) {
        ui->usbStateLabel->show();
        ui->progressBar->show();
    } else {
        ui->progressBar->hide();
    }
}

void Vireo::on_menu_pBt_clicked()
{
    sidePanel->toggle();
}

bool Vireo::menuCollapsed() const
{
    return sidePanel->collapsed();
}

// In touch mode the pages change once the touch panel has left it
// (TouchPage::touchInOrOutSlot).
void Vireo::on_downLoad_pBt_clicked()
{
    if (touchModeActive()) {
        ui->touchPage->leave(TouchRules::LeaveToBurnPage);
        return;
    }
    session->resumeWorker();
    showPage(Page::Burn);
    writePendingFirmware();
}

void Vireo::on_downLoad_pBt_2_clicked()
{
    if (touchModeActive()) {
        ui->touchPage->leave(TouchRules::LeaveToIapPage);
        return;
    }
    showPage(Page::Iap);
}

// The debug reader gets the programmer's input reports to itself.
void Vireo::on_pbtDebugAssistant_clicked()
{
    if (touchModeActive()) {
        ui->touchPage->leave(TouchRules::LeaveToDebugPage);
        return;
    }
    session->pauseWorker();
    showPage(Page::Debug);
}

void Vireo::on_touch_pBt_clicked()
{
    if (touchModeActive())
        return;
    if (!session->programmerOpen())
        printMessage(tr("请检查是否连接调试器！"));
    else
        ui->touchPage->enter(false);
}

// The update menu; leaving the touch page this way ends touch mode.
void Vireo::on_checkUpdata_pBt_clicked()
{
    // The panel must stop reading the programmer before another page
    // can use it: it leaves touch mode first and the menu pops up then.
    if (touchModeActive()) {
        ui->touchPage->leave(TouchRules::LeaveToSettingsMenu);
        return;
    }
    onlineUpdate->popUpMenu();
}

void Vireo::on_pbtDeviceEnum_clicked()
{
    ui->page->storeFirmwareFolder();
    // The window stays alive, hidden; the chooser shows it again later. An
    // operator who answers the touch question with "否" stays here.
    if (close())
        emit showMainWindow();
}

// --- window events ----------------------------------------------------------

void Vireo::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    if (event->type() == QEvent::WindowStateChange) {
        if (isMinimized()) {
            session->resumeWorker();
            if (floatBallEnabled == 1)
                ball->show();
            writePendingFirmware();
        } else {
            ball->hide();
        }
    }
    QMainWindow::changeEvent(event);
}

void Vireo::closeEvent(QCloseEvent *event)
{
    if (touchModeActive() && !ui->touchPage->askToSaveParameters()) {
        event->ignore();
        return;
    }
    session->abandon(tr("窗口已关闭，操作未完成！"));
    // Nothing new starts on the programmer from a window that closes.
    arrivalWait->stop();
    ui->touchPage->windowClosing();
    ui->page->storeFirmwareFolder();
    event->accept();
}
