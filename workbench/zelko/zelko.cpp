#include "zelko.h"
#include "ui_zelko.h"

#include "platform/devicewatcher.h"
#include "platform/fileexplorer.h"
#include "platform/serialports.h"
#include "station/traceseries.h"
#include "update/updatesettings.h"
#include "widgets/resultindicator.h"
#include "widgets/sidepanel.h"
#include "widgets/workbenchoutput.h"
#include "widgets/workbenchupdates.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLoggingCategory>
#include <QScrollBar>
#include <QSettings>
#include <QTimer>

namespace {

Q_LOGGING_CATEGORY(zelkoLog, "kelvo.zelko")

const char *const ExtraPortsKey = "/ports/extra";
const char *const VerifyStoreKey = "/zelko/verifyStore";

} // namespace

Zelko::Zelko(QWidget *parent)
    : QMainWindow(parent), ui(new Ui::Zelko), session(std::make_unique<ZelkoSession>())
{
    ui->setupUi(this);
    setWindowTitle(tr("量产烧录器"));
    ui->versionLabel->setText(AppVersion::labelText());
    ui->rollinginitialLineEdit->setToolTip(TraceSeries::rollingFieldTip());

    sidePanel = std::make_unique<SidePanel>(ui->leftWidget, this);
    sidePanel->screenScale();

    ui->progressBar->setRange(0, 100);
    ui->progressBar->setValue(0);
    ui->checkBoxApp->setChecked(true);
    ui->rButtonStandardDowload->setChecked(true);
    ui->checkBoxBoot->setEnabled(false);
    ui->bootLoadPbt->setEnabled(false);
    ui->bootPathLineEdit->setEnabled(false);

    extraWatcher = new QFileSystemWatcher(this);
    connect(extraWatcher, &QFileSystemWatcher::fileChanged, this, [this](const QString &path) {
        if (!QFileInfo::exists(path))
            onPortRemoved(path);
    });
    refreshPorts();
    portCount = ui->comboPort->count();
    setUpUpdates();

    // Off until the operator turns it on; remembered from then on.
    ui->verifyStoreCheckBox->setChecked(
        UpdateSettings::readInt(UpdateSettings::appFilePath(), QLatin1String(VerifyStoreKey)) == 1);
    connect(ui->verifyStoreCheckBox, &QCheckBox::toggled, this, [](bool on) {
        QSettings(UpdateSettings::appFilePath(), QSettings::IniFormat)
            .setValue(QLatin1String(VerifyStoreKey), on ? 1 : 0);
    });

    // The session runs the reply timer (3000 ms) and the delayed EEPROM
    // write (1000 ms); the window shows what it reports.
    receiveTimer = session->replyTimer();
    eepromCmdTimer = session->eepromTimer();
    connect(this, &Zelko::readDataSignal, this, &Zelko::readDataSlots, Qt::DirectConnection);
    ZelkoSession *s = session.get();
    connect(s, &ZelkoSession::messageLine, this, &Zelko::showMessageLine);
    connect(s, &ZelkoSession::eepromViewText, this, &Zelko::showEepromText);
    connect(s, &ZelkoSession::progress, ui->progressBar, &QProgressBar::setValue);
    connect(s, &ZelkoSession::traceNotice, this,
            [this](const QString &text) { showNotice(tr("提示"), text); });
    connect(s, &ZelkoSession::portLost, this, &Zelko::onPortLost);
    connect(s, &ZelkoSession::ended, this, &Zelko::onOperationEnded);
    results = new ResultIndicator(this);
    connect(s, &Station::Session::starting, results, &ResultIndicator::clear);
    // What a start has to show, in order: lines, cleared boxes, the
    // image's checksum, then a refusal's notices.
    connect(s, &ZelkoSession::uncheck, this, &Zelko::uncheckBox);
    connect(s, &ZelkoSession::imageChecksum, ui->checkSumLineEdit, &QLineEdit::setText);
    connect(s, &ZelkoSession::notice, this,
            [this](const QString &text) { showNotice(tr("提示"), text); });
    refreshTodayCount();

    // A version asked for by the button is only shown; otherwise the
    // firmware check follows.
    connect(s, &ZelkoSession::versionRead, this, [this](int version, bool byButton) {
        firmwareVersionNumber = version;
        showProgrammer();
        if (!byButton)
            onlineUpdate->checkFirmwareVersion();
    });

    // Serial adapters come and go as "tty" devices, under their kernel names.
    watcher = new DeviceWatcher({QStringLiteral("tty")}, this);
    connect(watcher, &DeviceWatcher::deviceArrived, this, &Zelko::refreshPorts);
    connect(watcher, &DeviceWatcher::deviceRemoved, this, &Zelko::onPortRemoved);
    if (!watcher->start())
        qCWarning(zelkoLog) << "serial port arrival and removal are not followed (no udev monitor)";
}

Zelko::~Zelko() = default;

void Zelko::showNotice(const QString &title, const QString &text)
{
    if (heldNotices) {
        *heldNotices << text;
        return;
    }
    WorkbenchOutput::showNotice(this, title, text);
}

// --- ports --------------------------------------------------------------------

void Zelko::refreshPorts()
{
    const QStringList extra = extraPortPaths(
        UpdateSettings::readText(UpdateSettings::appFilePath(), QLatin1String(ExtraPortsKey)));
    watchExtraPorts(extra);
    ui->comboPort->clear();
    ui->comboPort->addItems(serialPortNames(extra));
    if (portOpen)
        ui->comboPort->setCurrentText(currentPortName);
}

void Zelko::watchExtraPorts(const QStringList &paths)
{
    const QStringList watched = extraWatcher->files();
    if (!watched.isEmpty())
        extraWatcher->removePaths(watched);
    for (const QString &path : paths)
        if (QFileInfo::exists(path))
            extraWatcher->addPath(path);
}

void Zelko::setIndicator(const char *text, const QString &style)
{
    indicatorText = text;
    ui->serialPortStateLabel->setText(tr(text));
    ui->serialPortStateLabel->setStyleSheet(style);
}

void Zelko::on_openOrClosePbt_clicked()
{
    if (portOpen) {
        closePort();
        return;
    }
    openPort();
}

bool Zelko::openPort()
{
    currentPortName = ui->comboPort->currentText();
    PortOpenFailure failure = PortOpenFailure::Busy;
    if (!session->open(currentPortName, &failure)) {
        qCInfo(zelkoLog) << "cannot open" << currentPortName;
        const QString held = session->lockRefusal();
        showNotice(tr("提示"), held.isEmpty() ? ZelkoSession::portFailureText(failure) : held);
        return false;
    }
    portOpen = true;
    setIndicator(QT_TR_NOOP("串口已连接"),
                 QStringLiteral("background-color: green;;border-radius:10px;"));
    ui->openOrClosePbt->setText(tr("关闭"));
    showProgrammer();
    return true;
}

void Zelko::closePort()
{
    session->close();
    portOpen = false;
    setIndicator(QT_TR_NOOP("串口已断开"),
                 QStringLiteral("background-color: white;;border-radius:10px;"));
    ui->openOrClosePbt->setText(tr("打开"));
    showProgrammer();
}

// The open port closes when its own name goes away; an operation it cuts
// short ends as failed, which its end shows.
void Zelko::onPortRemoved(const QString &name)
{
    if (portOpen && name == currentPortName) {
        session->portCut();
        onPortLost();
        return;
    }
    refreshPorts();
}

// The open port failed under us (adapter pulled, bridge gone): the session
// has closed it and ended what ran. The indicator reads as for a port
// removed.
void Zelko::onPortLost()
{
    portOpen = false;
    setIndicator(QT_TR_NOOP("串口已断开"),
                 QStringLiteral("background-color: white;;border-radius:10px;"));
    ui->openOrClosePbt->setText(tr("打开"));
    showProgrammer();
    refreshPorts();
}

void Zelko::showProgrammer()
{
    if (!session->isOpen()) {
        results->setProgrammer(QString());
        return;
    }
    results->setProgrammer(
        tr("串口：%1  固件版本：%2")
            .arg(session->portName(), ResultIndicator::orUnknown(session->identity().firmware)));
}

void Zelko::readData()
{
    session->readPort();
}

void Zelko::readDataSlots(char *data, int length)
{
    session->handleChunk(QByteArray(data, length));
}

// No reply in time: the running operation ends as failed.
void Zelko::receiveDataTimeOut()
{
    session->replyTimedOut();
}

// The EEPROM follows a download once the programmer has had a moment.
void Zelko::sendEepromCmdDataTimeOut()
{
    session->eepromDelayOver();
}

// --- views --------------------------------------------------------------------

void Zelko::showMessageLine(const QString &text, bool stamped)
{
    ui->plainTextEditMessage->appendPlainText(stamped ? WorkbenchOutput::stamped(text) : text);
    QScrollBar *bar = ui->plainTextEditEeprom->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void Zelko::showEepromText(const QString &text)
{
    ui->plainTextEditEeprom->insertPlainText(text);
    QScrollBar *bar = ui->plainTextEditEeprom->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void Zelko::on_clearEepMessagePbt_clicked()
{
    ui->plainTextEditEeprom->clear();
}

void Zelko::on_clearReceiveMessagePbt_clicked()
{
    ui->plainTextEditMessage->clear();
    ui->progressBar->setValue(0);
}

// --- window -------------------------------------------------------------------

void Zelko::on_menu_pBt_clicked()
{
    sidePanel->toggle();
}

void Zelko::on_pbtDeviceEnum_clicked()
{
    if (portOpen)
        closePort();
    saveAppFolder();
    // The window stays alive, hidden; the chooser shows it again later.
    close();
    emit showMainWindow();
}

void Zelko::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QMainWindow::changeEvent(event);
}

// The form's texts come back as the form has them: whatever the code set
// at run time is set again, from the state it shows.
void Zelko::retranslate()
{
    ui->retranslateUi(this);
    setWindowTitle(tr("量产烧录器"));
    ui->versionLabel->setText(AppVersion::labelText());
    ui->rollinginitialLineEdit->setToolTip(TraceSeries::rollingFieldTip());
    if (indicatorText)
        ui->serialPortStateLabel->setText(tr(indicatorText));
    ui->openOrClosePbt->setText(portOpen ? tr("关闭") : tr("打开"));
    refreshTodayCount();
    showProgrammer();
}

void Zelko::closeEvent(QCloseEvent *event)
{
    saveAppFolder();
    event->accept();
}

void Zelko::saveAppFolder()
{
    UpdateSettings::storeFolder(UpdateSettings::appFilePath(), QStringLiteral("/path/rPath"),
                                ui->appPathLineEdit->text());
}

QString Zelko::folderOf(const QString &path)
{
    return UpdateSettings::folderOf(path);
}

void Zelko::getSaveFilePath(const QString &path)
{
    const QString folder = folderOf(path);
    if (openFolder)
        openFolder(folder);
    else if (!showFolder(folder))
        qCWarning(zelkoLog) << "no file manager showed" << folder;
}
