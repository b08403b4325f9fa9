// The Vireo window's touch page: the touch panel embedded in it, entering
// and leaving touch mode through the panel, and the touch test download the
// panel asks for, after which the panel goes back into touch mode.
#include "logging.h"
#include "touchlib.h"
#include "touchrules.h"
#include "ui_vireo.h"
#include "vireo.h"

#include "widgets/workbenchupdates.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

using TouchRules::Action;

void Vireo::setupTouchPanel()
{
    touchPanel = new TouchLib(ui->touchWidget);
    ui->touchLayout->addWidget(touchPanel);
    connect(this, &Vireo::writeParamToCfgsignal, touchPanel, &TouchLib::writeParamToCfgSlot);
    connect(touchPanel, &TouchLib::touchDownLoadFileSig, this, &Vireo::touchDownLoadFileSlot);
    connect(touchPanel, &TouchLib::touchInOrOutSig, this, &Vireo::touchInOrOutSlot);
    touchStartWait = new QTimer(this);
    touchStartWait->setSingleShot(true);
    connect(touchStartWait, &QTimer::timeout, this, &Vireo::beginTouchDownload);
}

bool Vireo::waitingForTouchStart() const
{
    return touchStartWait && touchStartWait->isActive();
}

// --- entering and leaving ---------------------------------------------------

// A second reader of the programmer's reports would take the replies of a
// running command or of debug printing, so entering waits for neither:
// the operator is told, and a return after the touch test download
// happens as soon as its command has ended.
void Vireo::enterTouchMode(bool returning)
{
    if (refuseWhileDebugPrinting())
        return;
    if (!returning && refuseWhileBusy())
        return;
    if (session->workerBusy()) {
        if (!touchAfterCommand)
            touchAfterCommand =
                connect(session.get(), &Station::VireoSession::commandEnded, this, [this] {
                    disconnect(touchAfterCommand);
                    touchAfterCommand = {};
                    if (!touchModeActive && session->programmerOpen())
                        touchPanel->touchLinkIn(TouchRules::EnterTouch);
                });
        return;
    }
    touchPanel->touchLinkIn(TouchRules::EnterTouch);
}

// The question asked before touch mode is left: false when the operator
// answers No; otherwise the panel has been told to save its parameters.
bool Vireo::askToSaveTouchParameters()
{
    QMessageBox question(QMessageBox::Information, tr("提示"), tr("请确定是否已保存调试参数！"),
                         QMessageBox::NoButton, this);
    QPushButton *yes = question.addButton(tr("是"), QMessageBox::YesRole);
    QPushButton *no = question.addButton(tr("否"), QMessageBox::NoRole);
    question.setDefaultButton(yes);
    question.exec();
    if (question.clickedButton() == no)
        return false;
    emit writeParamToCfgsignal();
    return true;
}

void Vireo::leaveTouchMode(uint8_t code)
{
    if (askToSaveTouchParameters())
        touchPanel->ExitTouchLinkOut(code);
}

void Vireo::touchInOrOutSlot(uint8_t code, bool ok)
{
    switch (TouchRules::actionFor(code, ok, touchDownloadPending)) {
    case Action::None:
        break;
    case Action::Entered:
        touchModeActive = true;
        showPage(Page::Touch);
        break;
    case Action::EnterFailed:
        touchModeActive = false;
        break;
    case Action::TouchDownload:
        runTouchDownload();
        break;
    case Action::ShowBurnPage:
        touchModeActive = false;
        session->resumeWorker();
        showPage(Page::Burn);
        break;
    case Action::ShowIapPage:
        touchModeActive = false;
        showPage(Page::Iap);
        break;
    case Action::PopSettingsMenu:
        touchModeActive = false;
        updates()->popUpMenu();
        break;
    case Action::ShowDebugPage:
        touchModeActive = false;
        session->pauseWorker();
        showPage(Page::Debug);
        break;
    case Action::LeaveFailed:
        printMessage(tr("提示"), tr("退出Touch调试模式失败！"));
        break;
    }
}

// --- the touch test download ------------------------------------------------

void Vireo::touchDownLoadFileSlot(const QString &model)
{
    touchModel = model;
    touchDownloadPending = true;
    touchPanel->ExitTouchLinkOut(TouchRules::LeaveToBurnPage);
}

// The panel has let go of the programmer. The page stays on the touch page
// and the download's end brings the panel back (touchDownloadEnded).
void Vireo::runTouchDownload()
{
    touchDownloadPending = false;
    touchModeActive = false;
    const QString firmware =
        TouchRules::touchTestFirmwarePath(QCoreApplication::applicationDirPath(), touchModel);
    if (!firmware.isEmpty()) {
        ui->mcuType_cBox->setCurrentText(touchModel);
        ui->loadFile_lineEdit->setText(firmware);
        // It comes from the chip maker, not with this program: say where it
        // was looked for.
        if (!QFileInfo(firmware).isFile()) {
            qCWarning(lcVireo) << "touch test firmware not found:" << firmware;
            printPlainTextEdit(
                tr("未找到Touch测试固件：%1").arg(QDir::toNativeSeparators(firmware)));
        }
    }
    session->resumeWorker();
    touchStartWait->start(touchStartWaitMs);
}

void Vireo::beginTouchDownload()
{
    ui->usbStateLabel->show();
    ui->progressBar->show();
    // The worker drains stale input reports before it sends the command record.
    if (!startTouchDownload()) {
        // Nothing was sent: the panel goes back into touch mode now.
        touchPanel->showNotice(tr("Touch测试固件下载未开始"));
        if (session->programmerOpen())
            enterTouchMode(true);
    }
}

// A download by itself: nothing brings the panel back afterwards.
void Vireo::fdownloadTouch()
{
    session->start(burnJob(Station::Operation::TouchDownload));
}

bool Vireo::startTouchDownload()
{
    touchReturnPending = session->start(burnJob(Station::Operation::TouchDownload));
    return touchReturnPending;
}

// Good or failed, the operator looks at the touch page: the panel says how
// the download ended and takes the programmer back.
void Vireo::touchDownloadEnded(const Station::Result &result)
{
    if (!std::exchange(touchReturnPending, false))
        return;
    touchPanel->showNotice(result.ok() ? tr("Touch测试固件下载完成")
                                       : tr("Touch测试固件下载失败：%1").arg(result.text()));
    if (!touchModeActive && session->programmerOpen())
        enterTouchMode(true);
}
