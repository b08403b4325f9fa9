/*
 * Runs one programmer operation at a time, from the request to its written record. A launcher
 * calls begin, makes its checks and fills the records in cmd, then start copies launch into run
 * and hands cmd to the worker; a failed check goes through refuse and refused instead. The
 * worker's signals come back to onText and onCommandEnded, which lead to finish and record, and
 * record ends with the ended signal. launch describes the start being tried and run the operation
 * under way, so a refused start leaves the running one alone. kept and the image buffer outlast a
 * single operation.
 */
#include "vireosession.h"

#include "images/blx.h"

#include "images/imagefile.h"
#include "production/eepromfile.h"
#include "production/models.h"
#include "stationtexts.h"
#include "vireo/debugassistant.h"
#include "vireo/inforecord.h"
#include "vireo/operations.h"
#include "vireo/records.h"
#include "vireo/rwthread.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <cstring>

namespace Station {

using namespace Production;

namespace {

const char *const NoFirmwareText =
    QT_TRANSLATE_NOOP("Station::VireoSession", "请打开需要下载的固件!");
// onText compares the worker's text with the translation of this one and drops a match, so
// changing the words here also changes what is filtered there.
const char *const BusyText = QT_TRANSLATE_NOOP("Station::VireoSession", "正在执行中，请稍等！");

// Offline code by the burn-count and rolling-code boxes.
uint8_t offlineOperation(bool burnLimit, bool rollingCode)
{
    // The four offline codes have to be consecutive: neither box gives OpOfflineFirst, rolling
    // code alone adds 1, burn count alone adds 2 and both add 3.
    return uint8_t(OpOfflineFirst + (burnLimit ? 2 : 0) + (rollingCode ? 1 : 0));
}

QString hexOf(const uint8_t *bytes, int count)
{
    return QByteArray(reinterpret_cast<const char *>(bytes), count).toHex().toUpper();
}

quint32 bigEndian(const ParameterChecks::Bytes4 &bytes)
{
    // The first byte is the highest: 00 00 01 2C is 300.
    return quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | bytes[3];
}

ParameterChecks::Bytes4 bigEndianBytes(quint64 value)
{
    // The reverse of bigEndian, keeping the low 32 bits of value.
    return {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
}

} // namespace

// A session on a borrowed worker: ownWorker and reader stay empty, the worker is not started here,
// and it has to outlive the session because only a reference is held.
VireoSession::VireoSession(RWthread &worker, Host &host, QObject *parent)
    : Session(parent), worker(worker), host(host), imageBytes(RWthread::ImageCapacity, '\0')
{
    forwardWorker();
}

VireoSession::VireoSession(Host &host, QObject *parent)
    : VireoSession(std::make_unique<RWthread>(), host, parent)
{
}

// worker is a reference bound to *ownWorker, so ownWorker must stay declared before worker in the
// class; members are initialised in the order of their declaration, not of this list.
VireoSession::VireoSession(std::unique_ptr<RWthread> own, Host &host, QObject *parent)
    : Session(parent), ownWorker(std::move(own)), worker(*ownWorker),
      reader(std::make_unique<DebugAssistant>()), host(host),
      imageBytes(RWthread::ImageCapacity, '\0')
{
    forwardWorker();
    // Queued, so the slots run in the session's thread from its event loop and not in the
    // reader's.
    connect(reader.get(), &DebugAssistant::sendDataToMain, this, &VireoSession::debugData,
            Qt::QueuedConnection);
    connect(reader.get(), &QThread::finished, this, &VireoSession::debugReaderStopped,
            Qt::QueuedConnection);
    worker.start();
}

// The worker finishes its last exchange with the programmer before the
// rest of the session goes.
VireoSession::~VireoSession()
{
    if (ownWorker) {
        // Disconnected first, so that nothing the worker emits while it ends reaches a session
        // that is being torn down. A borrowed worker is left running.
        ownWorker->disconnect(this);
        ownWorker.reset();
    }
}

// The session's own bookkeeping first; the window hears each signal after it.
void VireoSession::forwardWorker()
{
    // Station::Result must be a registered type before it can travel through a queued signal.
    qRegisterMetaType<Station::Result>();
    // Both kinds of text are collected in run.texts, but only this signal's also counts as logged.
    // finish uses the difference to decide whether the log still needs a closing line.
    connect(&worker, &RWthread::printTextMessage, this,
            [this](const QString &text) { onText(text, true); });
    connect(&worker, &RWthread::sendMessageSignals, this,
            [this](const QString &text) { onText(text, false); });
    // A serial number or version that arrives by its own signal is the operation's value;
    // onCommandEnded then does not look for one among the texts.
    connect(&worker, &RWthread::printTextSnCode, this, [this](const QString &sn) {
        if (phase == Phase::Running)
            run.value = sn;
    });
    connect(&worker, &RWthread::sendFirmwareVersion, this, [this](int version) {
        if (phase == Phase::Running)
            run.value = QString::number(version);
    });
    connect(&worker, &RWthread::commandEnded, this, &VireoSession::onCommandEnded);
    connect(&worker, &RWthread::printProgressBarMessage, this, [this](qreal fraction) {
        if (phase == Phase::Running)
            emit progress(int(fraction * 100));
    });
    // Qt calls the slots of one signal in the order they were connected. These relays must
    // therefore stay below the session's own slots above, or the window would hear a signal before
    // run is up to date.
    connect(&worker, &RWthread::sendMessageSignals, this, &VireoSession::message);
    connect(&worker, &RWthread::printTextMessage, this, &VireoSession::logText);
    connect(&worker, &RWthread::sendBusy, this, &VireoSession::busyWarning);
    connect(&worker, &RWthread::printTextSnCode, this, &VireoSession::serialNumberRead);
    connect(&worker, &RWthread::printProgressBarMessage, this, &VireoSession::progressFraction);
    connect(&worker, &RWthread::sendMessageInitUsb, this, &VireoSession::reopenAsked);
    connect(&worker, &RWthread::sendFirmwareVersion, this, &VireoSession::firmwareVersionRead);
    connect(&worker, &RWthread::eraseOkSignal, this, &VireoSession::eraseDone);
    // The raw reply is decoded here, and data that flashBlock does not accept is not passed on.
    connect(&worker, &RWthread::flashDataReceived, this, [this](const QVariant &data) {
        const QByteArray bytes = data.toByteArray();
        const std::optional<VireoRecords::FlashBlock> block = VireoRecords::flashBlock(
            reinterpret_cast<const uint8_t *>(bytes.constData()), bytes.size());
        if (block)
            emit flashBlockRead(block->areaLength, block->data);
    });
    connect(&worker, &RWthread::commandEnded, this,
            [this](int state, int outcome) { emit commandEnded(commandEndOf(state, outcome)); });
}

VireoCommandEnd VireoSession::commandEndOf(int state, int outcome)
{
    // The range tests compare worker states by their number, so they depend on the order in which
    // RWthread declares them: FirmwareCommand up to FirmwareBuild is the whole transfer, and a
    // command that ends badly no later than FirmwareHeader has nothing taken.
    VireoCommandEnd end;
    end.firmwareTransfer = state >= RWthread::FirmwareCommand && state <= RWthread::FirmwareBuild;
    end.nothingTaken = outcome != RWthread::Completed && state <= RWthread::FirmwareHeader;
    end.firmwareWritten = state == RWthread::FirmwareRecordReply && outcome == RWthread::Completed;
    end.firmwareFailed =
        (state == RWthread::FirmwareRecordReply && outcome != RWthread::Completed) ||
        (state == RWthread::FirmwareHeaderReply && outcome == RWthread::StatusFailed);
    return end;
}

bool VireoSession::nameHasChinese(const QString &path)
{
    // Looks for the ideographs U+4E00 to U+9FA5 and at the base name alone: Chinese folder names
    // or full-width punctuation do not count.
    for (const QChar c : ProductionInfo::baseNameOf(path))
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FA5)
            return true;
    return false;
}

bool VireoSession::openProgrammer()
{
    // The new handle stays with the session until connectProgrammer passes it on. When opening
    // fails, handle is left empty and the older one is no longer held here.
    handle = HidDevice::open();
    return bool(handle);
}

bool VireoSession::openRefusedByPermission()
{
    return HidDevice::whyNotOpened() == HidOpenFailure::NoPermission;
}

QString VireoSession::programmerPath() const
{
    return handle ? QString::fromLocal8Bit(handle->path()) : QString();
}

QString VireoSession::programmerSerial() const
{
    return handle ? handle->serial() : QString();
}

// Everything that talks to the programmer gets the new handle. The one it
// replaces is closed once the last of them has let go of it.
void VireoSession::connectProgrammer()
{
    worker.setHidHandle(handle);
    if (reader)
        reader->setHidHandle(handle);
    touch.setDevice(handle);
}

void VireoSession::releaseProgrammer()
{
    // Gives up the session's own reference only. The worker, the reader and touch are not told
    // here; they get the empty handle when connectProgrammer runs next.
    handle.reset();
}

void VireoSession::startDebugPrinting()
{
    // Needs the session that owns its worker, since the other constructor makes no reader. The
    // flag is set before the thread starts, and debugPrinting answers from it.
    reader->runFlag = true;
    reader->start();
    reader->startDebug();
}

void VireoSession::stopDebugPrinting()
{
    // From here debugPrinting is false although the thread may still be winding down;
    // debugReaderRunning tells whether it has ended.
    reader->runFlag = false;
    reader->exit(0);
    for (int i = 0; i < 3; ++i)
        reader->stopDebug();
}

bool VireoSession::debugPrinting() const
{
    return reader && reader->runFlag;
}

bool VireoSession::debugReaderRunning() const
{
    return reader && reader->isRunning();
}

uint8_t *VireoSession::imageBuffer()
{
    return reinterpret_cast<uint8_t *>(imageBytes.data());
}

quint32 VireoSession::loadedBytes() const
{
    // Held to the size of the buffer, because callers read this many bytes from it.
    return qMin<quint32>(kept.imageLength, quint32(imageBytes.size()));
}

void VireoSession::forgetFirmware()
{
    std::memset(cmd.infoRecord, 0, sizeof cmd.infoRecord);
    imageBytes.fill('\0');
}

void VireoSession::pauseWorker()
{
    worker.stopLoop();
}

void VireoSession::resumeWorker()
{
    worker.resumeLoop();
}

bool VireoSession::workerPaused() const
{
    return !worker.loopRunning();
}

bool VireoSession::workerBusy() const
{
    return worker.isBusy();
}

void VireoSession::askVersion()
{
    // Uses a job of its own and goes round begin and start, so cmd and launch are untouched. With
    // phase Idle the answer goes out as firmwareVersionRead and leads to no result or record.
    VireoCommandJob version;
    version.command = RWthread::CmdFirmwareVersion;
    worker.startCommand(version);
}

void VireoSession::setProgrammer(const QString &path, const QString &serial,
                                 const QString &firmware)
{
    who = {path, serial, firmware};
}

// --- shared steps -----------------------------------------------------------

bool VireoSession::refuse(const QString &text, Failure why)
{
    // The return value is false in every case, so a check can end with "return refuse(...)". The
    // texts gathered in launch.notices become the failure text of the result.
    launch.notices << text;
    noteFailure(why);
    host.notice(text);
    return false;
}

// The first reason a launch is stopped for is its code.
void VireoSession::noteFailure(Failure why)
{
    if (launch.failure == Failure::None)
        launch.failure = why;
}

// An operation runs from its start until its record is written.
bool VireoSession::busy()
{
    return phase != Phase::Idle || worker.isBusy();
}

bool VireoSession::refuseWhileBusy()
{
    // refuse returns false, so this is true exactly when the session was busy and the operator has
    // been told.
    return busy() && !refuse(tr(BusyText), Failure::Busy);
}

// Debug printing, busy, programmer: the first that fails is shown.
bool VireoSession::readyForCommand()
{
    if (host.debugPrinting())
        return refuse(StationText::debugPrintingOn(), Failure::DebugPrinting);
    if (refuseWhileBusy())
        return false;
    if (!host.programmerConnected())
        return refuse(StationText::programmerNotLinked(), Failure::NoProgrammer);
    return true;
}

bool VireoSession::refuseModelWithoutEeprom(const Job &j)
{
    // True means refused here, the opposite of readyForCommand: a caller stops when this returns
    // true.
    if (!j.eeprom || j.model->hasEeprom())
        return false;
    refuse(StationText::noEepromUpdate(QString::fromLatin1(j.model->name)), Failure::Unsupported);
    return true;
}

// Every byte but the operation, which the caller sets.
void VireoSession::fillCommandRecord(const Job &j)
{
    // The operation byte is read out first and put back through the new record, since the copy
    // below covers it as well.
    const uint8_t operation = cmd.cmdRecord[2];
    const VireoRecords::CommandRecord record = VireoRecords::commandRecord(
        operation, j.model->vireoNumber, VireoRecords::rateByte(j.rate));
    std::memcpy(cmd.cmdRecord, record.data(), record.size());
}

void VireoSession::prepareCommand(const Job &j, uint8_t op)
{
    std::memset(cmd.cmdRecord, 0, sizeof cmd.cmdRecord);
    fillCommandRecord(j);
    // Set last: fillCommandRecord keeps whatever operation it finds, which after the clearing
    // above is 0.
    cmd.cmdRecord[2] = op;
}

// Reads an image file into the worker's buffer and keeps what it says of
// itself (length, BLX count and SN); a refusal is told.
ImageRead VireoSession::readIntoWorker(const QString &path)
{
    // The buffer is shared by firmware, IAP apps and programmer updates, so each read replaces the
    // image of the one before. The launchers read their file again for that reason rather than
    // count on what is there.
    const ImageRead read = readImageFile(path, imageBuffer(), size_t(imageBytes.size()));
    // A read can succeed and still carry a message. It is told with Failure::None, which leaves
    // room for a later refusal to set the launch's code.
    if (!read.message.isEmpty())
        refuse(read.message, read.ok ? Failure::None : Failure::ImageLoad);
    if (!read.ok)
        return read;
    kept.imageLength = read.length;
    kept.imageIsBlx = read.kind == ImageKind::Blx;
    // A plain image leaves burnCount and snCode as they were, so they say something about the
    // loaded image only while imageIsBlx is set.
    if (kept.imageIsBlx) {
        kept.burnCount = read.blx.burnCount;
        kept.snCode = read.blx.snCode;
    }
    return read;
}

bool VireoSession::loadFirmware(const QString &path, const Model &model)
{
    if (path.isEmpty()) {
        refuse(StationText::firmwareNotLoaded(), Failure::ImageLoad);
        kept.firmwareLoaded = false;
        return false;
    }
    VireoCommandJob &w = cmd;
    ProductionInfo::writeName(ProductionInfo::baseNameOf(path), w.infoRecord);
    const ImageRead read = readIntoWorker(path);
    if (!read.ok) {
        kept.firmwareLoaded = false;
        return false;
    }
    host.imageRead(read);
    // An oversized file returns false without touching firmwareLoaded, whereas an unreadable one
    // clears it. program and store use that to tell the two apart and choose their message.
    if (kept.imageLength > model.firmwareLimit) {
        noteFailure(Failure::ImageTooLarge);
        launch.notices << appLimitMessage();
        host.sizeWarning(launch.notices.last());
        return false;
    }
    // Goes by the bytes now in the buffer, so it has to follow the read; the CRC taken out below
    // is the one written here.
    ProductionInfo::writeImageFields(imageBuffer(), loadedBytes(), w.infoRecord);
    if (kept.imageIsBlx)
        ProductionInfo::writeBlxFields(kept.burnCount, kept.snCode, w.infoRecord);
    // The CRC is stored low byte first: 34 12 is read as 0x1234 and shown as "1234", and 0x00AB is
    // shown as "00AB".
    const int crc =
        w.infoRecord[ProductionInfo::ImageCrc] | (w.infoRecord[ProductionInfo::ImageCrc + 1] << 8);
    // Steps of 256 bytes, rounded up: 256 bytes make one step and 257 make two.
    w.totalSteps = (kept.imageLength + 255) / 256;
    kept.firmwareLoaded = true;
    host.firmwareShown(path, QStringLiteral("%1").arg(crc, 4, 16, QLatin1Char('0')).toUpper());
    return true;
}

bool VireoSession::packProductionInfo(const Job &j)
{
    // True when the check stopped the launch. It also clears the option's box when the check asks
    // for that.
    const auto refusedCheck = [this](const ParameterChecks::Result &result, OptionBox box) {
        if (result.ok)
            return false;
        if (result.uncheckBox)
            host.uncheck(box);
        refuse(result.message, Failure::BadOption);
        return true;
    };
    ProductionInfo::Options options;
    options.burnLimit = j.burnLimit;
    // The burn count is settled before the rolling code, because leaseRollingCode sizes a store's
    // lease by kept.burnCount.
    if (options.burnLimit &&
        refusedCheck(ParameterChecks::checkBurnCount(j.burnCount, kept.burnCount),
                     OptionBox::BurnCount))
        return false;
    options.rollingCode = j.rollingCode;
    // A series takes precedence: the typed start value and step are checked only when no series is
    // chosen.
    if (options.rollingCode && !j.series.isEmpty()) {
        if (!leaseRollingCode(j))
            return false;
    } else if (options.rollingCode &&
               refusedCheck(ParameterChecks::checkRollingCode(j.rollingInit, j.rollingStep,
                                                              kept.rollingInit, kept.rollingStep),
                            OptionBox::RollingCode))
        return false;
    options.burnCount = kept.burnCount;
    options.rollingInit = kept.rollingInit;
    options.rollingStep = kept.rollingStep;
    options.autoBurn = j.autoBurn;
    options.powerTarget = j.powerTarget;
    options.eeprom = j.eeprom;
    options.eraseEeprom = j.eraseEeprom;
    ProductionInfo::packProductionFields(options, cmd.infoRecord);
    // The worker's flag follows the same option as the information record, so the two agree.
    cmd.eepromAfterDownload = options.eeprom;
    return true;
}

// The rolling code from a series: a store takes as many codes as the
// programmer may burn chips (the burn count typed, or a BLX image's own),
// anything else one. The programmer gets the lease's first code and the
// series' step.
bool VireoSession::leaseRollingCode(const Job &j)
{
    // One operation leases once. A download with an erase packs its information twice, before the
    // erase and again before the download, and the second pass finds the lease of the first in
    // launch. begin starts each operation with an empty one.
    if (launch.lease.count == 0) {
        const bool store = launch.operation == Operation::Store;
        if (store && !j.burnLimit && !kept.imageIsBlx)
            return refuse(TraceSeries::needsBurnLimitText(), Failure::BadOption);
        QString error;
        // A store with a burn count of 100 leases 100 codes, a direct download one.
        if (!TraceSeries::lease(j.series, TraceSeries::Kind::Rolling,
                                store ? bigEndian(kept.burnCount) : 1, TraceLog::stationName(),
                                who.named(), operationName(launch.operation), launch.lease, error))
            return refuse(error, Failure::SeriesUnavailable);
    }
    kept.rollingInit = bigEndianBytes(launch.lease.first);
    kept.rollingStep = bigEndianBytes(launch.lease.step);
    return true;
}

// The file is parsed aside and replaces the loaded data only when it is good.
bool VireoSession::readEepromFile(const QString &path, const Model &model)
{
    const bool everySecondByte = model.eeprom == EepromLayout::EverySecondByte;
    const ParameterChecks::Result result =
        ParameterChecks::readEepromFile(path, everySecondByte, cmd.eepromData);
    if (result.ok)
        return true;
    refuse(result.message, Failure::EepromLoad);
    // A file that fails also withdraws the data loaded earlier: writeEeprom refuses until a load
    // has succeeded again.
    kept.eepromLoaded = false;
    cmd.eepromAfterDownload = false;
    host.eepromForgotten();
    return false;
}

bool VireoSession::prepareHeadless(const Job &j)
{
    cmd.bigFlashModel = j.model->bigFlash;
    cmd.eraseEepromAfterDownload = j.model->hasEeprom() && j.eraseEeprom;
    // Both flags are cleared before anything is read, so a job without EEPROM data does not
    // inherit those of the job before.
    cmd.eepromAfterDownload = false;
    kept.eepromLoaded = false;
    // Having nothing to load is no error here. A job that wants EEPROM data on a model without
    // EEPROM is refused later, by refuseModelWithoutEeprom in the launcher.
    if (!j.eeprom || j.eepromPath.isEmpty() || !j.model->hasEeprom())
        return true;
    if (!readEepromFile(j.eepromPath, *j.model)) {
        refuse(tr("载入EEPROM数据失败！"), Failure::EepromLoad);
        return false;
    }
    kept.eepromLoaded = true;
    cmd.eepromAfterDownload = true;
    return true;
}

bool VireoSession::loadIapApp(const QString &path, const Model &model)
{
    ProductionInfo::writeName(ProductionInfo::baseNameOf(path), cmd.infoRecord);
    const ImageRead read = readIntoWorker(path);
    if (!read.ok) {
        if (read.message.isEmpty()) // an empty file: the reader has nothing to say
            refuse(StationText::appNotLoaded(), Failure::ImageLoad);
        return false;
    }
    host.otherImageRead(read);
    ProductionInfo::writeImageFields(imageBuffer(), loadedBytes(), cmd.infoRecord);
    // An app is held to appLimit, not to the firmwareLimit that loadFirmware applies, and
    // firmwareLoaded is not changed by it.
    if (kept.imageLength <= model.appLimit)
        return true;
    if (!model.iapLimitInBox) {
        refuse(appLimitMessage(), Failure::ImageTooLarge);
    } else {
        // The size warning replaces the ordinary notice for these models, so the code and the text
        // that refuse would have noted are noted by hand.
        noteFailure(Failure::ImageTooLarge);
        launch.notices << appLimitMessage();
        host.sizeWarning(launch.notices.last());
    }
    return false;
}

// --- records of an operation -----------------------------------------------

namespace {

// The value without its label ("校验和：", "滚码值：") or separators.
QString rawValue(Operation operation, const QString &value)
{
    // No text at all stays empty; a blank check that brought no answer is then recorded neither as
    // blank nor as not blank.
    if (value.isEmpty())
        return QString();
    // The worker's texts are in the language shown: its own words, and a
    // label ending in a full-width colon in Chinese or ":" in English.
    if (operation == Operation::BlankCheck)
        return value == RWthread::notBlankText() ? QStringLiteral("not blank")
                                                 : QStringLiteral("blank");
    // Cut at the first colon of either kind: "校验和：1A 2B" becomes "1A2B". A value without a colon
    // is kept whole, less its white space.
    const int colon = value.indexOf(QRegularExpression(QStringLiteral("[:\\x{FF1A}]")));
    QString raw = colon >= 0 ? value.mid(colon + 1) : value;
    raw.remove(QRegularExpression(QStringLiteral("\\s")));
    return raw;
}

bool readsValue(Operation operation)
{
    // The operations whose answer is the value of their record. For the others the worker's last
    // line is not taken as a value.
    switch (operation) {
    case Operation::BlankCheck:
    case Operation::Checksum:
    case Operation::RollingCode:
    case Operation::SerialNumber:
    case Operation::EepromRead:
    case Operation::Version:
        return true;
    default:
        return false;
    }
}

QString crcText(int crc)
{
    return QStringLiteral("%1").arg(crc, 4, 16, QLatin1Char('0')).toUpper();
}

// What the worker's end of a command says went wrong. A device gone shows
// as a write that fails; a read finds it only as no answer.
Failure failureOf(int outcome)
{
    switch (outcome) {
    case RWthread::Completed:
        return Failure::None;
    case RWthread::SendFailed:
        return Failure::LinkLost;
    case RWthread::StatusFailed:
        return Failure::ProgrammerError;
    case RWthread::CrcFailed:
        return Failure::BadReply;
    case RWthread::TimedOut:
        return Failure::NoReply;
    case RWthread::Refused:
        return Failure::Busy;
    case RWthread::Stopped:
        return Failure::Abandoned;
    }
    // An outcome not listed above still counts as a failure, not as a success.
    return Failure::ProgrammerError;
}

} // namespace

void VireoSession::begin(Operation op, const Job *j)
{
    // Only launch is reset. An operation may still be running in run, and a start that turns out
    // to be refused must not disturb it. This has to come before the checks, which write their
    // notices and code into launch.
    launch = Launch();
    launch.operation = op;
    launch.job = j ? *j : Job();
    launch.clock.start();
    // Sent before any check, so a start that is refused is announced as well and its ended signal
    // has a counterpart.
    emit starting(op);
}

void VireoSession::start(int command)
{
    // Phase and run are set before the worker gets the command, because the slots for its signals
    // ignore everything outside Phase::Running.
    run = launch;
    phase = Phase::Running;
    startWorker(command);
}

void VireoSession::startWorker(int command)
{
    cmd.command = command;
    // Only the loaded part of the buffer goes along, not its full capacity.
    cmd.image = imageBytes.left(int(loadedBytes()));
    worker.startCommand(cmd);
}

bool VireoSession::refused()
{
    // Built from launch and recorded with ending false, so phase stays as it is: a start refused
    // as busy leaves the running operation in its phase. The return value is false for the
    // launcher to pass on.
    Result result;
    result.operation = launch.operation;
    result.outcome = Outcome::Refused;
    result.failure = launch.notices.join(QStringLiteral(" / "));
    result.failureCode = launch.failure;
    result.durationMs = launch.clock.elapsed();
    record(launch, result, false);
    return false;
}

// The operator answered "否": nothing was sent and there is nothing to
// record, but the start still ends, once.
bool VireoSession::declined()
{
    Result result;
    result.operation = launch.operation;
    result.outcome = Outcome::Refused;
    result.failureCode = Failure::Cancelled;
    result.durationMs = launch.clock.elapsed();
    // Queued, so ended arrives after the launcher has returned to its caller and not in the middle
    // of the call.
    QMetaObject::invokeMethod(
        this, [this, result] { emit ended(result); }, Qt::QueuedConnection);
    return false;
}

void VireoSession::onText(const QString &text, bool toLog)
{
    // A start refused by the worker is not this operation's text.
    if (phase != Phase::Running || text == tr(BusyText))
        return;
    // The last text of an operation serves as its value when it succeeds and as its failure text
    // when it does not.
    run.texts << text;
    if (toLog)
        run.logged << text;
}

// Where an image operation's record gets its name, size and CRC: the
// information record (or the update record, same layout) as sent.
void VireoSession::noteImage(const uint8_t *info, quint32 length)
{
    // Reads at most 16 bytes of name, whatever the length byte says.
    launch.imageName =
        QString::fromUtf8(reinterpret_cast<const char *>(info) + ProductionInfo::Name,
                          qMin<int>(info[ProductionInfo::NameLength], 16));
    launch.imageSize = length;
    launch.imageCrc =
        crcText(info[ProductionInfo::ImageCrc] | (info[ProductionInfo::ImageCrc + 1] << 8));
}

void VireoSession::onCommandEnded(int endState, int outcome)
{
    if (phase != Phase::Running)
        return;
    const bool ok = outcome == RWthread::Completed;
    // Comes before the test for a store: during the read-back run.operation is still Store, and
    // the verification would otherwise start over and over.
    if (run.verifying) {
        verifyEnded(outcome);
        return;
    }
    // Only a good erase is passed over. One that fails goes on to finish, and no download follows.
    if (run.followsErase && endState == RWthread::EraseReply && ok)
        return; // the download follows on eraseEnded
    if (ok && run.operation == Operation::Store && run.job.verify) {
        if (startVerify())
            return;
        // The programmer took the image, but the check that was asked for could not be made, so
        // the operation ends as failed.
        finish(false, tr("无法回读校验和：下载器忙！"), Failure::Busy);
        return;
    }
    // An EEPROM dump is followed by its closing line.
    const int shown = run.operation == Operation::EepromRead ? 2 : 1;
    // With three texts, an EEPROM read takes the second and the other reads take the third. The
    // size test keeps the index from going below 0.
    if (ok && readsValue(run.operation) && run.value.isEmpty() && run.texts.size() >= shown)
        run.value = run.texts.at(run.texts.size() - shown);
    // On a list without texts, value gives an empty string rather than failing; finish then puts
    // its general text in its place.
    finish(ok, ok ? QStringLiteral("done") : run.texts.value(run.texts.size() - 1),
           failureOf(outcome));
}

// After a good store: the programmer's checksum, read back as "读校验和"
// reads it, against the CRC of the image that was sent.
bool VireoSession::startVerify()
{
    if (worker.isBusy())
        return false;
    run.verifying = true;
    // The read-back belongs to run, so its job comes from there; launch may by now describe a
    // later start that was refused.
    prepareCommand(run.job, OpChecksum);
    // Without this a read-back that brings no text would be judged by the store's last line.
    run.texts.clear();
    // startWorker and not start: start would copy launch over run and lose the verifying flag and
    // the image's CRC.
    startWorker(RWthread::CmdChecksum);
    return true;
}

void VireoSession::verifyEnded(int outcome)
{
    const QString last = run.texts.value(run.texts.size() - 1);
    if (outcome != RWthread::Completed) {
        finish(false, last, failureOf(outcome));
        return;
    }
    run.value = last;
    const QString read = rawValue(Operation::Checksum, last);
    // Compared as text without regard to case: "1a2b" matches "1A2B", while "AB" does not match
    // "00AB".
    if (read.compare(run.imageCrc, Qt::CaseInsensitive) != 0) {
        const QString text =
            tr("校验失败：下载器校验和 %1，固件校验和 %2！").arg(read, run.imageCrc);
        host.notice(text);
        finish(false, text, Failure::VerifyMismatch);
        return;
    }
    host.endLine(tr("校验成功：%1").arg(read));
    finish(true, QStringLiteral("done"), Failure::None);
}

void VireoSession::abandon(const QString &text)
{
    if (phase != Phase::Running)
        return;
    // The result is given at once, without waiting for the worker. Its own commandEnded comes
    // later and is ignored, as phase is no longer Running, and busy holds off a new start while
    // the worker is still at work.
    worker.requestStop();
    finish(false, text, Failure::Abandoned);
}

// The line a successful operation ends with where the worker logs none.
static QString successLine(Operation operation, const QString &value)
{
    switch (operation) {
    case Operation::SerialNumber:
        return VireoSession::tr("SN码：%1").arg(value);
    case Operation::Iap:
        return VireoSession::tr("MCU IAP升级完成!");
    case Operation::FlashRead:
        return VireoSession::tr("读取Flash完成!");
    default:
        return VireoSession::tr("操作完成!");
    }
}

void VireoSession::finish(bool ok, const QString &text, Failure why)
{
    // Recording makes late signals of the worker harmless to run, while busy stays true until the
    // record is through.
    phase = Phase::Recording;
    Result result;
    result.operation = run.operation;
    result.outcome = ok ? Outcome::Done : Outcome::Failed;
    // The operation may have ended without a word from the worker; the failure still needs a text.
    const QString told = text.isEmpty() ? tr("操作失败") : text;
    if (!ok) {
        result.failure = told;
        result.failureCode = why;
    }
    result.value = rawValue(run.operation, run.value);
    result.durationMs = run.clock.elapsed();
    result.imageName = run.imageName;
    result.imageSize = run.imageSize;
    result.imageCrc = run.imageCrc;
    // A text the worker has already put in the log is not written there a second time.
    if (!ok && !run.logged.contains(told))
        host.endLine(told);
    // Applies only where the worker logged nothing of its own. A version query ends without a
    // line.
    if (ok && run.logged.isEmpty() && run.operation != Operation::Version)
        host.endLine(successLine(run.operation, run.value));
    record(run, result, true);
}

void VireoSession::record(const Launch &op, Result result, bool ending)
{
    // The model is absent for a version query, which has no job.
    result.model = op.job.model ? QString::fromLatin1(op.job.model->name) : QString();
    const bool transfer = !result.refused() && (result.operation == Operation::Program ||
                                                result.operation == Operation::Store);
    // A BLX image carries its own burn count, which goes to the programmer.
    if (transfer && (op.job.burnLimit || kept.imageIsBlx))
        result.burnCount = QString::number(bigEndian(kept.burnCount));
    // Start value and step in hex: a start of 100 with step 1 is recorded as "00000064,00000001".
    if (transfer && op.job.rollingCode)
        result.rollingCode = hexOf(kept.rollingInit.data(), 4) + QLatin1Char(',') +
                             hexOf(kept.rollingStep.data(), 4);
    if (transfer && kept.imageIsBlx)
        result.snWritten = hexOf(kept.snCode.data(), 8);
    // A count above 0 means that codes were taken from a series for this operation. Refused and
    // failed operations both come through here, so either way their codes are marked.
    if (op.lease.count > 0) {
        if (transfer)
            result.code = op.lease.codeText();
        // Codes that went to no chip are given back as unused, never again.
        QString error;
        if (!result.ok() && !TraceSeries::markUnused(op.lease, error))
            result.failure += QStringLiteral(" / ") + error;
    } else if (transfer && op.job.rollingCode && result.operation == Operation::Program) {
        // A typed rolling code names the chip only in a direct download. A stored image can go to
        // several chips, so its start value is not recorded as the code of one.
        result.code = hexOf(kept.rollingInit.data(), 4);
    }
    const auto ended = [this, ending](const Result &told, const QString &noticeOnce) {
        if (!noticeOnce.isEmpty()) {
            host.traceNotice(noticeOnce);
            emit traceNotice(noticeOnce);
        }
        // Idle before ended is emitted, so that a listener can start the next operation from its
        // slot without being told the session is busy. A refused start passes ending false and
        // leaves phase to the operation that owns it.
        if (ending)
            phase = Phase::Idle;
        emit this->ended(told);
    };
    if (result.operation == Operation::Version) {
        // Not a chip operation: nothing is recorded, the end still waits its turn.
        QMetaObject::invokeMethod(
            this, [ended, result] { ended(result, QString()); }, Qt::QueuedConnection);
        return;
    }
    submitRecord(result, who, this, ended);
}

bool VireoSession::start(const Job &j)
{
    // programFromBall and updateFirmwareFromFile have no case here and are called directly; a
    // firmware update started this way takes its file from the job and asks no question.
    switch (j.operation) {
    case Operation::Program:
        return program(j);
    case Operation::Store:
        return store(j);
    case Operation::Erase:
        return erase(j);
    case Operation::BlankCheck:
        return blankCheck(j);
    case Operation::Checksum:
        return readChecksum(j);
    case Operation::RollingCode:
        return readRollingCode(j);
    case Operation::SerialNumber:
        return readSerialNumber(j);
    case Operation::EepromWrite:
        return writeEeprom(j);
    case Operation::EepromRead:
        return readEeprom(j);
    case Operation::Version:
        return queryVersion();
    case Operation::FirmwareUpdate:
        return updateFirmwareFromDownload(j);
    case Operation::Iap:
        return upgradeIap(j);
    case Operation::FlashRead:
        return readFlash(j);
    case Operation::OfflineCheck:
        return enterOfflineCheck(j);
    case Operation::TouchDownload:
        return programTouchTest(j);
    }
    // A value outside the cases starts nothing and emits neither starting nor ended.
    return false;
}

// --- the launchers ----------------------------------------------------------

bool VireoSession::blankCheck(const Job &j)
{
    // The shape most launchers share: begin first, then the checks, then the command record, and
    // start last. After start the launcher returns true and the rest follows from the worker's
    // signals.
    begin(Operation::BlankCheck, &j);
    if (!readyForCommand())
        return refused();
    prepareCommand(j, OpBlankCheck);
    host.startLine(tr(":正在查询...\r\n"));
    start(RWthread::CmdBlankCheck);
    return true;
}

bool VireoSession::erase(const Job &j)
{
    begin(Operation::Erase, &j);
    if (!readyForCommand())
        return refused();
    // Tells eraseEnded that no download is to follow.
    kept.eraseOnly = true;
    startErase(j);
    return true;
}

void VireoSession::startErase(const Job &j)
{
    prepareCommand(j, OpErase);
    // The progress of an erase is counted in steps the model prescribes, not in bytes of an image.
    cmd.totalSteps = j.model->vireoEraseSteps;
    host.progressReset();
    host.startLine(tr(":正在擦除...\r\n"));
    start(RWthread::CmdErase);
}

// The download after an erase belongs to the operation that erased: a
// check that stops it ends that operation as failed.
void VireoSession::eraseEnded(const Job &j)
{
    // Also stops the download when the operation was ended in the meantime, for example by
    // abandon.
    if (kept.eraseOnly || phase != Phase::Running || !run.followsErase)
        return;
    const Launch erased = run;
    // startDownload works on launch, and start copies it back into run. Handing run over keeps the
    // clock, the lease and the image data of the operation that erased.
    launch = erased;
    // Cleared so that the download's own end reaches finish, and the notices so that a failure
    // names only what went wrong now.
    launch.followsErase = false;
    launch.notices.clear();
    if (!worker.isBusy() && startDownload(j))
        return;
    if (worker.isBusy())
        refuse(tr(BusyText), Failure::Busy);
    run.followsErase = false;
    // finish and not refused: the erase has been carried out, so the operation is recorded as
    // failed and phase leaves Running.
    finish(false, launch.notices.join(QStringLiteral(" / ")), launch.failure);
}

bool VireoSession::program(const Job &j)
{
    begin(Operation::Program, &j);
    if (!readyForCommand())
        return refused();
    const QString path = j.imagePath;
    // refuse returns false, so the right side of || runs in each such line: the reason is noted
    // first, then refused records it and returns false.
    if (path.isEmpty())
        return refuse(tr(NoFirmwareText), Failure::ImageLoad) || refused();
    const bool loaded = loadFirmware(path, *j.model);
    // Tested apart from loaded, because a file that was read but is too large has told its reason
    // already.
    if (!kept.firmwareLoaded)
        return refuse(tr(NoFirmwareText), Failure::ImageLoad) || refused();
    if (!loaded) // refused with its own message, e.g. too large for this model
        return refused();
    if (kept.imageIsBlx) // its burn count only binds a stored image
        return refuse(blxOfflineOnlyText(), Failure::Unsupported) || refused();
    cmd.onlineDownload = true;
    if (j.eraseFlash) {
        // What the download would refuse is refused before the chip is erased.
        if (refuseModelWithoutEeprom(j) || !packProductionInfo(j))
            return refused();
        // From here the erase is certain to be asked for. The lease taken by the packing above
        // stays in launch and is used again by the download.
        kept.eraseOnly = false;
        launch.followsErase = true;
        // Noted before the erase, so that the record of an erase that fails names the image it was
        // meant for.
        noteImage(cmd.infoRecord, kept.imageLength);
        startErase(j);
        return true;
    }
    return startDownload(j) || refused();
}

// The records are packed afresh and the firmware read again, so the
// programmer gets what the file holds now.
bool VireoSession::prepareDownload(const Job &j, uint8_t op)
{
    std::memset(cmd.cmdRecord, 0, sizeof cmd.cmdRecord);
    std::memset(cmd.infoRecord, 0, sizeof cmd.infoRecord);
    host.progressReset();
    fillCommandRecord(j);
    cmd.cmdRecord[2] = op;
    cmd.onlineDownload = op == OpOnline;
    // The options are packed before the file is read here, while store does it the other way
    // round; a stored image's lease may depend on the BLX burn count.
    if (!packProductionInfo(j))
        return false;
    if (j.imagePath.isEmpty())
        return refuse(tr(NoFirmwareText), Failure::ImageLoad);
    if (!loadFirmware(j.imagePath, *j.model))
        return false;
    // Only now does the information record hold the name and CRC of the file just read.
    noteImage(cmd.infoRecord, kept.imageLength);
    return true;
}

bool VireoSession::startDownload(const Job &j)
{
    // Returns false without recording anything. The caller decides what that means: program
    // records a refusal, eraseEnded a failed operation.
    if (refuseModelWithoutEeprom(j))
        return false;
    if (!prepareDownload(j, OpOnline))
        return false;
    host.startLine(tr(":开始下载...\r\n"));
    start(RWthread::CmdDownload);
    return true;
}

// The floating ball's download: its own order of checks.
bool VireoSession::programFromBall(const Job &j)
{
    begin(Operation::Program, &j);
    if (refuseWhileBusy())
        return refused();
    if (!host.programmerConnected())
        return refuse(StationText::programmerNotLinked(), Failure::NoProgrammer) || refused();
    // Relies on firmware loaded earlier in the session; prepareDownload reads the file again all
    // the same. The job's wish to erase the flash is not looked at on this path.
    if (j.imagePath.isEmpty() || !kept.firmwareLoaded)
        return refuse(tr(NoFirmwareText), Failure::ImageLoad) || refused();
    if (host.debugPrinting())
        return refuse(StationText::debugPrintingOn(), Failure::DebugPrinting) || refused();
    if (!prepareDownload(j, OpOnline))
        return refused();
    // Known only once the file has been read. A code leased by then is marked unused when the
    // refusal is recorded.
    if (kept.imageIsBlx)
        return refuse(blxOfflineOnlyText(), Failure::Unsupported) || refused();
    host.startLine(tr(":开始下载...\r\n"));
    start(RWthread::CmdDownload);
    return true;
}

bool VireoSession::store(const Job &j)
{
    begin(Operation::Store, &j);
    if (!readyForCommand())
        return refused();
    std::memset(cmd.cmdRecord, 0, sizeof cmd.cmdRecord);
    std::memset(cmd.infoRecord, 0, sizeof cmd.infoRecord);
    if (j.imagePath.isEmpty())
        return refuse(tr(NoFirmwareText), Failure::ImageLoad) || refused();
    // Read before packProductionInfo, because leasing codes for a store needs to know whether the
    // image is BLX and what burn count it carries.
    const bool loaded = loadFirmware(j.imagePath, *j.model);
    cmd.onlineDownload = false;
    if (!kept.firmwareLoaded)
        return refuse(tr(NoFirmwareText), Failure::ImageLoad) || refused();
    if (!loaded) // refused with its own message, e.g. too large for this model
        return refused();
    if (refuseModelWithoutEeprom(j))
        return refused();
    // Has to be in place before fillCommandRecord, which keeps this byte.
    cmd.cmdRecord[2] = offlineOperation(j.burnLimit, j.rollingCode);
    host.progressReset();
    fillCommandRecord(j);
    if (!packProductionInfo(j))
        return refused();
    // No erase command is sent first as in program; the wish travels in the information record
    // instead, set after packProductionInfo.
    if (j.eraseFlash)
        cmd.infoRecord[ProductionInfo::EraseFlash] = 1;
    noteImage(cmd.infoRecord, kept.imageLength);
    host.startLine(tr(":开始离线下载...\r\n"));
    start(RWthread::CmdDownload);
    return true;
}

bool VireoSession::readRollingCode(const Job &j)
{
    begin(Operation::RollingCode, &j);
    if (!readyForCommand())
        return refused();
    prepareCommand(j, OpRollingCode);
    start(RWthread::CmdRollingCode);
    return true;
}

bool VireoSession::readChecksum(const Job &j)
{
    begin(Operation::Checksum, &j);
    if (!readyForCommand())
        return refused();
    prepareCommand(j, OpChecksum);
    start(RWthread::CmdChecksum);
    return true;
}

bool VireoSession::readSerialNumber(const Job &j)
{
    begin(Operation::SerialNumber, &j);
    if (!readyForCommand())
        return refused();
    // The answer arrives through printTextSnCode into run.value.
    start(RWthread::CmdSerialNumber);
    return true;
}

bool VireoSession::writeEeprom(const Job &j)
{
    begin(Operation::EepromWrite, &j);
    // The model is checked ahead of everything else, so an unsuitable model is named even when no
    // programmer is connected.
    if (refuseModelWithoutEeprom(j)) {
        cmd.eepromAfterDownload = false;
        return refused();
    }
    if (host.debugPrinting())
        return refuse(StationText::debugPrintingOn(), Failure::DebugPrinting) || refused();
    // The EEPROM file is read into the worker's buffer: not while it runs.
    if (refuseWhileBusy())
        return refused();
    if (!host.programmerConnected())
        return refuse(StationText::programmerNotLinked(), Failure::NoProgrammer) || refused();
    if (!kept.eepromLoaded)
        return refuse(tr("请先载入需要更新的EEPROM数据！"), Failure::EepromLoad) || refused();
    prepareCommand(j, OpEepromUpdate);
    // Read again so that what is sent is what the file holds now. Without a path the data loaded
    // earlier is used.
    if (!j.eepromPath.isEmpty() && !readEepromFile(j.eepromPath, *j.model))
        return refused();
    if (!j.eeprom)
        return refuse(tr("请勾选eeprom更新复选框！"), Failure::BadOption) || refused();
    start(RWthread::CmdEepromUpdate);
    return true;
}

bool VireoSession::readEeprom(const Job &j)
{
    begin(Operation::EepromRead, &j);
    if (!j.model->hasEeprom()) {
        cmd.eepromAfterDownload = false;
        return refuse(QString::fromLatin1(j.model->name) + tr("不支持EEPROM读取！"),
                      Failure::Unsupported) ||
               refused();
    }
    if (!readyForCommand())
        return refused();
    prepareCommand(j, OpEepromRead);
    // The dump comes as text from the worker, so the host is told before the first line appears.
    host.rawTextFollows();
    host.startLine(tr(":正在读取EEPROM数据：\r\n"));
    start(RWthread::CmdEepromRead);
    return true;
}

bool VireoSession::queryVersion()
{
    // There is no job here, and the result is reported but not stored as a record.
    begin(Operation::Version, nullptr);
    if (!readyForCommand())
        return refused();
    start(RWthread::CmdFirmwareVersion);
    return true;
}

// --- upkeep -----------------------------------------------------------------

bool VireoSession::prepareFirmwareUpdate(const Job &j, const QString &path)
{
    VireoCommandJob &w = cmd;
    std::memset(w.cmdRecord, 0, sizeof w.cmdRecord);
    std::memset(w.infoRecord, 0, sizeof w.infoRecord);
    fillCommandRecord(j);
    w.cmdRecord[2] = OpFirmwareUpdate;
    std::memset(w.updateRecord, 0, sizeof w.updateRecord);
    // Read without loadFirmware: this file is for the programmer, so the model's size limit does
    // not apply and firmwareLoaded keeps its value. The image buffer is overwritten, though, which
    // is why both callers check for busy first.
    const ImageRead read = readIntoWorker(path);
    if (!read.ok) {
        if (read.message.isEmpty()) // an empty file: the reader has nothing to say
            refuse(StationText::firmwareNotLoaded(), Failure::ImageLoad);
        return false;
    }
    host.otherImageRead(read);
    const VireoRecords::UpdateRecord record = VireoRecords::updateRecord(
        ProductionInfo::baseNameOf(path), imageBuffer(), kept.imageLength);
    std::memcpy(w.updateRecord, record.data(), record.size());
    // Steps of 1024 bytes here, rounded up: 1025 bytes make two.
    w.totalSteps = (kept.imageLength + 1023) / 1024;
    noteImage(w.updateRecord, kept.imageLength);
    return true;
}

void VireoSession::startFirmwareUpdate()
{
    host.startLine(tr(":开始更新Vireo...\r\n"));
    host.progressReset();
    start(RWthread::CmdFirmwareUpdate);
}

bool VireoSession::updateFirmwareFromFile(const Job &j)
{
    begin(Operation::FirmwareUpdate, &j);
    if (host.debugPrinting())
        return refuse(StationText::debugPrintingOn(), Failure::DebugPrinting) || refused();
    if (refuseWhileBusy())
        return refused();
    const QString path = host.chooseFirmwareFile();
    if (path.isEmpty())
        return refuse(StationText::firmwareNotLoaded(), Failure::ImageLoad) || refused();
    if (!prepareFirmwareUpdate(j, path))
        return refused();
    // Asked after the file has been read and accepted, so the operator is not asked about a file
    // that cannot be sent. No goes to declined, which leaves no record.
    if (!host.confirm(tr("请确认是否连接好Vireo调试器！")))
        return declined();
    if (refuseWhileBusy()) // the question waited for the operator
        return refused();
    startFirmwareUpdate();
    return true;
}

bool VireoSession::updateFirmwareFromDownload(const Job &j)
{
    const QString &path = j.imagePath;
    begin(Operation::FirmwareUpdate, &j);
    if (refuseWhileBusy())
        return refused();
    // Here a connected programmer is required, where updateFirmwareFromFile asks the operator
    // instead.
    if (!host.programmerConnected())
        return refuse(StationText::programmerNotLinked(), Failure::NoProgrammer) || refused();
    if (path.isEmpty())
        return refuse(StationText::firmwareNotLoaded(), Failure::ImageLoad) || refused();
    if (!prepareFirmwareUpdate(j, path))
        return refused();
    startFirmwareUpdate();
    return true;
}

bool VireoSession::upgradeIap(const Job &j)
{
    begin(Operation::Iap, &j);
    if (!readyForCommand())
        return refused();
    VireoCommandJob &w = cmd;
    std::memset(w.cmdRecord, 0, sizeof w.cmdRecord);
    std::memset(w.infoRecord, 0, sizeof w.infoRecord);
    if (j.imagePath.isEmpty())
        return refuse(tr("请载入需要下载的app文件！"), Failure::ImageLoad) || refused();
    // IAP has a command record of its own, which carries no rate; fillCommandRecord is not used.
    const VireoRecords::CommandRecord record = VireoRecords::iapCommandRecord(
        j.offline ? OpIapOffline : OpIapOnline, j.model->vireoNumber);
    std::memcpy(w.cmdRecord, record.data(), record.size());
    w.infoRecord[0] = CodeInfo;
    w.infoRecord[1] = 0x00;
    if (!loadIapApp(j.imagePath, *j.model))
        return refused();
    // Steps of 64 bytes, rounded up: 65 bytes make two.
    w.totalSteps = (kept.imageLength + 63) / 64;
    noteImage(w.infoRecord, kept.imageLength);
    host.progressReset();
    start(RWthread::CmdIap);
    return true;
}

bool VireoSession::readFlash(const Job &j)
{
    begin(Operation::FlashRead, &j);
    if (refuseWhileBusy())
        return refused();
    fillCommandRecord(j);
    // Set after fillCommandRecord, which would otherwise leave the operation of the previous
    // command in place.
    cmd.cmdRecord[2] = OpFlashRead;
    host.flashReadStarts();
    start(RWthread::CmdFlashRead);
    return true;
}

// The information record is refreshed from the firmware file, so the
// programmer compares against what the operator has loaded.
bool VireoSession::enterOfflineCheck(const Job &j)
{
    begin(Operation::OfflineCheck, &j);
    if (j.imagePath.isEmpty())
        return refuse(tr("请加载需要校验的固件!"), Failure::ImageLoad) || refused();
    if (refuseWhileBusy())
        return refused();
    if (!loadFirmware(j.imagePath, *j.model))
        return refused();
    // Burn count, rolling code and EEPROM options are not packed for a check; the firmware's own
    // fields are what is refreshed.
    fillCommandRecord(j);
    cmd.cmdRecord[2] = OpOfflineCheck;
    cmd.infoRecord[0] = CodeInfo;
    noteImage(cmd.infoRecord, kept.imageLength);
    start(RWthread::CmdOfflineCheck);
    return true;
}

// Checks, records and a fresh read of the firmware; a file that cannot be
// read stops here rather than sending what the buffer held before.
bool VireoSession::programTouchTest(const Job &j)
{
    begin(Operation::TouchDownload, &j);
    if (refuseWhileBusy())
        return refused();
    // Like the other direct downloads this reads the file again and may lease a code, but it
    // neither erases first nor asks the host whether a programmer is connected.
    if (!prepareDownload(j, OpOnline))
        return refused();
    // The kind of image is known only after prepareDownload; a BLX image stops here, before
    // anything is sent.
    if (kept.imageIsBlx)
        return refuse(blxOfflineOnlyText(), Failure::Unsupported) || refused();
    host.startLine(tr(":开始下载...\r\n"));
    start(RWthread::CmdDownload);
    return true;
}

} // namespace Station
