#include "touchpage.h"
#include "logging.h"
#include "touchlib.h"
#include "ui_vireo.h"

#include "station/stationtexts.h"
#include "station/vireosession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

using TouchRules::Action;

TouchPage::TouchPage(QWidget *parent) : QWidget(parent) {}

void TouchPage::setUp(const VireoPageContext &pageContext)
{
    context = pageContext;
    Ui::Vireo *ui = context.form;
    touchPanel = new TouchLib(ui->touchWidget);
    ui->touchLayout->addWidget(touchPanel);
    touchPanel->setLink(&context.session->touchLink());
    connect(touchPanel, &TouchLib::touchDownLoadFileSig, this, &TouchPage::touchDownLoadFileSlot);
    connect(touchPanel, &TouchLib::touchInOrOutSig, this, &TouchPage::touchInOrOutSlot);
    startWait = new QTimer(this);
    startWait->setSingleShot(true);
    connect(startWait, &QTimer::timeout, this, &TouchPage::beginDownload);
}

bool TouchPage::waitingForStart() const
{
    return startWait && startWait->isActive();
}

bool TouchPage::holdsProgrammer() const
{
    return current.modeActive || current.downloadPending || current.returnPending || afterCommand ||
           touchPanel->inTouchMode();
}

void TouchPage::programmerChanged()
{
    if (touchPanel)
        touchPanel->programmerChanged();
}

void TouchPage::windowClosing()
{
    startWait->stop();
    if (current.modeActive)
        touchPanel->ExitTouchLinkOut(TouchRules::LeaveToBurnPage);
}

// --- entering and leaving ---------------------------------------------------

// A second reader of the programmer's reports would take the replies of a
// running command or of debug printing, so entering waits for neither:
// the operator is told, and a return after the touch test download
// happens as soon as its command has ended.
void TouchPage::enter(bool returning)
{
    Station::VireoSession *session = context.session;
    if (session->debugPrinting()) {
        context.notice(StationText::debugPrintingOn());
        return;
    }
    if (!returning && context.refuseWhileBusy())
        return;
    if (session->workerBusy()) {
        if (!afterCommand)
            afterCommand =
                connect(session, &Station::VireoSession::commandEnded, this, [this, session] {
                    disconnect(afterCommand);
                    afterCommand = {};
                    if (!current.modeActive && session->programmerOpen())
                        touchPanel->touchLinkIn(TouchRules::EnterTouch);
                });
        return;
    }
    touchPanel->touchLinkIn(TouchRules::EnterTouch);
}

bool TouchPage::askToSaveParameters()
{
    QMessageBox question(QMessageBox::Information, tr("提示"), tr("请确定是否已保存调试参数！"),
                         QMessageBox::NoButton, window());
    QPushButton *yes = question.addButton(tr("是"), QMessageBox::YesRole);
    QPushButton *no = question.addButton(tr("否"), QMessageBox::NoRole);
    question.setDefaultButton(yes);
    question.exec();
    if (question.clickedButton() == no)
        return false;
    touchPanel->writeParamToCfgSlot();
    return true;
}

void TouchPage::leave(uint8_t code)
{
    if (askToSaveParameters())
        touchPanel->ExitTouchLinkOut(code);
}

void TouchPage::touchInOrOutSlot(uint8_t code, bool ok)
{
    const Action action = TouchRules::actionFor(code, ok, current.downloadPending);
    switch (action) {
    case Action::None:
        break;
    case Action::Entered:
        current.modeActive = true;
        emit entered();
        break;
    case Action::EnterFailed:
        current.modeActive = false;
        break;
    case Action::TouchDownload:
        runDownload();
        break;
    case Action::ShowBurnPage:
    case Action::ShowIapPage:
    case Action::PopSettingsMenu:
    case Action::ShowDebugPage:
        current.modeActive = false;
        emit left(action);
        break;
    case Action::LeaveFailed:
        context.notice(tr("退出Touch调试模式失败！"));
        break;
    }
}

// --- the touch test download ------------------------------------------------

void TouchPage::touchDownLoadFileSlot(const QString &model)
{
    touchModel = model;
    current.downloadPending = true;
    touchPanel->ExitTouchLinkOut(TouchRules::LeaveToBurnPage);
}

// The panel has let go of the programmer. The page stays on the touch page
// and the download's end brings the panel back (downloadEnded).
void TouchPage::runDownload()
{
    current.downloadPending = false;
    current.modeActive = false;
    const QString firmware =
        TouchRules::touchTestFirmwarePath(QCoreApplication::applicationDirPath(), touchModel);
    if (!firmware.isEmpty()) {
        context.form->mcuType_cBox->setCurrentText(touchModel);
        context.form->loadFile_lineEdit->setText(firmware);
        // It comes from the chip maker, not with this program: say where it
        // was looked for.
        if (!QFileInfo(firmware).isFile()) {
            qCWarning(lcVireo) << "touch test firmware not found:" << firmware;
            context.logText(tr("未找到Touch测试固件：%1").arg(QDir::toNativeSeparators(firmware)));
        }
    }
    context.session->resumeWorker();
    startWait->start(startWaitMs);
}

void TouchPage::beginDownload()
{
    context.form->usbStateLabel->show();
    context.form->progressBar->show();
    // The worker drains stale input reports before it sends the command record.
    if (!startDownload()) {
        // Nothing was sent: the panel goes back into touch mode now.
        touchPanel->showNotice([] { return tr("Touch测试固件下载未开始"); });
        if (context.session->programmerOpen())
            enter(true);
    }
}

bool TouchPage::startDownload()
{
    current.returnPending =
        context.session->start(context.burnJob(Station::Operation::TouchDownload));
    return current.returnPending;
}

// Good or failed, the operator looks at the touch page: the panel says how
// the download ended and takes the programmer back.
void TouchPage::downloadEnded(const Station::Result &result)
{
    if (!std::exchange(current.returnPending, false))
        return;
    // The reason is the result's, as it was told; the words around it follow the language.
    if (result.ok())
        touchPanel->showNotice([] { return tr("Touch测试固件下载完成"); });
    else
        touchPanel->showNotice(
            [why = result.text()] { return tr("Touch测试固件下载失败：%1").arg(why); });
    if (!current.modeActive && context.session->programmerOpen())
        enter(true);
}
