#include "zelkosession.h"

#include "platform/programmerlock.h"
#include "platform/safefile.h"
#include "platform/translate.h"
#include "production/eepromfile.h"
#include "production/models.h"
#include "production/parameterchecks.h"
#include "station/tracelog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSerialPort>
#include <cstring>

using Production::Model;

namespace {

Q_LOGGING_CATEGORY(sessionLog, "kelvo.zelko.session")

QString text(const char *source)
{
    return translate("ZelkoSession", source);
}

// The catalogue gives no erase count for the 64 KiB part, so no count can
// say "done": its erase ends when the programmer goes quiet after at least
// one step, and the line says how many steps it sent. The bar moves against
// the whole 64 KiB in the 256-byte steps of the other parts (16K: 63, 8K:
// 31), held below 100 until the end.
constexpr int UnknownEraseSteps = 256;
constexpr int EepromDumpBytes = 128;
constexpr int EepromDelayMs = 1000;

const Model &modelOf(const ZelkoJob &job)
{
    return Production::boxModel(Production::ModelBox::Zelko, job.modelIndex);
}

QString modelNameOf(const ZelkoJob &job)
{
    return Production::boxNames(Production::ModelBox::Zelko).value(job.modelIndex);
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

} // namespace

ZelkoSession::ZelkoSession(QObject *parent)
    : QObject(parent), zelkoProtocol(std::make_unique<ZelkoProtocol>())
{
    qRegisterMetaType<ZelkoResult>();
    receiveTimer.setSingleShot(true);
    eepromCmdTimer.setSingleShot(true);
    connect(&receiveTimer, &QTimer::timeout, this, &ZelkoSession::replyTimedOut);
    connect(&eepromCmdTimer, &QTimer::timeout, this, &ZelkoSession::eepromDelayOver);

    ZelkoProtocol *p = zelkoProtocol.get();
    p->write = [this](const QByteArray &bytes) {
        return port && port->write(bytes) == bytes.size();
    };
    p->blockLength = [this] { return ZelkoImage::blockLength(source); };
    p->eepromAfterDownload = [this] { return running.active && running.eepromFollows; };
    connect(p, &ZelkoProtocol::messageLine, this, &ZelkoSession::messageLine);
    connect(p, &ZelkoProtocol::eepromViewText, this, &ZelkoSession::eepromViewText);
    connect(p, &ZelkoProtocol::progressChanged, this, &ZelkoSession::progressChanged);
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
        fail(portClosedText());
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
        fail(portClosedText());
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

bool ZelkoSession::busy() const
{
    return running.active;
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
        emit messageLine(text("收到意外回复：") + ZelkoProtocol::printable(chunk), true);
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
    const int steps = int(p->blocksDone);
    if (running.operation == QLatin1String("erase") && running.phase == Running::Main) {
        if (p->eraseEndsWhenQuiet && steps > 0) {
            emit progressChanged(100);
            succeed(QString::number(steps),
                    text("> 擦除flash完成 !") + text("（下载器共回复 %1 步）").arg(steps));
            return;
        }
        if (!p->eraseEndsWhenQuiet && steps > 0) {
            fail(noReplyText() + text("（已完成 %1/%2 步）").arg(steps).arg(int(p->totalBlocks)));
            return;
        }
    }
    if (p->state() == ZelkoProtocol::EepromDump && p->dumpCount > 0) {
        fail(noReplyText() + text("（已收到 %1/%2 字节）").arg(p->dumpCount).arg(EepromDumpBytes));
        return;
    }
    fail(noReplyText());
}

void ZelkoSession::portCut()
{
    if (running.active)
        fail(portCutText());
    dropPort();
}

void ZelkoSession::abandon(const QString &reason)
{
    if (running.active)
        fail(reason);
}

QString ZelkoSession::portCutText()
{
    return text("串口已断开，当前操作未完成，请检查连接后重试！");
}

QString ZelkoSession::portClosedText()
{
    return text("串口已关闭，当前操作未完成！");
}

QString ZelkoSession::failureText(const QString &operation)
{
    if (operation == QLatin1String("erase"))
        return text("擦除失败！");
    if (operation == QLatin1String("program"))
        return text("在线烧录失败！");
    if (operation == QLatin1String("store"))
        return text("更新离线数据失败！");
    if (operation == QLatin1String("checksum"))
        return text("读取校验和失败！");
    if (operation == QLatin1String("rolling-code"))
        return text("读取滚码失败！");
    if (operation == QLatin1String("eeprom-read"))
        return text("读取EEPROM失败！");
    if (operation == QLatin1String("eeprom-write"))
        return text("更新EEPROM失败！");
    return text("读取固件版本号失败！");
}

QString ZelkoSession::noReplyText()
{
    return text("下载器无应答！");
}

QString ZelkoSession::busyText()
{
    return text("下载器正忙，请等待当前操作完成！");
}

QString ZelkoSession::portFailureText(PortOpenFailure failure)
{
    switch (failure) {
    case PortOpenFailure::NoPermission:
        return text("端口无法打开：没有访问权限。请把当前用户加入“dialout”组，重新登录后再试！");
    case PortOpenFailure::Gone:
        return text("端口无法打开：端口不存在或已被拔出！");
    case PortOpenFailure::Busy:
        break;
    }
    return text("端口被占用！");
}

QString ZelkoSession::flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// --- operations -------------------------------------------------------------------

// The port first, then no operation may run. Nothing of a running
// operation is touched before both tests passed.
bool ZelkoSession::begin(const QString &operation, const ZelkoJob &job, ZelkoStart &start)
{
    attempt = Running();
    attempt.operation = operation;
    attempt.job = job;
    attempt.clock.start();
    if (!isOpen()) {
        start = refuse(start, text("请打开串口！"));
        return false;
    }
    if (busy()) {
        start = refuse(start, busyText());
        return false;
    }
    return true;
}

ZelkoStart ZelkoSession::refuse(ZelkoStart start, const QString &reason)
{
    if (!reason.isEmpty())
        start.notices << reason;
    start.started = false;
    report(attempt, false, true, start.notices.isEmpty() ? QString() : start.notices.last(),
           QString(), QString(), false);
    return start;
}

void ZelkoSession::send(const QString &command, const ZelkoJob &job, ZelkoProtocol::State next,
                        ZelkoStart &start)
{
    running = attempt;
    running.active = true;
    start.started = true;
    sendCommand(command, job, next);
}

// Every command line starts from an empty input and a clean reply state.
void ZelkoSession::sendCommand(const QString &command, const ZelkoJob &job,
                               ZelkoProtocol::State next)
{
    discardInput();
    zelkoProtocol->resetReplies();
    zelkoProtocol->sendCommand(command, Production::zelkoModelCode(modelNameOf(job)), next);
}

ZelkoStart ZelkoSession::erase(const ZelkoJob &job)
{
    ZelkoStart start;
    if (!begin(QStringLiteral("erase"), job, start))
        return start;
    emit progressChanged(0);
    const int steps = modelOf(job).zelkoEraseSteps;
    zelkoProtocol->totalBlocks = steps > 0 ? steps : UnknownEraseSteps;
    zelkoProtocol->eraseEndsWhenQuiet = steps <= 0;
    zelkoProtocol->blocksDone = 0;
    send(QStringLiteral("1822_1xxx") + flag(job.resetRun) + flag(job.eeprom) + QStringLiteral("_"),
         job, ZelkoProtocol::EraseSteps, start);
    return start;
}

ZelkoStart ZelkoSession::download(const ZelkoJob &job, bool online)
{
    ZelkoStart start;
    if (!begin(online ? QStringLiteral("program") : QStringLiteral("store"), job, start))
        return start;
    // Offline, IAP with neither file would send the previous image unnamed.
    if (!job.app && !job.boot && (online || job.iap))
        return refuse(start, text("请选择您要进行的操作(app或者boot)！"));
    const Model &model = modelOf(job);
    if (job.iap && !job.boot && !model.zelkoIapWithoutBoot)
        return refuse(start, modelNameOf(job) + text("不支持IAP升级！"));
    if (job.eeprom && !model.hasEeprom())
        return refuse(start, modelNameOf(job) + text("不支持EEPROM更新！"));
    zelkoProtocol->blocksDone = 0;
    zelkoProtocol->totalBlocks = 0;
    if (!prepare(job, start))
        return refuse(start, QString());
    if (online && (job.burnLimit || job.rollingCode))
        return refuse(start, job.burnLimit && job.rollingCode
                                 ? text("在线下载不支持码功能和烧录次数功能！")
                             : job.rollingCode ? text("在线下载不支持滚码功能！")
                                               : text("在线下载不支持烧录次数功能！"));
    // A standard download with EEPROM loads the file now, so that the write
    // after the download never sends data that did not load.
    if (!job.iap && job.eeprom) {
        QString message;
        if (!loadEepromFile(job.eepromPath, job.modelIndex, nullptr, &message)) {
            if (!message.isEmpty())
                start.notices << message;
            return refuse(start, text("载入EEPROM数据失败！"));
        }
    }
    attempt.eepromFollows = job.eeprom;
    emit progressChanged(0);
    QString command;
    if (job.iap)
        command = job.boot ? QStringLiteral("0xxxx_") : QStringLiteral("1xxxx_");
    else if (online)
        command =
            QStringLiteral("0xx") + flag(job.resetRun) + flag(job.eeprom) + QStringLiteral("_");
    else
        command = QStringLiteral("0") + flag(job.burnLimit) + flag(job.rollingCode) +
                  flag(job.resetRun) + flag(job.eeprom) + QStringLiteral("_");
    send(QStringLiteral("1822_") + (online ? QStringLiteral("2") : QStringLiteral("3")) + command,
         job, ZelkoProtocol::DownloadHandshake, start);
    return start;
}

ZelkoStart ZelkoSession::readChecksum(const ZelkoJob &job)
{
    ZelkoStart start;
    if (begin(QStringLiteral("checksum"), job, start))
        send(QStringLiteral("1822_4xxx") + flag(job.resetRun) + QStringLiteral("x_"), job,
             ZelkoProtocol::ChecksumReply, start);
    return start;
}

ZelkoStart ZelkoSession::readRollingCode(const ZelkoJob &job)
{
    ZelkoStart start;
    if (!begin(QStringLiteral("rolling-code"), job, start))
        return start;
    send(QStringLiteral("1822_5xxx") + flag(job.resetRun) + QStringLiteral("x_"), job,
         ZelkoProtocol::RollingCodeReply, start);
    return start;
}

ZelkoStart ZelkoSession::readEeprom(const ZelkoJob &job)
{
    ZelkoStart start;
    if (!begin(QStringLiteral("eeprom-read"), job, start))
        return start;
    if (!modelOf(job).hasEeprom())
        return refuse(start, modelNameOf(job) + text("不支持EEPROM读取！"));
    send(QStringLiteral("1822_9xxx") + flag(job.resetRun) + QStringLiteral("x_"), job,
         ZelkoProtocol::EepromDump, start);
    return start;
}

ZelkoStart ZelkoSession::writeEeprom(const ZelkoJob &job)
{
    ZelkoStart start;
    if (!begin(QStringLiteral("eeprom-write"), job, start))
        return start;
    if (!job.eeprom)
        return refuse(start, text("请确认是否要更新EEPROM！！！"));
    if (!modelOf(job).hasEeprom())
        return refuse(start, modelNameOf(job) + text("不支持EEPROM更新！"));
    QString failure;
    if (!sendEepromCommand(job, failure)) {
        start.notices << failure.split(QLatin1Char('\n'));
        return refuse(start, QString());
    }
    running = attempt;
    running.active = true;
    start.started = true;
    return start;
}

ZelkoStart ZelkoSession::readVersion(const ZelkoJob &job, bool byButton)
{
    ZelkoStart start;
    if (!begin(QStringLiteral("version"), job, start))
        return start;
    zelkoProtocol->versionReadByButton = byButton;
    send(QStringLiteral("1822_6xxxxx_"), job, ZelkoProtocol::VersionReply, start);
    return start;
}

// The file is read again so the programmer gets what it holds now; a file
// that does not load sends nothing rather than an empty EEPROM. failure
// holds the notices, one a line.
bool ZelkoSession::sendEepromCommand(const ZelkoJob &job, QString &failure)
{
    if (!modelOf(job).hasEeprom()) {
        failure = modelNameOf(job) + text("不支持EEPROM烧写！");
        return false;
    }
    QString message;
    if (!loadEepromFile(job.eepromPath, job.modelIndex, nullptr, &message)) {
        failure = (message.isEmpty() ? QString() : message + QLatin1Char('\n')) +
                  text("载入EEPROM数据失败！");
        return false;
    }
    sendCommand(QStringLiteral("1822_") +
                    (job.resetRun ? QStringLiteral("7xxx11") : QStringLiteral("7xxx01")) +
                    QStringLiteral("_"),
                job, ZelkoProtocol::EepromHandshake);
    return true;
}

void ZelkoSession::eepromDelayOver()
{
    eepromCmdTimer.stop();
    if (!running.active)
        return;
    if (!isOpen()) {
        fail(portCutText());
        return;
    }
    running.eepromFollows = false;
    running.phase = Running::EepromAfterDownload;
    QString failure;
    if (!sendEepromCommand(running.job, failure))
        fail(failure.split(QLatin1Char('\n')).join(QString()));
}

bool ZelkoSession::loadEepromFile(const QString &path, int modelIndex, QByteArray *fileText,
                                  QString *message)
{
    if (path.size() < 3)
        return false;
    const bool everySecondByte =
        Production::boxModel(Production::ModelBox::Zelko, modelIndex).eeprom ==
        Production::EepromLayout::EverySecondByte;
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
    std::memcpy(zelkoProtocol->eepromData, loaded, sizeof loaded);
    if (fileText)
        *fileText = content;
    return true;
}

ZelkoStart ZelkoSession::prepareImage(const ZelkoJob &job)
{
    ZelkoStart start;
    start.started = prepare(job, start);
    return start;
}

// Loads, checks and joins the files, checks the options (burn count first)
// and hands the image and header block to the protocol.
bool ZelkoSession::prepare(const ZelkoJob &job, ZelkoStart &start)
{
    const ZelkoImage::Source wanted = ZelkoImage::sourceOf(job.iap, job.app, job.boot);
    ProductionOptions chosen;
    const auto checkOptions = [&](ProductionOptions &options) {
        options.burnLimit = job.burnLimit;
        if (options.burnLimit) {
            const ParameterChecks::Result r =
                ParameterChecks::checkBurnCount(job.burnCount, options.burnCount);
            if (!r.ok) {
                start.notices << r.message;
                start.uncheckBurn = r.uncheckBox;
                return false;
            }
        }
        options.rollingCode = job.rollingCode;
        if (options.rollingCode) {
            const ParameterChecks::Result r = ParameterChecks::checkRollingCode(
                job.rollingInit, job.rollingStep, options.rollingInit, options.rollingStep);
            if (!r.ok) {
                start.notices << r.message;
                start.uncheckRolling = r.uncheckBox;
                return false;
            }
        }
        chosen = options;
        return true;
    };
    const ZelkoImage::Preparation::Outcome outcome = preparation.prepare(
        {wanted, &modelOf(job), modelNameOf(job), job.appPath, job.bootPath}, checkOptions);
    start.lines << outcome.lines;
    start.uncheckApp = outcome.uncheckApp;
    start.uncheckBoot = outcome.uncheckBoot;
    if (!outcome.message.isEmpty())
        start.notices << outcome.message;
    if (!outcome.ok)
        return false;

    ZelkoProtocol *p = zelkoProtocol.get();
    std::memset(p->headerBlock, 0, sizeof p->headerBlock);
    std::memcpy(p->headerBlock, preparation.header(), ZelkoImage::HeaderSize);
    p->sendCursor = preparation.image();
    p->remainingBytes = preparation.imageSize();
    p->totalBlocks = ZelkoImage::blockCount(preparation.imageSize(), wanted);
    source = wanted;
    start.checksumText = ZelkoImage::checksumText(preparation.imageCrc());

    attempt.imageName = QFileInfo(preparation.namedPath()).fileName();
    attempt.imageSize = preparation.imageSize();
    attempt.imageCrc = QString::asprintf("%04X", unsigned(preparation.imageCrc()));
    attempt.burnCount = chosen.burnLimit ? QString::number(number(chosen.burnCount)) : QString();
    attempt.rollingCode = chosen.rollingCode ? hexWord(chosen.rollingInit) + QLatin1Char(',') +
                                                   hexWord(chosen.rollingStep)
                                             : QString();
    return true;
}

// --- ends -----------------------------------------------------------------------

QString ZelkoSession::successLineOf(const QString &operation)
{
    if (operation == QLatin1String("program"))
        return text("> 在线烧录完成 !");
    if (operation == QLatin1String("store"))
        return text("> 更新离线数据完成 !");
    if (operation == QLatin1String("eeprom-write"))
        return text("> 更新EEPROM完成 !");
    return QString(); // the erase and the read-backs have shown their own line
}

void ZelkoSession::onExchangeDone(const QString &value)
{
    if (!running.active)
        return;
    // A download with EEPROM goes on with the EEPROM write that follows it.
    if (eepromCmdTimer.isActive())
        return;
    if (running.phase == Running::Verify) {
        if (value == running.imageCrc) {
            succeed(value, successLineOf(running.operation) + text("校验和一致：%1").arg(value));
            return;
        }
        fail(text("校验和不一致：下载器 %1，文件 %2！").arg(value, running.imageCrc), value);
        return;
    }
    // In IAP mode the window offers no checksum read: nothing to compare.
    if (running.operation == QLatin1String("store") && running.job.verify && !running.job.iap) {
        running.phase = Running::Verify;
        sendCommand(QStringLiteral("1822_4xxx") + flag(running.job.resetRun) + QStringLiteral("x_"),
                    running.job, ZelkoProtocol::ChecksumReply);
        return;
    }
    succeed(value, successLineOf(running.operation));
}

void ZelkoSession::onExchangeFailed(const QString &reason, const QByteArray &reply)
{
    if (!running.active)
        return;
    QString why = reason;
    if (!reply.isEmpty())
        why += text("下载器回复：") + ZelkoProtocol::printable(reply);
    fail(why.isEmpty() ? text("下载器回复异常！") : why);
}

void ZelkoSession::succeed(const QString &value, const QString &line)
{
    report(running, true, false, QStringLiteral("done"), value, line, false);
}

// The reason follows the operation's failure text; an EEPROM step that
// follows a download says the image went in.
void ZelkoSession::fail(const QString &reason, const QString &value)
{
    QString shown = failureText(running.operation);
    if (running.phase == Running::EepromAfterDownload)
        shown += text("程序已写入，EEPROM未写入：");
    else if (running.phase == Running::Verify && !reason.startsWith(text("校验和不一致")))
        shown += text("程序已写入，校验和未读回：");
    shown += reason;
    const bool download = running.operation == QLatin1String("program") ||
                          running.operation == QLatin1String("store") ||
                          running.operation == QLatin1String("eeprom-write");
    const bool cut = reason == portCutText() || reason == portClosedText();
    report(running, false, false, shown, value, shown, download || cut);
}

// Ends op once: nothing of it runs any more, its record goes to the writer,
// and its end is reported (with its line) when the record is written.
void ZelkoSession::report(const Running &op, bool ok, bool refused, const QString &shown,
                          const QString &value, const QString &line, bool alert)
{
    const qint64 durationMs = op.clock.isValid() ? op.clock.elapsed() : 0;
    if (&op == &running) {
        running.active = false;
        receiveTimer.stop();
        eepromCmdTimer.stop();
        zelkoProtocol->setState(ZelkoProtocol::Idle);
        zelkoProtocol->eraseEndsWhenQuiet = false;
    }

    TraceRecord r;
    r.timeUtc = QDateTime::currentDateTimeUtc();
    r.programmerPath = openName;
    r.programmerFirmware = firmware;
    r.operation = op.operation;
    r.model = modelNameOf(op.job);
    r.imageName = op.imageName;
    r.imageSize = op.imageSize;
    r.imageCrc = op.imageCrc;
    r.burnCount = op.burnCount;
    r.rollingCode = op.rollingCode;
    r.value = value;
    r.ok = ok;
    r.refused = refused;
    r.result = ok ? QStringLiteral("done") : shown;
    r.durationMs = durationMs;

    ZelkoResult result;
    result.operation = op.operation;
    result.ok = ok;
    result.refused = refused;
    result.text = r.result;
    result.value = value;
    result.imageCrc = op.imageCrc;
    result.imageSize = op.imageSize;
    result.durationMs = durationMs;
    result.alert = alert;

    TraceLog::submit(r, this, [this, result, line](const TraceWrite &written) mutable {
        result.recorded = written.where;
        if (!written.noticeOnce.isEmpty())
            emit traceNotice(written.noticeOnce);
        if (!line.isEmpty())
            emit messageLine(line, !result.ok);
        emit operationEnded(result);
    });
}
