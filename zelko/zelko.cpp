/*
 * Runs the programmer window, joining the serial port, the protocol object, two timers and the
 * views. Received bytes go from readData through readDataSignal and readDataSlots into the
 * protocol's handleChunk; its signals then drive the message view, the EEPROM view, the progress
 * bar and the timers, and its commands go out through writeToPort. Slots test portOpen before they
 * rely on currentPortName, because a failed open also leaves a name there. A port that vanishes,
 * whether a watcher or a port error tells it, ends in onPortRemoved.
 */
#include "zelko.h"
#include "ui_zelko.h"

#include "app/sidepanel.h"
#include "app/workbenchoutput.h"
#include "platform/devicewatcher.h"
#include "platform/fileexplorer.h"
#include "platform/serialports.h"
#include "update/updatesettings.h"
#include "zelkoprotocol.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLoggingCategory>
#include <QScrollBar>
#include <QSerialPort>
#include <QTimer>

namespace {

Q_LOGGING_CATEGORY(zelkoLog, "kelvo.zelko")

const char *const ExtraPortsKey = "/ports/extra";

} // namespace

Zelko::Zelko(QWidget *parent)
    : QMainWindow(parent), ui(new Ui::Zelko), zelkoProtocol(std::make_unique<ZelkoProtocol>()),
      preparation(std::make_unique<ZelkoImage::Preparation>())
{
    ui->setupUi(this);
    setWindowTitle(tr("量产烧录器"));

    sidePanel = std::make_unique<SidePanel>(ui->leftWidget, this);
    sidePanel->screenScale();

    ui->progressBar->setRange(0, 100);
    ui->progressBar->setValue(0);
    ui->checkBoxApp->setChecked(true);
    // setChecked() does not emit clicked(), so the slot that switches the download mode does not
    // run here; the three boot controls are therefore disabled by hand to match standard mode.
    ui->rButtonStandardDowload->setChecked(true);
    ui->checkBoxBoot->setEnabled(false);
    ui->bootLoadPbt->setEnabled(false);
    ui->bootPathLineEdit->setEnabled(false);

    extraWatcher = new QFileSystemWatcher(this);
    // fileChanged also comes when a file is merely modified, so only a path that no longer exists
    // counts as a removed port.
    connect(extraWatcher, &QFileSystemWatcher::fileChanged, this, [this](const QString &path) {
        if (!QFileInfo::exists(path))
            onPortRemoved(path);
    });
    // Needs extraWatcher, which watchExtraPorts uses, so the watcher is made first.
    refreshPorts();
    portCount = ui->comboPort->count();

    receiveTimer = new QTimer(this);
    eepromCmdTimer = new QTimer(this);
    connect(receiveTimer, &QTimer::timeout, this, &Zelko::receiveDataTimeOut);
    connect(eepromCmdTimer, &QTimer::timeout, this, &Zelko::sendEepromCmdDataTimeOut);
    // The signal carries a bare pointer into a buffer local to readData, so the slot must run
    // before emit returns; a queued connection would read freed memory.
    connect(this, &Zelko::readDataSignal, this, &Zelko::readDataSlots, Qt::DirectConnection);

    ZelkoProtocol *p = zelkoProtocol.get();
    p->write = [this](const QByteArray &bytes) { return writeToPort(bytes); };
    // Asked through a callback, so the length follows the image source current at the time of the
    // call, not the one at construction.
    p->blockLength = [this] { return ZelkoImage::blockLength(imageSource()); };
    p->eepromAfterDownload = [this] { return ui->eePromCheckBox->isChecked(); };
    connect(p, &ZelkoProtocol::messageLine, this, &Zelko::showMessageLine);
    connect(p, &ZelkoProtocol::eepromViewText, this, &Zelko::showEepromText);
    connect(p, &ZelkoProtocol::progressChanged, ui->progressBar, &QProgressBar::setValue);
    connect(p, &ZelkoProtocol::notice, this,
            [this](const QString &text) { showNotice(tr("提示"), text); });
    // Each awaited reply starts the full timeout again, even when the timer is already running.
    connect(p, &ZelkoProtocol::awaitingReply, this,
            [this] { receiveTimer->start(ZelkoProtocol::ReplyTimeoutMs); });
    connect(p, &ZelkoProtocol::eepromWriteDue, this, [this] { eepromCmdTimer->start(1000); });
    connect(p, &ZelkoProtocol::versionRead, this,
            [this](int version) { firmwareVersionNumber = version; });

    // Serial adapters come and go as "tty" devices, under their kernel names.
    watcher = new DeviceWatcher({QStringLiteral("tty")}, this);
    connect(watcher, &DeviceWatcher::deviceArrived, this, &Zelko::refreshPorts);
    connect(watcher, &DeviceWatcher::deviceRemoved, this, &Zelko::onPortRemoved);
    if (!watcher->start())
        qCWarning(zelkoLog) << "serial port arrival and removal are not followed (no udev monitor)";
}

Zelko::~Zelko()
{
    // The port is a member and is destroyed before the QObject base drops the connections; a
    // signal it emits while closing would otherwise reach slots of a half-destroyed window.
    if (serialPort)
        serialPort->disconnect(this);
}

void Zelko::showNotice(const QString &title, const QString &text)
{
    WorkbenchOutput::showNotice(this, title, text);
}

// --- ports --------------------------------------------------------------------

void Zelko::refreshPorts()
{
    const QStringList extra = extraPortPaths(
        UpdateSettings::readText(UpdateSettings::appFilePath(), QLatin1String(ExtraPortsKey)));
    watchExtraPorts(extra);
    // Clearing loses the selection, so an open port's name is selected again below. When
    // onPortRemoved has just closed the port, portOpen is already false and the vanished name is
    // not restored.
    ui->comboPort->clear();
    ui->comboPort->addItems(serialPortNames(extra));
    if (portOpen)
        ui->comboPort->setCurrentText(currentPortName);
}

void Zelko::watchExtraPorts(const QStringList &paths)
{
    const QStringList watched = extraWatcher->files();
    // Old watches go first, so paths dropped from the settings are no longer followed. Qt warns
    // when it is given an empty list, hence the test.
    if (!watched.isEmpty())
        extraWatcher->removePaths(watched);
    for (const QString &path : paths)
        if (QFileInfo::exists(path))
            extraWatcher->addPath(path);
}

void Zelko::setIndicator(const QString &text, const QString &style)
{
    ui->serialPortStateLabel->setText(text);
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
    // Held locally until it has opened: each failure return deletes it and leaves serialPort
    // untouched.
    auto port = std::make_unique<QSerialPort>();
    port->setPortName(currentPortName);
    if (currentPortName.isEmpty() || !port->open(QIODevice::ReadWrite)) {
        const PortOpenFailure failure = currentPortName.isEmpty()
                                            ? PortOpenFailure::Busy
                                            : portOpenFailure(currentPortName, port->error());
        qCInfo(zelkoLog) << "cannot open" << currentPortName << port->errorString();
        switch (failure) {
        case PortOpenFailure::Busy:
            showNotice(tr("提示"), tr("端口被占用！"));
            break;
        case PortOpenFailure::NoPermission:
            showNotice(tr("提示"), tr("端口无法打开：没有访问权限。请把当前用户加入“dialout”"
                                      "组，重新登录后再试！"));
            break;
        case PortOpenFailure::Gone:
            showNotice(tr("提示"), tr("端口无法打开：端口不存在或已被拔出！"));
            break;
        }
        return false;
    }
    port->setBaudRate(QSerialPort::Baud115200, QSerialPort::AllDirections);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    serialPort = std::move(port);
    // Connected only after a successful open, so the error of a failed open is told by the notice
    // above and never reaches onPortError.
    connect(serialPort.get(), &QSerialPort::readyRead, this, &Zelko::readData);
    connect(serialPort.get(), &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError error) { onPortError(error); });
    portOpen = true;
    setIndicator(tr("串口已连接"), QStringLiteral("background-color: green;;border-radius:10px;"));
    ui->openOrClosePbt->setText(tr("关闭"));
    return true;
}

void Zelko::closePort()
{
    if (serialPort) {
        // Disconnected before closing, so nothing the port emits while it closes comes back into
        // the window.
        serialPort->disconnect(this);
        serialPort->close();
        // Not from inside one of the port's own signals.
        serialPort.release()->deleteLater();
    }
    portOpen = false;
    receiveTimer->stop();
    setIndicator(tr("串口已断开"), QStringLiteral("background-color: white;;border-radius:10px;"));
    ui->openOrClosePbt->setText(tr("打开"));
}

// The open port closes when its own name goes away; an exchange it cuts
// short is told, since no reply can come any more.
void Zelko::onPortRemoved(const QString &name)
{
    bool exchangeCut = false;
    if (portOpen && name == currentPortName) {
        // Read before the state is set to Idle, which would hide that an exchange was running. If
        // another port is removed, both the state and the open port stay as they are and only the
        // list is rebuilt.
        exchangeCut = zelkoProtocol->state() != ZelkoProtocol::Idle;
        zelkoProtocol->setState(ZelkoProtocol::Idle);
        closePort();
    }
    refreshPorts();
    if (exchangeCut)
        showNotice(tr("提示"), tr("串口已断开，当前操作未完成，请检查连接后重试！"));
}

// The open port failed under us (adapter pulled, bridge gone) before or
// without a removal event: it goes the way of a removed port.
void Zelko::onPortError(int error)
{
    if (error != QSerialPort::ResourceError || !portOpen)
        return;
    // Deferred to the event loop so the port is not closed inside its own error signal. A removal
    // event may close it first; the second portOpen test then prevents a repeated close.
    QTimer::singleShot(0, this, [this] {
        if (portOpen)
            onPortRemoved(currentPortName);
    });
}

bool Zelko::writeToPort(const QByteArray &bytes)
{
    if (!portOpen || !serialPort)
        return false;
    // True means the port took all the bytes into its buffer, not that they have been sent.
    return serialPort->write(bytes) == bytes.size();
}

void Zelko::readData()
{
    if (!serialPort)
        return;
    QByteArray bytes = serialPort->readAll();
    if (bytes.isEmpty())
        return;
    // Any bytes stop the timeout, even part of a reply; it runs again when the protocol next emits
    // awaitingReply.
    receiveTimer->stop();
    emit readDataSignal(bytes.data(), bytes.size());
}

void Zelko::readDataSlots(char *data, int length)
{
    zelkoProtocol->handleChunk(QByteArray(data, length));
}

// No reply in time: nothing is shown and the awaited reply stays awaited.
void Zelko::receiveDataTimeOut()
{
    receiveTimer->stop();
}

// The EEPROM follows a download once the programmer has had a moment.
void Zelko::sendEepromCmdDataTimeOut()
{
    // QTimer repeats by default; without this the command would be sent again every second.
    eepromCmdTimer->stop();
    if (!portOpen)
        return;
    // The two commands differ only in the fifth character: 1 with the reset-run box checked, 0
    // without.
    sendEepromCommand(ui->checkBoxResetRun->isChecked() ? QStringLiteral("7xxx11")
                                                        : QStringLiteral("7xxx01"));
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
    // Inserts without starting a new paragraph, so successive pieces join up and line breaks must
    // come in the text itself.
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

void Zelko::closeEvent(QCloseEvent *event)
{
    saveAppFolder();
    event->accept();
}

void Zelko::closeAndDeleteSoft()
{
    close();
}

void Zelko::saveAppFolder()
{
    // The application image dialog takes its start folder from this same key.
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
    // A set openFolder replaces the file manager entirely; if the file manager fails, that is only
    // logged.
    if (openFolder)
        openFolder(folder);
    else if (!showFolder(folder))
        qCWarning(zelkoLog) << "no file manager showed" << folder;
}
