#include "vireosession.h"

#include "images/imagefile.h"
#include "production/eepromfile.h"
#include "production/models.h"
#include "vireo/link/inforecord.h"
#include "vireo/link/operations.h"
#include "vireo/link/records.h"
#include "vireo/link/rwthread.h"

#include <QCoreApplication>
#include <cstring>

namespace Station {

using namespace Production;

namespace {

const char *const NoFirmwareText = "请打开需要下载的固件!";
const char *const BusyText = "正在执行中，请稍等！";

// Offline code by the burn-count and rolling-code boxes.
uint8_t offlineOperation(bool burnLimit, bool rollingCode)
{
    return uint8_t(OpOfflineFirst + (burnLimit ? 2 : 0) + (rollingCode ? 1 : 0));
}

QString hexOf(const uint8_t *bytes, int count)
{
    return QByteArray(reinterpret_cast<const char *>(bytes), count).toHex().toUpper();
}

quint32 bigEndian(const ParameterChecks::Bytes4 &bytes)
{
    return quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | bytes[3];
}

} // namespace

QString operationName(VireoOperation operation)
{
    switch (operation) {
    case VireoOperation::Program:
        return QStringLiteral("program");
    case VireoOperation::Store:
        return QStringLiteral("store");
    case VireoOperation::Erase:
        return QStringLiteral("erase");
    case VireoOperation::BlankCheck:
        return QStringLiteral("blank");
    case VireoOperation::Checksum:
        return QStringLiteral("checksum");
    case VireoOperation::RollingCode:
        return QStringLiteral("rolling-code");
    case VireoOperation::SerialNumber:
        return QStringLiteral("sn");
    case VireoOperation::EepromWrite:
        return QStringLiteral("eeprom-write");
    case VireoOperation::EepromRead:
        return QStringLiteral("eeprom-read");
    case VireoOperation::Version:
        return QStringLiteral("version");
    }
    return QString();
}

VireoSession::VireoSession(RWthread &worker, VireoState &state, Host &host, QObject *parent)
    : QObject(parent), worker(worker), state(state), host(host)
{
    qRegisterMetaType<Station::VireoResult>();
    connect(&worker, &RWthread::printTextMessage, this, &VireoSession::onText);
    connect(&worker, &RWthread::sendMessageSignals, this, &VireoSession::onText);
    connect(&worker, &RWthread::printTextSnCode, this, [this](const QString &sn) {
        if (running)
            value = sn;
    });
    connect(&worker, &RWthread::sendFirmwareVersion, this, [this](int version) {
        if (running)
            value = QString::number(version);
    });
    connect(&worker, &RWthread::commandEnded, this, &VireoSession::onCommandEnded);
}

void VireoSession::setProgrammer(const QString &path, const QString &serial,
                                 const QString &firmware)
{
    programmerPath = path;
    programmerSerial = serial;
    programmerFirmware = firmware;
}

// --- shared steps -----------------------------------------------------------

bool VireoSession::refuse(const QString &text)
{
    notices << text;
    host.notice(text);
    return false;
}

bool VireoSession::refuseWhileBusy()
{
    return worker.isBusy() && !refuse(tr(BusyText));
}

// Debug printing, busy, programmer: the first that fails is shown.
bool VireoSession::readyForCommand()
{
    if (host.debugPrinting())
        return refuse(tr("请先关闭调试打印！"));
    if (refuseWhileBusy())
        return false;
    if (!host.programmerConnected())
        return refuse(tr("请检查下载器是否已链接！"));
    return true;
}

bool VireoSession::refuseModelWithoutEeprom(const VireoJob &j, const char *suffix)
{
    if (!j.eeprom || j.model->hasEeprom())
        return false;
    refuse(j.modelText + tr(suffix));
    return true;
}

// Every byte but the operation, which the caller sets.
void VireoSession::fillCommandRecord(const VireoJob &j)
{
    const uint8_t operation = worker.cmdRecord[2];
    const VireoRecords::CommandRecord record = VireoRecords::commandRecord(
        operation, j.model->vireoNumber, VireoRecords::rateByte(j.rate));
    std::memcpy(worker.cmdRecord, record.data(), record.size());
}

void VireoSession::prepareCommand(const VireoJob &j, uint8_t op)
{
    std::memset(worker.cmdRecord, 0, sizeof worker.cmdRecord);
    fillCommandRecord(j);
    worker.cmdRecord[2] = op;
}

bool VireoSession::loadFirmware(const QString &path, const Model &model)
{
    if (path.isEmpty()) {
        refuse(tr("载入固件数据失败！"));
        state.firmwareLoaded = false;
        return false;
    }
    RWthread &w = worker;
    ProductionInfo::writeName(ProductionInfo::baseNameOf(path), w.infoRecord);
    const ImageRead read = readImageFile(path, w.imageBuffer, sizeof w.imageBuffer);
    if (!read.message.isEmpty())
        refuse(read.message);
    if (!read.ok) {
        state.firmwareLoaded = false;
        return false;
    }
    state.imageLength = read.length;
    state.imageIsBlx = read.kind == ImageKind::Blx;
    if (state.imageIsBlx) {
        state.burnCount = read.blx.burnCount;
        state.snCode = read.blx.snCode;
    }
    host.imageRead(read);
    if (state.imageLength > model.firmwareLimit) {
        notices << appLimitMessage();
        host.sizeWarning(notices.last());
        return false;
    }
    w.remainingBytes = int(state.imageLength);
    ProductionInfo::writeImageFields(
        w.imageBuffer, qMin<quint32>(state.imageLength, sizeof w.imageBuffer), w.infoRecord);
    if (state.imageIsBlx)
        ProductionInfo::writeBlxFields(state.burnCount, state.snCode, w.infoRecord);
    const int crc =
        w.infoRecord[ProductionInfo::ImageCrc] | (w.infoRecord[ProductionInfo::ImageCrc + 1] << 8);
    w.totalSteps = (state.imageLength + 255) / 256;
    state.firmwareLoaded = true;
    host.firmwareShown(path, QStringLiteral("%1").arg(crc, 4, 16, QLatin1Char('0')).toUpper());
    return true;
}

bool VireoSession::packProductionInfo(const VireoJob &j)
{
    const auto refusedCheck = [this](const ParameterChecks::Result &result, OptionBox box) {
        if (result.ok)
            return false;
        if (result.uncheckBox)
            host.uncheck(box);
        refuse(result.message);
        return true;
    };
    ProductionInfo::Options options;
    options.burnLimit = j.burnLimit;
    if (options.burnLimit &&
        refusedCheck(ParameterChecks::checkBurnCount(j.burnCountText, state.burnCount),
                     OptionBox::BurnCount))
        return false;
    options.rollingCode = j.rollingCode;
    if (options.rollingCode &&
        refusedCheck(ParameterChecks::checkRollingCode(j.rollingInitText, j.rollingStepText,
                                                       state.rollingInit, state.rollingStep),
                     OptionBox::RollingCode))
        return false;
    options.burnCount = state.burnCount;
    options.rollingInit = state.rollingInit;
    options.rollingStep = state.rollingStep;
    options.autoBurn = j.autoBurn;
    options.powerTarget = j.powerTarget;
    options.eeprom = j.eeprom;
    options.eraseEeprom = j.eraseEeprom;
    ProductionInfo::packProductionFields(options, worker.infoRecord);
    worker.eepromAfterDownload = options.eeprom;
    return true;
}

// The file is parsed aside and replaces the loaded data only when it is good.
bool VireoSession::readEepromFile(const QString &path, const Model &model)
{
    const bool everySecondByte = model.eeprom == EepromLayout::EverySecondByte;
    const ParameterChecks::Result result =
        ParameterChecks::readEepromFile(path, everySecondByte, worker.eepromData);
    if (result.ok)
        return true;
    refuse(result.message);
    state.eepromLoaded = false;
    worker.eepromAfterDownload = false;
    host.eepromForgotten();
    return false;
}

bool VireoSession::prepareHeadless(const VireoJob &j)
{
    worker.bigFlashModel = j.model->bigFlash;
    worker.eraseEepromAfterDownload = j.model->hasEeprom() && j.eraseEeprom;
    worker.eepromAfterDownload = false;
    state.eepromLoaded = false;
    if (!j.eeprom || j.eepromPath.isEmpty() || !j.model->hasEeprom())
        return true;
    if (!readEepromFile(j.eepromPath, *j.model)) {
        refuse(tr("载入EEPROM数据失败！"));
        return false;
    }
    state.eepromLoaded = true;
    worker.eepromAfterDownload = true;
    return true;
}

// --- records of an operation -----------------------------------------------

void VireoSession::begin(VireoOperation op, const VireoJob *j)
{
    operation = op;
    job = j ? *j : VireoJob();
    notices.clear();
    texts.clear();
    value.clear();
    followsErase = false;
    clock.start();
}

void VireoSession::start(int command)
{
    running = true;
    worker.startCommand(command);
}

bool VireoSession::refused()
{
    VireoResult result;
    result.operation = operation;
    result.refused = true;
    result.text = notices.join(QStringLiteral(" / "));
    result.durationMs = clock.elapsed();
    writeTrace(result);
    emit operationEnded(result);
    return false;
}

void VireoSession::onText(const QString &text)
{
    if (running)
        texts << text;
}

void VireoSession::onCommandEnded(int endState, int outcome)
{
    if (!running)
        return;
    if (followsErase && endState == RWthread::EraseReply && outcome == RWthread::Completed)
        return; // the download follows on eraseEnded
    const bool ok = outcome == RWthread::Completed;
    // An EEPROM dump is followed by its closing line.
    const int shown = operation == VireoOperation::EepromRead ? 2 : 1;
    if (ok && value.isEmpty() && texts.size() >= shown)
        value = texts.at(texts.size() - shown);
    finish(ok, ok ? QStringLiteral("done") : texts.value(texts.size() - 1));
}

void VireoSession::abandon(const QString &text)
{
    if (running)
        finish(false, text);
}

void VireoSession::finish(bool ok, const QString &text)
{
    running = false;
    followsErase = false;
    VireoResult result;
    result.operation = operation;
    result.ok = ok;
    result.text = text.isEmpty() ? tr("操作失败") : text;
    result.value = value;
    result.durationMs = clock.elapsed();
    if (operation == VireoOperation::Program || operation == VireoOperation::Store) {
        const uint8_t *info = worker.infoRecord;
        result.imageName =
            QString::fromUtf8(reinterpret_cast<const char *>(info) + ProductionInfo::Name,
                              qMin<int>(info[ProductionInfo::NameLength], 16));
        result.imageSize = state.imageLength;
        result.imageCrc =
            QStringLiteral("%1")
                .arg(info[ProductionInfo::ImageCrc] | (info[ProductionInfo::ImageCrc + 1] << 8), 4,
                     16, QLatin1Char('0'))
                .toUpper();
    }
    writeTrace(result);
    emit operationEnded(result);
}

void VireoSession::writeTrace(const VireoResult &result)
{
    if (result.operation == VireoOperation::Version)
        return; // not a chip operation
    TraceRecord r;
    r.timeUtc = QDateTime::currentDateTimeUtc();
    r.programmerPath = programmerPath;
    r.programmerSerial = programmerSerial;
    r.programmerFirmware = programmerFirmware;
    r.operation = operationName(result.operation);
    r.model = job.model ? QString::fromLatin1(job.model->name) : job.modelText;
    r.imageName = result.imageName;
    r.imageSize = result.imageSize;
    r.imageCrc = result.imageCrc;
    const bool transfer =
        result.operation == VireoOperation::Program || result.operation == VireoOperation::Store;
    if (transfer && job.burnLimit && !result.refused)
        r.burnCount = QString::number(bigEndian(state.burnCount));
    if (transfer && job.rollingCode && !result.refused)
        r.rollingCode = hexOf(state.rollingInit.data(), 4) + QLatin1Char(',') +
                        hexOf(state.rollingStep.data(), 4);
    if (transfer && state.imageIsBlx && !result.refused)
        r.snWritten = hexOf(state.snCode.data(), 8);
    r.ok = result.ok;
    r.refused = result.refused;
    r.result = result.text;
    r.durationMs = result.durationMs;
    QString notice;
    TraceLog::append(r, &notice);
    if (!notice.isEmpty())
        host.traceNotice(notice);
}

// --- the launchers ----------------------------------------------------------

bool VireoSession::blankCheck(const VireoJob &j)
{
    begin(VireoOperation::BlankCheck, &j);
    if (!readyForCommand())
        return refused();
    prepareCommand(j, OpBlankCheck);
    host.startLine(tr(":正在查询...\r\n"));
    start(RWthread::CmdBlankCheck);
    return true;
}

bool VireoSession::erase(const VireoJob &j)
{
    begin(VireoOperation::Erase, &j);
    if (!readyForCommand())
        return refused();
    state.eraseOnly = true;
    startErase(j);
    return true;
}

void VireoSession::startErase(const VireoJob &j)
{
    prepareCommand(j, OpErase);
    worker.totalSteps = j.model->vireoEraseSteps;
    host.progressReset();
    host.startLine(tr(":正在擦除...\r\n"));
    start(RWthread::CmdErase);
}

// The download after an erase writes the worker's records like any
// launcher: not while another command has been started in between.
void VireoSession::eraseEnded(const VireoJob &j)
{
    if (state.eraseOnly)
        return;
    const bool waiting = running && followsErase;
    followsErase = false;
    if (!refuseWhileBusy() && startDownload(j))
        return;
    if (waiting)
        finish(false, notices.join(QStringLiteral(" / ")));
}

bool VireoSession::program(const VireoJob &j)
{
    begin(VireoOperation::Program, &j);
    if (!readyForCommand())
        return refused();
    const QString path = j.imagePath;
    if (path.isEmpty())
        return refuse(tr(NoFirmwareText)) || refused();
    const bool loaded = loadFirmware(path, *j.model);
    if (!state.firmwareLoaded)
        return refuse(tr(NoFirmwareText)) || refused();
    if (!loaded) // refused with its own message, e.g. too large for this model
        return refused();
    worker.onlineDownload = true;
    if (j.eraseFlash) {
        // What the download would refuse is refused before the chip is erased.
        if (refuseModelWithoutEeprom(j, "不支持EEPROM更新！") || !packProductionInfo(j))
            return refused();
        state.eraseOnly = false;
        followsErase = true;
        startErase(j);
        return true;
    }
    return startDownload(j) || refused();
}

// The records are packed afresh and the firmware read again, so the
// programmer gets what the file holds now.
bool VireoSession::prepareDownload(const VireoJob &j, uint8_t op)
{
    std::memset(worker.cmdRecord, 0, sizeof worker.cmdRecord);
    std::memset(worker.infoRecord, 0, sizeof worker.infoRecord);
    host.progressReset();
    fillCommandRecord(j);
    worker.cmdRecord[2] = op;
    if (!packProductionInfo(j))
        return false;
    if (j.imagePath.isEmpty())
        return refuse(tr(NoFirmwareText));
    if (!loadFirmware(j.imagePath, *j.model))
        return false;
    worker.dataPointer = worker.imageBuffer;
    worker.remainingBytes = int(state.imageLength);
    return true;
}

bool VireoSession::startDownload(const VireoJob &j)
{
    if (refuseModelWithoutEeprom(j, "不支持EEPROM更新！"))
        return false;
    if (!prepareDownload(j, OpOnline))
        return false;
    host.startLine(tr(":开始下载...\r\n"));
    start(RWthread::CmdDownload);
    return true;
}

// The floating ball's download: its own order of checks.
bool VireoSession::programFromBall(const VireoJob &j)
{
    begin(VireoOperation::Program, &j);
    if (refuseWhileBusy())
        return refused();
    if (!host.programmerConnected())
        return refuse(tr("请检查下载器是否已链接！")) || refused();
    if (j.imagePath.isEmpty() || !state.firmwareLoaded)
        return refuse(tr(NoFirmwareText)) || refused();
    if (host.debugPrinting())
        return refuse(tr("请先关闭调试打印！")) || refused();
    if (!prepareDownload(j, OpOnline))
        return refused();
    host.startLine(tr(":开始下载...\r\n"));
    start(RWthread::CmdDownload);
    return true;
}

bool VireoSession::store(const VireoJob &j)
{
    begin(VireoOperation::Store, &j);
    if (!readyForCommand())
        return refused();
    std::memset(worker.cmdRecord, 0, sizeof worker.cmdRecord);
    std::memset(worker.infoRecord, 0, sizeof worker.infoRecord);
    if (j.imagePath.isEmpty())
        return refuse(tr(NoFirmwareText)) || refused();
    const bool loaded = loadFirmware(j.imagePath, *j.model);
    worker.eepromErasing = false;
    worker.onlineDownload = false;
    if (!state.firmwareLoaded)
        return refuse(tr(NoFirmwareText)) || refused();
    if (!loaded) // refused with its own message, e.g. too large for this model
        return refused();
    if (refuseModelWithoutEeprom(j, "不支持EEPROM更新！"))
        return refused();
    worker.cmdRecord[2] = offlineOperation(j.burnLimit, j.rollingCode);
    host.progressReset();
    fillCommandRecord(j);
    if (!packProductionInfo(j))
        return refused();
    if (j.eraseFlash)
        worker.infoRecord[ProductionInfo::EraseFlash] = 1;
    worker.dataPointer = worker.imageBuffer;
    worker.remainingBytes = int(state.imageLength);
    host.startLine(tr(":开始离线下载...\r\n"));
    start(RWthread::CmdDownload);
    return true;
}

bool VireoSession::readRollingCode(const VireoJob &j)
{
    begin(VireoOperation::RollingCode, &j);
    if (!readyForCommand())
        return refused();
    prepareCommand(j, OpRollingCode);
    start(RWthread::CmdRollingCode);
    return true;
}

bool VireoSession::readChecksum(const VireoJob &j)
{
    begin(VireoOperation::Checksum, &j);
    if (!readyForCommand())
        return refused();
    prepareCommand(j, OpChecksum);
    start(RWthread::CmdChecksum);
    return true;
}

bool VireoSession::readSerialNumber(const VireoJob &j)
{
    begin(VireoOperation::SerialNumber, &j);
    if (!readyForCommand())
        return refused();
    worker.snRequest[0] = CodeSerial;
    start(RWthread::CmdSerialNumber);
    return true;
}

bool VireoSession::writeEeprom(const VireoJob &j)
{
    begin(VireoOperation::EepromWrite, &j);
    if (refuseModelWithoutEeprom(j, "不支持EEPROM更新！")) {
        worker.eepromAfterDownload = false;
        return refused();
    }
    if (host.debugPrinting())
        return refuse(tr("请先关闭调试打印！")) || refused();
    // The EEPROM file is read into the worker's buffer: not while it runs.
    if (refuseWhileBusy())
        return refused();
    worker.eepromErasing = false;
    if (!host.programmerConnected())
        return refuse(tr("请检查下载器是否已链接！")) || refused();
    if (!state.eepromLoaded)
        return refuse(tr("请先载入需要更新的EEPROM数据！")) || refused();
    prepareCommand(j, OpEepromUpdate);
    if (!j.eepromPath.isEmpty() && !readEepromFile(j.eepromPath, *j.model))
        return refused();
    if (!j.eeprom)
        return refuse(tr("请勾选eeprom更新复选框！")) || refused();
    start(RWthread::CmdEepromUpdate);
    return true;
}

bool VireoSession::readEeprom(const VireoJob &j)
{
    begin(VireoOperation::EepromRead, &j);
    if (!j.model->hasEeprom()) {
        worker.eepromAfterDownload = false;
        return refuse(j.modelText + tr("不支持EEPROM读取！")) || refused();
    }
    if (!readyForCommand())
        return refused();
    prepareCommand(j, OpEepromRead);
    host.rawTextFollows();
    host.startLine(tr(":正在读取EEPROM数据：\r\n"));
    start(RWthread::CmdEepromRead);
    return true;
}

bool VireoSession::queryVersion()
{
    begin(VireoOperation::Version, nullptr);
    if (!readyForCommand())
        return refused();
    start(RWthread::CmdFirmwareVersion);
    return true;
}

} // namespace Station
