#include "zelkosession.h"

#include "platform/programmerlock.h"
#include "platform/safefile.h"
#include "platform/translate.h"
#include "production/eepromfile.h"
#include "production/models.h"
#include "production/parameterchecks.h"
#include "station/stationtexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSerialPort>

using Production::Model;
using Station::Failure;
using Station::Job;
using Station::Operation;
using Station::Outcome;

namespace {

Q_LOGGING_CATEGORY(sessionLog, "kelvo.zelko.session")

// The catalogue gives no erase count for the 64 KiB part, so no count can
// say "done": its erase ends when the programmer goes quiet after at least
// one step, and the line says how many steps it sent. The bar moves against
// the whole 64 KiB in the 256-byte steps of the other parts (16K: 63, 8K:
// 31), held below 100 until the end.
constexpr int UnknownEraseSteps = 256;
constexpr int EepromDumpBytes = 128;
constexpr int EepromDelayMs = 1000;

QString modelNameOf(const Job &job)
{
    return job.model ? QString::fromLatin1(job.model->name) : QString();
}

QString modelCodeOf(const Job &job)
{
    return Production::zelkoModelCode(modelNameOf(job));
}

QString hexWord(const ParameterChecks::Bytes4 &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), int(bytes.size()))
        .toHex()
        .toUpper();
}

quint32 number(const ParameterChecks::Bytes4 &bytes)
{
    return quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | bytes[3];
}

ParameterChecks::Bytes4 bigEndianBytes(quint64 value)
{
    return {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
}

} // namespace

ZelkoSession::ZelkoSession(QObject *parent)
    : Station::Session(parent),
      zelkoProtocol(std::make_unique<ZelkoProtocol>(
          [this](const QByteArray &bytes) { return port && port->write(bytes) == bytes.size(); }))
{
    qRegisterMetaType<Station::Result>();
    receiveTimer.setSingleShot(true);
    eepromCmdTimer.setSingleShot(true);
    connect(&receiveTimer, &QTimer::timeout, this, &ZelkoSession::replyTimedOut);
    connect(&eepromCmdTimer, &QTimer::timeout, this, &ZelkoSession::eepromDelayOver);

    ZelkoProtocol *p = zelkoProtocol.get();
    connect(p, &ZelkoProtocol::messageLine, this, &ZelkoSession::messageLine);
    connect(p, &ZelkoProtocol::eepromViewText, this, &ZelkoSession::eepromViewText);
    connect(p, &ZelkoProtocol::progressChanged, this, &ZelkoSession::progress);
    connect(p, &ZelkoProtocol::awaitingReply, this,
            [this] { receiveTimer.start(ZelkoProtocol::ReplyTimeoutMs); });
    connect(p, &ZelkoProtocol::eepromWriteDue, this,
            [this] { eepromCmdTimer.start(EepromDelayMs); });
    connect(p, &ZelkoProtocol::versionRead, this, [this](int version, bool byButton) {
        firmware = QString::number(version);
        emit versionRead(version, byButton);
    });
    connect(p, &ZelkoProtocol::exchangeDone, this, &ZelkoSession::onExchangeDone);
    connect(p, &ZelkoProtocol::exchangeFailed, this, &ZelkoSession::onExchangeFailed);
}

// The program ends under an operation (the window torn down on a signal):
// its record is still handed over, though its end is reported to nobody.
ZelkoSession::~ZelkoSession()
{
    if (running.active)
        fail(portClosedText(), Failure::PortClosed);
    if (port)
        port->disconnect(this);
}

// --- port -----------------------------------------------------------------------

// The same programmer under its two names (ttyUSB0, /dev/ttyUSB0, a link
// to it) is one lock.
QString ZelkoSession::lockName(const QString &portName)
{
    QString path =
        portName.startsWith(QLatin1Char('/')) ? portName : QStringLiteral("/dev/") + portName;
    const QString real = QFileInfo(path).canonicalFilePath();
    return QStringLiteral("zelko-") + (real.isEmpty() ? path : real);
}

bool ZelkoSession::open(const QString &portName, PortOpenFailure *why)
{
    close();
    lockText.clear();
    if (why)
        *why = PortOpenFailure::Busy;
    if (portName.isEmpty())
        return false;
    auto taken = std::make_unique<ProgrammerLock>(lockName(portName));
    if (!taken->tryLock()) {
        // Held by another program. A lock that cannot be made at all (no
        // runtime folder) must not stop production: the port is used
        // without it.
        if (taken->heldByOther()) {
            lockText = taken->busyText();
            return false;
        }
        qCWarning(sessionLog) << "no lock for" << portName << "in" << ProgrammerLock::folder();
    }
    auto opened = std::make_unique<QSerialPort>();
    opened->setPortName(portName);
    if (!opened->open(QIODevice::ReadWrite)) {
        if (why)
            *why = portOpenFailure(portName, opened->error());
        return false;
    }
    opened->setBaudRate(QSerialPort::Baud115200, QSerialPort::AllDirections);
    opened->setDataBits(QSerialPort::Data8);
    opened->setParity(QSerialPort::NoParity);
    opened->setStopBits(QSerialPort::OneStop);
    port = std::move(opened);
    lock = std::move(taken);
    openName = portName;
    // The programmer on this port has not told its version yet.
    firmware.clear();
    // What the programmer said to a program before us is no reply to us.
    discardInput();
    connect(port.get(), &QSerialPort::readyRead, this, &ZelkoSession::readPort);
    connect(port.get(), &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError e) { onPortError(int(e)); });
    return true;
}

// Any error but a time-out means the line is gone (an adapter pulled, a
// bridge dropped, the node removed): the port keeps reporting it for as
// long as it stays open, so it is closed at once.
void ZelkoSession::onPortError(int error)
{
    switch (QSerialPort::SerialPortError(error)) {
    case QSerialPort::NoError:
    case QSerialPort::TimeoutError:
    case QSerialPort::OpenError:
    case QSerialPort::NotOpenError:
    case QSerialPort::UnsupportedOperationError:
        return;
    default:
        break;
    }
    if (!port)
        return;
    portCut();
    emit portLost();
}

void ZelkoSession::discardInput()
{
    if (!port)
        return;
    port->clear(QSerialPort::Input);
    port->readAll();
}

void ZelkoSession::close()
{
    if (running.active)
        fail(portClosedText(), Failure::PortClosed);
    dropPort();
}

void ZelkoSession::dropPort()
{
    if (port) {
        port->disconnect(this);
        port->close();
        // Not from inside one of the port's own signals.
        port.release()->deleteLater();
    }
    lock.reset();
    receiveTimer.stop();
    eepromCmdTimer.stop();
}

Station::Identity ZelkoSession::identity() const
{
    Station::Identity identity;
    identity.path = openName;
    identity.firmware = firmware;
    return identity;
}

void ZelkoSession::readPort()
{
    if (!port)
        return;
    const QByteArray bytes = port->readAll();
    if (bytes.isEmpty())
        return;
    receiveTimer.stop();
    handleChunk(bytes);
    // More of the reply is due (the protocol started no wait of its own):
    // an operation never waits without a time limit.
    if (running.active && !receiveTimer.isActive() && !eepromCmdTimer.isActive())
        receiveTimer.start(ZelkoProtocol::ReplyTimeoutMs);
}

void ZelkoSession::handleChunk(const QByteArray &chunk)
{
    // After the end, or while the EEPROM waits to follow a download, nothing
    // is awaited: a late reply must not revive what has ended.
    if (!running.active || eepromCmdTimer.isActive()) {
        emit messageLine(
            translate("ZelkoSession", "收到意外回复：") + ZelkoProtocol::printable(chunk), true);
        return;
    }
    zelkoProtocol->handleChunk(chunk);
}

void ZelkoSession::replyTimedOut()
{
    receiveTimer.stop();
    if (!running.active)
        return;
    const ZelkoProtocol *p = zelkoProtocol.get();
    const int steps = p->stepsDone();
    if (running.job.operation == Operation::Erase && running.phase == Running::Main) {
        if (running.eraseEndsWhenQuiet && steps > 0) {
            emit progress(100);
            succeed(QString::number(steps),
                    translate("ZelkoSession", "> 擦除flash完成 !") +
                        translate("ZelkoSession", "（下载器共回复 %1 步）").arg(steps));
            return;
        }
        if (!running.eraseEndsWhenQuiet && steps > 0) {
            fail(noReplyText() + translate("ZelkoSession", "（已完成 %1/%2 步）")
                                     .arg(steps)
                                     .arg(running.eraseSteps),
                 Failure::NoReply);
            return;
        }
    }
    if (p->state() == ZelkoProtocol::EepromDump && p->dumpedBytes() > 0) {
        fail(noReplyText() + translate("ZelkoSession", "（已收到 %1/%2 字节）")
                                 .arg(p->dumpedBytes())
                                 .arg(EepromDumpBytes),
             Failure::NoReply);
        return;
    }
    fail(noReplyText(), Failure::NoReply);
}

void ZelkoSession::portCut()
{
    if (running.active)
        fail(portCutText(), Failure::LinkLost);
    dropPort();
}

void ZelkoSession::abandon(const QString &reason)
{
    if (running.active)
        fail(reason, Failure::Abandoned);
}

QString ZelkoSession::portCutText()
{
    return translate("ZelkoSession", "串口已断开，当前操作未完成，请检查连接后重试！");
}

QString ZelkoSession::portClosedText()
{
    return translate("ZelkoSession", "串口已关闭，当前操作未完成！");
}

QString ZelkoSession::failureText(Operation operation)
{
    switch (operation) {
    case Operation::Erase:
        return translate("ZelkoSession", "擦除失败！");
    case Operation::Program:
        return translate("ZelkoSession", "在线烧录失败！");
    case Operation::Store:
        return translate("ZelkoSession", "更新离线数据失败！");
    case Operation::Checksum:
        return translate("ZelkoSession", "读取校验和失败！");
    case Operation::RollingCode:
        return translate("ZelkoSession", "读取滚码失败！");
    case Operation::EepromRead:
        return translate("ZelkoSession", "读取EEPROM失败！");
    case Operation::EepromWrite:
        return translate("ZelkoSession", "更新EEPROM失败！");
    default:
        return translate("ZelkoSession", "读取固件版本号失败！");
    }
}

QString ZelkoSession::noReplyText()
{
    return translate("ZelkoSession", "下载器无应答！");
}

QString ZelkoSession::busyText()
{
    return translate("ZelkoSession", "下载器正忙，请等待当前操作完成！");
}

QString ZelkoSession::portFailureText(PortOpenFailure failure)
{
    switch (failure) {
    case PortOpenFailure::NoPermission:
        return translate(
            "ZelkoSession",
            "端口无法打开：没有访问权限。请把当前用户加入“dialout”组，重新登录后再试！");
    case PortOpenFailure::Gone:
        return translate("ZelkoSession", "端口无法打开：端口不存在或已被拔出！");
    case PortOpenFailure::Busy:
        break;
    }
    return translate("ZelkoSession", "端口被占用！");
}

QString ZelkoSession::flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// --- operations -------------------------------------------------------------------

bool ZelkoSession::start(const Job &job)
{
    return run(job, true);
}

bool ZelkoSession::startVersionCheck(const Job &job)
{
    Job check = job;
    check.operation = Operation::Version;
    return run(check, false);
}

void ZelkoSession::countVersionReadAsCheck()
{
    zelkoProtocol->countVersionReadAsCheck();
}

// What a start shows goes out once it has started or been refused, in the
// window's order: lines, cleared boxes, the checksum, then the notices.
bool ZelkoSession::run(const Job &job, bool versionByButton)
{
    Shown shown;
    bool started = begin(job, shown);
    if (started) {
        attempt.versionByButton = versionByButton;
        switch (job.operation) {
        case Operation::Program:
        case Operation::Store:
            started = download(job.operation == Operation::Program, shown);
            break;
        case Operation::Erase:
            started = erase();
            break;
        case Operation::Checksum:
            started = readChecksum();
            break;
        case Operation::RollingCode:
            started = readRollingCode();
            break;
        case Operation::EepromRead:
            started = readEeprom(shown);
            break;
        case Operation::EepromWrite:
            started = writeEeprom(shown);
            break;
        case Operation::Version:
            started = readVersion();
            break;
        default:
            started = refuse(shown, translate("ZelkoSession", "下载器不支持该操作！"),
                             Failure::Unsupported);
            break;
        }
    }
    tell(shown);
    return started;
}

void ZelkoSession::tell(const Shown &shown)
{
    for (const QString &line : shown.lines)
        emit messageLine(line, false);
    for (const Box box : shown.unchecked)
        emit uncheck(box);
    if (!shown.checksum.isEmpty())
        emit imageChecksum(shown.checksum);
    for (const QString &reason : shown.notices)
        emit notice(reason);
}

// The port first, then no operation may run. Nothing of a running
// operation is touched before both tests passed.
bool ZelkoSession::begin(const Job &job, Shown &shown)
{
    attempt = Running();
    attempt.job = job;
    attempt.clock.start();
    emit starting(job.operation);
    if (!isOpen())
        return refuse(shown, translate("ZelkoSession", "请打开串口！"), Failure::NoProgrammer);
    if (operationRunning())
        return refuse(shown, busyText(), Failure::Busy);
    if (!job.model)
        return refuse(shown, translate("ZelkoSession", "请选择芯片型号！"), Failure::BadOption);
    return true;
}

// Always false: the attempt ends as refused, with every notice in its
// failure.
bool ZelkoSession::refuse(Shown &shown, const QString &reason, Failure why)
{
    if (!reason.isEmpty())
        shown.notices << reason;
    // A check that told its own reason first (the image's, the options') has set it.
    if (shown.failure == Failure::None)
        shown.failure = why;
    report(attempt, Outcome::Refused, shown.notices.join(QStringLiteral(" / ")), shown.failure,
           QString(), QString(), false);
    return false;
}

bool ZelkoSession::send(const QString &command, ZelkoProtocol::State next,
                        const ZelkoTransfer &transfer)
{
    running = attempt;
    running.active = true;
    sendCommand(command, next, transfer);
    return true;
}

// Every command line starts from an empty input and a clean reply state.
void ZelkoSession::sendCommand(const QString &command, ZelkoProtocol::State next,
                               const ZelkoTransfer &transfer)
{
    discardInput();
    zelkoProtocol->sendCommand(command, modelCodeOf(running.job), next, transfer);
}

bool ZelkoSession::erase()
{
    const Job &job = attempt.job;
    emit progress(0);
    const int steps = job.model->zelkoEraseSteps;
    attempt.eraseSteps = steps > 0 ? steps : UnknownEraseSteps;
    attempt.eraseEndsWhenQuiet = steps <= 0;
    ZelkoTransfer transfer;
    transfer.eraseSteps = attempt.eraseSteps;
    transfer.eraseEndsWhenQuiet = attempt.eraseEndsWhenQuiet;
    return send(QStringLiteral("1822_1xxx") + flag(job.resetRun) + flag(job.eraseEeprom) +
                    QStringLiteral("_"),
                ZelkoProtocol::EraseSteps, transfer);
}

bool ZelkoSession::download(bool online, Shown &shown)
{
    const Job &job = attempt.job;
    const Model &model = *job.model;
    // Offline, IAP with neither file would send the previous image unnamed.
    if (!job.app && !job.boot && (online || job.iap))
        return refuse(shown, translate("ZelkoSession", "请选择您要进行的操作(app或者boot)！"),
                      Failure::BadOption);
    if (job.iap && !job.boot && !model.zelkoIapWithoutBoot)
        return refuse(shown, modelNameOf(job) + translate("ZelkoSession", "不支持IAP升级！"),
                      Failure::Unsupported);
    if (job.eeprom && !model.hasEeprom())
        return refuse(shown, StationText::noEepromUpdate(modelNameOf(job)), Failure::Unsupported);
    if (!prepare(job, shown, !online))
        return refuse(shown, QString(), Failure::ImageLoad);
    if (online && (job.burnLimit || job.rollingCode))
        return refuse(shown,
                      job.burnLimit && job.rollingCode
                          ? translate("ZelkoSession", "在线下载不支持码功能和烧录次数功能！")
                      : job.rollingCode ? translate("ZelkoSession", "在线下载不支持滚码功能！")
                                        : translate("ZelkoSession", "在线下载不支持烧录次数功能！"),
                      Failure::Unsupported);
    // A standard download with EEPROM reads the file now, so that the write
    // after the download never starts from a file that does not load.
    if (!job.iap && job.eeprom) {
        QString message;
        if (!loadEepromFile(job.eepromPath, model, nullptr, nullptr, &message)) {
            if (!message.isEmpty())
                shown.notices << message;
            return refuse(shown, translate("ZelkoSession", "载入EEPROM数据失败！"),
                          Failure::EepromLoad);
        }
    }
    attempt.eepromFollows = job.eeprom;
    emit progress(0);
    QString command;
    if (job.iap)
        command = job.boot ? QStringLiteral("0xxxx_") : QStringLiteral("1xxxx_");
    else if (online)
        command =
            QStringLiteral("0xx") + flag(job.resetRun) + flag(job.eeprom) + QStringLiteral("_");
    else
        command = QStringLiteral("0") + flag(job.burnLimit) + flag(job.rollingCode) +
                  flag(job.resetRun) + flag(job.eeprom) + QStringLiteral("_");
    ZelkoTransfer transfer = prepared;
    transfer.eepromFollows = attempt.eepromFollows;
    return send(QStringLiteral("1822_") + (online ? QStringLiteral("2") : QStringLiteral("3")) +
                    command,
                ZelkoProtocol::DownloadHandshake, transfer);
}

bool ZelkoSession::readChecksum()
{
    return send(QStringLiteral("1822_4xxx") + flag(attempt.job.resetRun) + QStringLiteral("x_"),
                ZelkoProtocol::ChecksumReply);
}

bool ZelkoSession::readRollingCode()
{
    return send(QStringLiteral("1822_5xxx") + flag(attempt.job.resetRun) + QStringLiteral("x_"),
                ZelkoProtocol::RollingCodeReply);
}

bool ZelkoSession::readEeprom(Shown &shown)
{
    const Job &job = attempt.job;
    if (!job.model->hasEeprom())
        return refuse(shown, modelNameOf(job) + translate("ZelkoSession", "不支持EEPROM读取！"),
                      Failure::Unsupported);
    return send(QStringLiteral("1822_9xxx") + flag(job.resetRun) + QStringLiteral("x_"),
                ZelkoProtocol::EepromDump);
}

bool ZelkoSession::writeEeprom(Shown &shown)
{
    const Job &job = attempt.job;
    if (!job.eeprom)
        return refuse(shown, translate("ZelkoSession", "请确认是否要更新EEPROM！！！"),
                      Failure::BadOption);
    if (!job.model->hasEeprom())
        return refuse(shown, StationText::noEepromUpdate(modelNameOf(job)), Failure::Unsupported);
    running = attempt;
    running.active = true;
    QString failure;
    Failure why = Failure::None;
    if (!sendEepromCommand(failure, why)) {
        running = Running();
        shown.notices << failure.split(QLatin1Char('\n'));
        return refuse(shown, QString(), why);
    }
    return true;
}

bool ZelkoSession::readVersion()
{
    ZelkoTransfer transfer;
    transfer.versionByButton = attempt.versionByButton;
    return send(QStringLiteral("1822_6xxxxx_"), ZelkoProtocol::VersionReply, transfer);
}

// The running job's EEPROM file is read again so the programmer gets what
// it holds now; a file that does not load sends nothing rather than an
// empty EEPROM. failure holds the notices, one a line.
bool ZelkoSession::sendEepromCommand(QString &failure, Failure &why)
{
    const Job &job = running.job;
    if (!job.model->hasEeprom()) {
        failure = modelNameOf(job) + translate("ZelkoSession", "不支持EEPROM烧写！");
        why = Failure::Unsupported;
        return false;
    }
    QString message;
    ZelkoTransfer transfer;
    if (!loadEepromFile(job.eepromPath, *job.model, &transfer.eeprom, nullptr, &message)) {
        failure = (message.isEmpty() ? QString() : message + QLatin1Char('\n')) +
                  translate("ZelkoSession", "载入EEPROM数据失败！");
        why = Failure::EepromLoad;
        return false;
    }
    sendCommand(QStringLiteral("1822_") +
                    (job.resetRun ? QStringLiteral("7xxx11") : QStringLiteral("7xxx01")) +
                    QStringLiteral("_"),
                ZelkoProtocol::EepromHandshake, transfer);
    return true;
}

void ZelkoSession::eepromDelayOver()
{
    eepromCmdTimer.stop();
    if (!running.active)
        return;
    if (!isOpen()) {
        fail(portCutText(), Failure::LinkLost);
        return;
    }
    running.eepromFollows = false;
    running.phase = Running::EepromAfterDownload;
    QString failure;
    Failure why = Failure::None;
    if (!sendEepromCommand(failure, why))
        fail(failure.split(QLatin1Char('\n')).join(QString()), why);
}

bool ZelkoSession::loadEepromFile(const QString &path, const Model &model, QByteArray *bytes,
                                  QByteArray *fileText, QString *message)
{
    if (path.size() < 3)
        return false;
    const bool everySecondByte = model.eeprom == Production::EepromLayout::EverySecondByte;
    uint8_t loaded[ParameterChecks::EepromSize];
    const ParameterChecks::Result result =
        ParameterChecks::readEepromFile(path, everySecondByte, loaded);
    if (!result.ok) {
        if (message)
            *message = result.message;
        return false;
    }
    QFile file;
    QByteArray content;
    if (SafeFile::openRegular(file, path))
        content = file.read(ParameterChecks::EepromFileLimit);
    if (content.trimmed().isEmpty())
        return false;
    if (bytes)
        *bytes = QByteArray(reinterpret_cast<const char *>(loaded), int(sizeof loaded));
    if (fileText)
        *fileText = content;
    return true;
}

bool ZelkoSession::prepareImage(const Job &job)
{
    Shown shown;
    const bool ok = job.model && prepare(job, shown, false);
    tell(shown);
    return ok;
}

// Loads, checks and joins the files, checks the options (burn count first)
// and keeps what the download sends.
bool ZelkoSession::prepare(const Job &job, Shown &shown, bool sending)
{
    const ZelkoImage::Source wanted = ZelkoImage::sourceOf(job.iap, job.app, job.boot);
    ProductionOptions chosen;
    bool uncheckBurn = false;
    bool uncheckRolling = false;
    const auto checkOptions = [&](ProductionOptions &options) {
        options.burnLimit = job.burnLimit;
        if (options.burnLimit) {
            const ParameterChecks::Result r =
                ParameterChecks::checkBurnCount(job.burnCount, options.burnCount);
            if (!r.ok) {
                shown.notices << r.message;
                shown.failure = Failure::BadOption;
                uncheckBurn = r.uncheckBox;
                return false;
            }
        }
        options.rollingCode = job.rollingCode;
        // A series' codes, as many as the programmer may burn chips: leased
        // only when the download goes out next; the load buttons' preview
        // leaves the series alone.
        if (options.rollingCode && !job.series.isEmpty()) {
            QString refusal;
            if (sending && !leaseRollingCode(job, options, refusal, shown.failure)) {
                shown.notices << refusal;
                return false;
            }
        } else if (options.rollingCode) {
            const ParameterChecks::Result r = ParameterChecks::checkRollingCode(
                job.rollingInit, job.rollingStep, options.rollingInit, options.rollingStep);
            if (!r.ok) {
                shown.notices << r.message;
                shown.failure = Failure::BadOption;
                uncheckRolling = r.uncheckBox;
                return false;
            }
        }
        chosen = options;
        return true;
    };
    const ZelkoImage::Preparation::Outcome outcome = preparation.prepare(
        {wanted, job.model, modelNameOf(job), job.imagePath, job.bootPath}, checkOptions);
    shown.lines << outcome.lines;
    if (outcome.uncheckApp)
        shown.unchecked << Box::App;
    if (outcome.uncheckBoot)
        shown.unchecked << Box::Boot;
    if (uncheckBurn)
        shown.unchecked << Box::BurnCount;
    if (uncheckRolling)
        shown.unchecked << Box::RollingCode;
    if (!outcome.message.isEmpty())
        shown.notices << outcome.message;
    if (!outcome.ok) {
        if (shown.failure == Failure::None) // not the options: the files
            shown.failure = outcome.tooLarge ? Failure::ImageTooLarge : Failure::ImageLoad;
        return false;
    }

    prepared = preparation.transfer();
    shown.checksum = ZelkoImage::checksumText(preparation.imageCrc());
    attempt.imageName = QFileInfo(preparation.namedPath()).fileName();
    attempt.imageSize = preparation.imageSize();
    attempt.imageCrc = QString::asprintf("%04X", unsigned(preparation.imageCrc()));
    attempt.burnCount = chosen.burnLimit ? QString::number(number(chosen.burnCount)) : QString();
    attempt.rollingCode = chosen.rollingCode ? hexWord(chosen.rollingInit) + QLatin1Char(',') +
                                                   hexWord(chosen.rollingStep)
                                             : QString();
    return true;
}

bool ZelkoSession::leaseRollingCode(const Job &job, ProductionOptions &options, QString &refusal,
                                    Failure &why)
{
    if (attempt.lease.count == 0) {
        if (!job.burnLimit) {
            refusal = TraceSeries::needsBurnLimitText();
            why = Failure::BadOption;
            return false;
        }
        if (!TraceSeries::lease(job.series, TraceSeries::Kind::Rolling, number(options.burnCount),
                                TraceLog::stationName(), identity().named(),
                                operationName(job.operation), attempt.lease, refusal)) {
            why = Failure::SeriesUnavailable;
            return false;
        }
    }
    options.rollingInit = bigEndianBytes(attempt.lease.first);
    options.rollingStep = bigEndianBytes(attempt.lease.step);
    return true;
}

// --- ends -----------------------------------------------------------------------

QString ZelkoSession::successLineOf(Operation operation)
{
    switch (operation) {
    case Operation::Program:
        return translate("ZelkoSession", "> 在线烧录完成 !");
    case Operation::Store:
        return translate("ZelkoSession", "> 更新离线数据完成 !");
    case Operation::EepromWrite:
        return translate("ZelkoSession", "> 更新EEPROM完成 !");
    default:
        return QString(); // the erase and the read-backs have shown their own line
    }
}

void ZelkoSession::onExchangeDone(const QString &value)
{
    if (!running.active)
        return;
    // A download with EEPROM goes on with the EEPROM write that follows it.
    if (eepromCmdTimer.isActive())
        return;
    const Operation operation = running.job.operation;
    if (running.phase == Running::Verify) {
        if (value == running.imageCrc) {
            succeed(value, successLineOf(operation) +
                               translate("ZelkoSession", "校验和一致：%1").arg(value));
            return;
        }
        fail(translate("ZelkoSession", "校验和不一致：下载器 %1，文件 %2！")
                 .arg(value, running.imageCrc),
             Failure::VerifyMismatch, value);
        return;
    }
    // In IAP mode the window offers no checksum read: nothing to compare.
    if (operation == Operation::Store && running.job.verify && !running.job.iap) {
        running.phase = Running::Verify;
        sendCommand(QStringLiteral("1822_4xxx") + flag(running.job.resetRun) + QStringLiteral("x_"),
                    ZelkoProtocol::ChecksumReply);
        return;
    }
    succeed(value, successLineOf(operation));
}

void ZelkoSession::onExchangeFailed(const QString &reason, const QByteArray &reply)
{
    if (!running.active)
        return;
    QString why = reason;
    if (!reply.isEmpty())
        why += translate("ZelkoSession", "下载器回复：") + ZelkoProtocol::printable(reply);
    fail(why.isEmpty() ? translate("ZelkoSession", "下载器回复异常！") : why, Failure::BadReply);
}

void ZelkoSession::succeed(const QString &value, const QString &line)
{
    report(running, Outcome::Done, QString(), Failure::None, value, line, false);
}

// The reason follows the operation's failure text; an EEPROM step that
// follows a download says the image went in.
void ZelkoSession::fail(const QString &reason, Failure why, const QString &value)
{
    const Operation operation = running.job.operation;
    QString shown = failureText(operation);
    if (running.phase == Running::EepromAfterDownload)
        shown += translate("ZelkoSession", "程序已写入，EEPROM未写入：");
    else if (running.phase == Running::Verify &&
             !reason.startsWith(translate("ZelkoSession", "校验和不一致")))
        shown += translate("ZelkoSession", "程序已写入，校验和未读回：");
    shown += reason;
    const bool download = operation == Operation::Program || operation == Operation::Store ||
                          operation == Operation::EepromWrite;
    const bool cut = why == Failure::LinkLost || why == Failure::PortClosed;
    report(running, Outcome::Failed, shown, why, value, shown, download || cut);
}

// Ends op once: nothing of it runs any more, its record goes to the writer,
// and its end is reported (with its line) when the record is written.
void ZelkoSession::report(const Running &op, Outcome outcome, const QString &failure, Failure why,
                          const QString &value, const QString &line, bool alert)
{
    Station::Result result;
    result.operation = op.job.operation;
    result.outcome = outcome;
    result.failure = failure;
    result.failureCode = why;
    result.value = value;
    result.model = modelNameOf(op.job);
    result.imageName = op.imageName;
    result.imageSize = op.imageSize;
    result.imageCrc = op.imageCrc;
    result.burnCount = op.burnCount;
    result.rollingCode = op.rollingCode;
    if (op.lease.count > 0) {
        if (outcome != Outcome::Refused)
            result.code = op.lease.codeText();
        // Codes that went to no chip are given back as unused, never again.
        QString error;
        if (outcome != Outcome::Done && !TraceSeries::markUnused(op.lease, error))
            result.failure += QStringLiteral(" / ") + error;
    }
    result.durationMs = op.clock.isValid() ? op.clock.elapsed() : 0;
    result.alert = alert;
    if (&op == &running) {
        running.active = false;
        receiveTimer.stop();
        eepromCmdTimer.stop();
        zelkoProtocol->begin(ZelkoProtocol::Idle);
    }

    Station::submitRecord(result, identity(), this,
                          [this, line](const Station::Result &told, const QString &noticeOnce) {
                              if (!noticeOnce.isEmpty())
                                  emit traceNotice(noticeOnce);
                              if (!line.isEmpty())
                                  emit messageLine(line, !told.ok());
                              emit ended(told);
                          });
}
