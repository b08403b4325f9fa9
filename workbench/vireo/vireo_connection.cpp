// The Vireo window's side of the programmer connection: opening the device,
// following its arrival and removal, and the connection label.
#include "logging.h"
#include "touchpage.h"
#include "ui_vireo.h"
#include "vireo.h"

#include "platform/devicename.h"
#include "platform/devicewatcher.h"
#include "platform/programmerlock.h"
#include "station/headlessvireo.h"
#include "widgets/resultindicator.h"

#include <QTimer>

namespace {

const int ExtraOpenAttempts = 50;

} // namespace

void Vireo::registerDeviceNotifications()
{
    // hidraw: the node can be opened by the time its arrival is reported.
    watcher = new DeviceWatcher({QStringLiteral("hidraw")}, this);
    connect(watcher, &DeviceWatcher::deviceArrived, this, &Vireo::onDeviceArrived);
    connect(watcher, &DeviceWatcher::deviceRemoved, this, &Vireo::onDeviceRemoved);
    if (!watcher->start())
        qCCritical(lcVireo) << "注册失败！";
    arrivalWait = new QTimer(this);
    arrivalWait->setSingleShot(true);
    connect(arrivalWait, &QTimer::timeout, this, &Vireo::programmerSettled);
}

bool Vireo::waitingAfterArrival() const
{
    return arrivalWait && arrivalWait->isActive();
}

void Vireo::setConnectionLabel(const char *text, bool connected)
{
    connectionText = text;
    ui->usbStateLabel->setText(tr(text));
    ui->usbStateLabel->setStyleSheet(
        connected ? QStringLiteral("background-color: green;;border-radius:10px;")
                  : QStringLiteral("background-color: white;;border-radius:10px;"));
}

// Everything that talks to the programmer gets the new one.
void Vireo::connectProgrammer()
{
    session->connectProgrammer();
    ui->touchPage->programmerChanged();
    describeProgrammer();
    setConnectionLabel(QT_TR_NOOP("调试器已连接"), true);
}

// Who the programmer is, for the traceability records.
void Vireo::describeProgrammer()
{
    // A version another programmer told is not this one's.
    const bool known = programmerFirmware != 999 && firmwareSerial == session->programmerSerial();
    if (session->programmerOpen())
        session->setProgrammer(session->programmerPath(), session->programmerSerial(),
                               known ? QString::number(programmerFirmware) : QString());
    showProgrammer();
}

void Vireo::showProgrammer()
{
    if (!session->programmerOpen()) {
        results->setProgrammer(QString());
        return;
    }
    const Station::Identity who = session->identity();
    results->setProgrammer(
        tr("调试器序列号：%1  固件版本：%2")
            .arg(ResultIndicator::orUnknown(who.serial), ResultIndicator::orUnknown(who.firmware)));
}

// No programmer, or one this user may not open: the second is told apart,
// with the udev rule that lets the user open it.
void Vireo::showOpenFailure()
{
    if (!Station::VireoSession::openRefusedByPermission()) {
        setConnectionLabel(QT_TR_NOOP("调试器打开失败"), false);
        return;
    }
    setConnectionLabel(QT_TR_NOOP("调试器无访问权限"), false);
    printPlainTextEdit(tr("已检测到调试器，但当前用户无权打开它。请安装 udev 规则 %1："
                          "sudo cp %1 /etc/udev/rules.d/ && sudo udevadm control "
                          "--reload-rules && sudo udevadm trigger，然后重新插拔调试器"
                          "（见 README）。")
                           .arg(Station::udevRulePath()));
}

// One driver per programmer: kelvo-tool names the lock the same way.
bool Vireo::lockProgrammer()
{
    const QString serial = session->programmerSerial();
    const QString name =
        QStringLiteral("vireo-") + (serial.isEmpty() ? session->programmerPath() : serial);
    if (lock && lock->device() == name && lock->isLocked())
        return true;
    lock = std::make_unique<ProgrammerLock>(name);
    if (lock->tryLock())
        return true;
    // A lock that cannot be made at all (no runtime folder) must not stop
    // production: the programmer is driven without it, and the log says so.
    if (!lock->heldByOther()) {
        printPlainTextEdit(lock->busyText());
        return true;
    }
    const QString text = lock->busyText();
    lock.reset();
    session->releaseProgrammer();
    showProgrammer();
    lockedElsewhere = true;
    setConnectionLabel(QT_TR_NOOP("调试器被占用"), false);
    printPlainTextEdit(text);
    return false;
}

// The window lets the programmer go: another program may drive it now.
void Vireo::releaseProgrammer()
{
    session->releaseProgrammer();
    lock.reset();
    showProgrammer();
}

bool Vireo::tryOpenProgrammer()
{
    if (!session->openProgrammer() || !lockProgrammer())
        return false;
    connectProgrammer();
    return true;
}

int Vireo::openProgrammer()
{
    lockedElsewhere = false;
    for (int attempt = 0; attempt <= ExtraOpenAttempts; ++attempt) {
        if (tryOpenProgrammer())
            return 0;
        if (lockedElsewhere)
            return -1; // told already; another try would be refused the same way
    }
    showOpenFailure();
    return -1;
}

void Vireo::intUsbOver()
{
    openProgrammer();
}

void Vireo::onDeviceArrived(const QString &interfaceName)
{
    if (interfaceName.isEmpty() || !isProgrammerDeviceName(interfaceName))
        return;
    arrivalWait->stop();
    if (openProgrammer() != 0) {
        releaseProgrammer();
        if (!lockedElsewhere)
            showOpenFailure();
        return;
    }
    setConnectionLabel(QT_TR_NOOP("调试器已链接"), true);
    ui->touchPage->programmerArrived();
    arrivalWait->start(arrivalWaitMs);
}

// The programmer has settled after its arrival: its version is asked now.
// An operation the operator started meanwhile goes first; the version
// then waits for the next arrival.
void Vireo::programmerSettled()
{
    if (!session->programmerOpen())
        return;
    if (!ui->chkBox->isChecked()) {
        if (!operationBusy())
            session->askVersion();
        else
            qCInfo(lcVireo) << "programmer busy after its arrival: its version is not asked";
    }
    writePendingFirmware();
}

// Only the session's own handle goes; the worker keeps its copy until the
// next open replaces it.
void Vireo::onDeviceRemoved(const QString &interfaceName)
{
    if (!isProgrammerDeviceName(interfaceName))
        return;
    arrivalWait->stop();
    releaseProgrammer();
    setConnectionLabel(QT_TR_NOOP("调试器已断开"), false);
}
