#include "zelkosession.h"

#include "platform/safefile.h"
#include "platform/translate.h"
#include "production/eepromfile.h"
#include "production/models.h"
#include "production/parameterchecks.h"
#include "station/tracelog.h"

#include <QFile>
#include <QFileInfo>
#include <QSerialPort>
#include <cstring>

using Production::Model;

namespace {

QString text(const char *source)
{
    return translate("ZelkoSession", source);
}

// The catalogue gives no erase count for the 64 KiB part. The programmer
// erases in 256-byte steps on every other part (16K: 63, 8K: 31), so the
// whole 64 KiB is the most it can take: a count too high leaves the bar
// short of 100, one too low would say "done" while it still erases.
constexpr int UnknownEraseSteps = 256;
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
    connect(p, &ZelkoProtocol::notice, this, &ZelkoSession::notice);
    connect(p, &ZelkoProtocol::awaitingReply, this,
            [this] { receiveTimer.start(ZelkoProtocol::ReplyTimeoutMs); });
    connect(p, &ZelkoProtocol::eepromWriteDue, this,
            [this] { eepromCmdTimer.start(EepromDelayMs); });
    connect(p, &ZelkoProtocol::versionRead, this, [this](int version, bool byButton) {
        firmware = QString::number(version);
        emit versionRead(version, byButton);
    });
    connect(p, &ZelkoProtocol::exchangeEnded, this, &ZelkoSession::onExchangeEnded);
}

ZelkoSession::~ZelkoSession()
{
    if (port)
        port->disconnect(this);
}

// --- port -----------------------------------------------------------------------

bool ZelkoSession::open(const QString &portName, PortOpenFailure *why)
{
    close();
    auto opened = std::make_unique<QSerialPort>();
    opened->setPortName(portName);
    if (portName.isEmpty() || !opened->open(QIODevice::ReadWrite)) {
        if (why)
            *why = portName.isEmpty() ? PortOpenFailure::Busy
                                      : portOpenFailure(portName, opened->error());
        return false;
    }
    opened->setBaudRate(QSerialPort::Baud115200, QSerialPort::AllDirections);
    opened->setDataBits(QSerialPort::Data8);
    opened->setParity(QSerialPort::NoParity);
    opened->setStopBits(QSerialPort::OneStop);
    port = std::move(opened);
    openName = portName;
    connect(port.get(), &QSerialPort::readyRead, this, &ZelkoSession::readPort);
    connect(port.get(), &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        if (e == QSerialPort::ResourceError)
            emit portLost();
    });
    return true;
}

void ZelkoSession::close()
{
    if (port) {
        port->disconnect(this);
        port->close();
        // Not from inside one of the port's own signals.
        port.release()->deleteLater();
    }
    receiveTimer.stop();
}

bool ZelkoSession::busy() const
{
    const bool awaiting = zelkoProtocol->state() != ZelkoProtocol::Idle && receiveTimer.isActive();
    return awaiting || eepromCmdTimer.isActive();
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
    if (running.active && !receiveTimer.isActive())
        receiveTimer.start(ZelkoProtocol::ReplyTimeoutMs);
}

void ZelkoSession::handleChunk(const QByteArray &chunk)
{
    zelkoProtocol->handleChunk(chunk);
}

void ZelkoSession::replyTimedOut()
{
    receiveTimer.stop();
    if (running.active)
        finish(false, noReplyText());
}

void ZelkoSession::portCut()
{
    zelkoProtocol->setState(ZelkoProtocol::Idle);
    eepromCmdTimer.stop();
    if (running.active)
        finish(false, portCutText());
}

QString ZelkoSession::portCutText()
{
    return text("串口已断开，当前操作未完成，请检查连接后重试！");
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

// The port first, then no reply may be awaited.
bool ZelkoSession::begin(const QString &operation, const ZelkoJob &job, ZelkoStart &start)
{
    running = Running();
    running.operation = operation;
    running.job = job;
    running.clock.start();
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
    record(false, true, start.notices.isEmpty() ? QString() : start.notices.last(),
           running.clock.elapsed());
    running.active = false;
    return start;
}

void ZelkoSession::send(const QString &command, const ZelkoJob &job, ZelkoProtocol::State next,
                        ZelkoStart &start)
{
    running.active = true;
    start.started = true;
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
    running.eepromFollows = job.eeprom;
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
    zelkoProtocol->receiveBuffer.clear();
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
    running.active = true;
    zelkoProtocol->sendCommand(
        QStringLiteral("1822_") +
            (job.resetRun ? QStringLiteral("7xxx11") : QStringLiteral("7xxx01")) +
            QStringLiteral("_"),
        Production::zelkoModelCode(modelNameOf(job)), ZelkoProtocol::EepromHandshake);
    return true;
}

void ZelkoSession::eepromDelayOver()
{
    eepromCmdTimer.stop();
    if (!isOpen()) {
        if (running.active)
            finish(false, portCutText());
        return;
    }
    running.eepromFollows = false;
    QString failure;
    if (!sendEepromCommand(running.job, failure)) {
        for (const QString &line : failure.split(QLatin1Char('\n')))
            emit notice(line);
        if (running.active)
            finish(false, failure.split(QLatin1Char('\n')).last());
    }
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

    running.imageName = QFileInfo(preparation.namedPath()).fileName();
    running.imageSize = preparation.imageSize();
    running.imageCrc = QString::asprintf("%04X", unsigned(preparation.imageCrc()));
    running.burnCount = chosen.burnLimit ? QString::number(number(chosen.burnCount)) : QString();
    running.rollingCode = chosen.rollingCode ? hexWord(chosen.rollingInit) + QLatin1Char(',') +
                                                   hexWord(chosen.rollingStep)
                                             : QString();
    return true;
}

// --- ends -----------------------------------------------------------------------

void ZelkoSession::onExchangeEnded(bool done, const QString &value)
{
    if (!running.active)
        return;
    // A download with EEPROM ends with the EEPROM write that follows it.
    if (done && running.eepromFollows)
        return;
    if (done) {
        finish(true, QStringLiteral("done"), value);
        return;
    }
    const QString shown = value.trimmed();
    finish(false, shown.isEmpty() ? text("下载器回复异常！") : shown);
}

void ZelkoSession::finish(bool ok, const QString &result, const QString &value)
{
    running.active = false;
    running.eepromFollows = false;
    const qint64 durationMs = running.clock.isValid() ? running.clock.elapsed() : 0;
    record(ok, false, result, durationMs);
    ZelkoResult r;
    r.operation = running.operation;
    r.ok = ok;
    r.text = result;
    r.value = value;
    r.imageCrc = running.imageCrc;
    r.imageSize = running.imageSize;
    r.durationMs = durationMs;
    emit operationEnded(r);
}

void ZelkoSession::record(bool ok, bool refused, const QString &result, qint64 durationMs)
{
    TraceRecord r;
    r.timeUtc = QDateTime::currentDateTimeUtc();
    r.programmerPath = openName;
    r.programmerFirmware = firmware;
    r.operation = running.operation;
    r.model = modelNameOf(running.job);
    r.imageName = running.imageName;
    r.imageSize = running.imageSize;
    r.imageCrc = running.imageCrc;
    r.burnCount = running.burnCount;
    r.rollingCode = running.rollingCode;
    r.ok = ok;
    r.refused = refused;
    r.result = ok ? QStringLiteral("done") : result;
    r.durationMs = durationMs;
    QString noticeOnce;
    TraceLog::append(r, &noticeOnce);
    if (!noticeOnce.isEmpty())
        emit traceNotice(noticeOnce);
}
