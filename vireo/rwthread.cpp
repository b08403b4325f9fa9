/*
 * Runs the programmer's command and reply exchanges on a worker thread. startCommand() stores a
 * job and its first state under the mutex. run() then hands the state to step() once per pass and
 * stores the state it returns, until 0 ends the command. Sending states go through sendStep(), and
 * most reply states through replyGood(); both pick the next state and note in passOutcome how a
 * failure ended the command. Image transfers circle through build, send and reply states, with
 * currentStep and totalSteps deciding when to leave the circle. A stop request is seen between
 * records, not inside an exchange.
 */
#include "rwthread.h"
#include "operations.h"
#include "records.h"

#include <QByteArray>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// The context given here must stay the class name, because tr() in startCommand() looks the text
// up under RWthread.
const char *const BusyText = QT_TRANSLATE_NOOP("RWthread", "正在执行中，请稍等！");

// Command number -> first state.
RWthread::State startState(int command)
{
    // Indexed by command number, so the order must follow enum Command. Entry 0 only fills the gap
    // before CmdBlankCheck = 1; CmdErase = 2, for example, picks EraseCommand.
    static const RWthread::State starts[] = {RWthread::Idle,
                                             RWthread::BlankCheckCommand,
                                             RWthread::EraseCommand,
                                             RWthread::DownloadCommand,
                                             RWthread::RollingCodeCommand,
                                             RWthread::ChecksumCommand,
                                             RWthread::EepromCommand,
                                             RWthread::EepromReadCommand,
                                             RWthread::FirmwareCommand,
                                             RWthread::IapCommand,
                                             RWthread::SerialRequest,
                                             RWthread::VersionRequest,
                                             RWthread::FlashRead,
                                             RWthread::OfflineCheck};
    // The range test comes before the indexing. An unknown number gives Idle, so run() stays
    // asleep and no commandEnded follows.
    return command >= RWthread::CmdBlankCheck && command <= RWthread::CmdOfflineCheck
               ? starts[command]
               : RWthread::Idle;
}

} // namespace

RWthread::RWthread(QObject *parent) : QThread(parent)
{
    link.setAbortFlag(&quitting);
}

// A transfer is let finish the record in flight, so the programmer is not
// left half-way through an exchange; one that does not answer is cut off
// after a short while all the same, since `quitting` ends any read at once.
RWthread::~RWthread()
{
    std::unique_lock<std::mutex> locker(mutex);
    // Set before the wait below, so that a running transfer ends at its next record instead of
    // using up the whole grace time.
    stopRequested = true;
    wake.notify_all(); // ends a pause
    // A paused loop, or one never started, would not go idle by itself.
    if (runFlag && isRunning())
        idle.wait_for(locker, std::chrono::milliseconds(StopGraceMs),
                      [this] { return state == 0; });
    // Set under the mutex, so run() cannot test its wait condition, miss the change and then sleep
    // through the notification.
    quitting = true;
    wake.notify_all();
    // run() needs the mutex to store its state and to see `quitting`, so joining the thread with
    // the lock still held would deadlock.
    locker.unlock();
    wait();
}

bool RWthread::isBusy()
{
    std::unique_lock<std::mutex> locker(mutex);
    // A command paused by stopLoop() keeps its nonzero state and so still counts as busy.
    return state != 0;
}

int RWthread::currentState()
{
    std::unique_lock<std::mutex> locker(mutex);
    // The state changes only between passes, so during an exchange this is the state being carried
    // out.
    return state;
}

void RWthread::startCommand(const VireoCommandJob &next)
{
    std::unique_lock<std::mutex> locker(mutex);
    if (state != 0) {
        // Unlocked before the signals, since a directly connected slot may call isBusy() or
        // another method that takes this non-recursive mutex.
        locker.unlock();
        emit printTextMessage(tr(BusyText));
        emit sendBusy(tr(BusyText));
        return;
    }
    job = next;
    // Nothing longer than the worker ever held goes out.
    job.image.truncate(ImageCapacity);
    // The command works on its own copy, so setTiming() can be called while it runs without
    // changing its time-outs halfway.
    timingNow = nextTiming;
    totalSteps = job.totalSteps;
    // progressStep() counts up to totalSteps inclusive, so the start value sets the number of
    // records. With totalSteps = 3, a firmware update sends records 1 to 3, while an IAP update
    // sends 0 to 3, which is four.
    currentStep = job.command == CmdFirmwareUpdate ? 1.0 : 0.0;
    sentBytes = 0;
    remainingBytes = int(job.image.size());
    onlineDownload = job.onlineDownload;
    eepromErasing = false;
    flashRequestSent = false;
    if (job.command == CmdFlashRead)
        flashBytes = 0;
    // A stop meant for an earlier command must not end this one.
    stopRequested = false;
    state = startState(job.command);
    // Stale bytes of an earlier, failed reply must not prefix this one's.
    link.clearAccumulation();
    wake.notify_all();
}

void RWthread::setHidHandle(HidHandle handle)
{
    std::unique_lock<std::mutex> locker(mutex);
    // run() passes the handle to the link at the start of each pass, so one replaced in the middle
    // of a command is used from the next step on.
    hidHandle = std::move(handle);
}

void RWthread::setTiming(const Timing &timing)
{
    std::unique_lock<std::mutex> locker(mutex);
    nextTiming = timing;
}

RWthread::Timing RWthread::timing()
{
    std::unique_lock<std::mutex> locker(mutex);
    return nextTiming;
}

void RWthread::stopLoop()
{
    // No wake-up is needed: run() looks at the flag only before a pass, so a pass under way
    // completes and its next state is kept.
    runFlag = false;
}

void RWthread::resumeLoop()
{
    std::unique_lock<std::mutex> locker(mutex);
    // Changed under the mutex so that a loop just about to wait cannot miss it.
    runFlag = true;
    wake.notify_all();
    locker.unlock();
    // QThread::start() does nothing when the thread already runs, so this call serves both a
    // paused loop and one not yet started.
    start();
}

void RWthread::requestStop()
{
    std::unique_lock<std::mutex> locker(mutex);
    // Without a running command this has no lasting effect, because startCommand() clears the flag
    // again.
    stopRequested = true;
    wake.notify_all(); // ends a pause
}

void RWthread::run()
{
    for (;;) {
        int s;
        {
            std::unique_lock<std::mutex> locker(mutex);
            // Sleeps while idle or paused. `quitting` is tested on its own, so that a paused loop
            // can still be ended.
            wake.wait(locker, [this] { return quitting || (state != 0 && runFlag); });
            if (quitting)
                return;
            // Copied so that step() can run without the lock, which keeps the other methods from
            // waiting on a device read.
            s = state;
            link.setDevice(hidHandle);
        }
        runningState = s;
        // Reset on each pass, so the value sent with commandEnded comes from the pass that ended
        // the command, not from an earlier one.
        passOutcome = Completed;
        const int next = step(s);
        // Hold a handle only during a pass, so a replaced one can close.
        link.setDevice(nullptr);
        {
            std::unique_lock<std::mutex> locker(mutex);
            // Cannot overwrite a newly started command, since startCommand() writes the state only
            // when it is 0 and it is not 0 during a pass.
            state = next;
            if (next == 0)
                idle.notify_all();
        }
        if (next == Idle)
            emit commandEnded(s, passOutcome);
        // Only now is the worker idle, so a download started on this signal
        // is not refused as busy.
        if (std::exchange(eraseEnded, false))
            emit eraseOkSignal();
    }
}

// --- common shapes ----------------------------------------------------------

void RWthread::report(const QString &text, Shown shown)
{
    if (shown == Shown::Box)
        emit sendMessageSignals(text);
    else
        emit printTextMessage(text);
}

int RWthread::sendStep(bool sent, int next, const char *failText, bool boxed)
{
    // The caller's send has already run when this is reached, as it is evaluated as the argument
    // `sent`. Only its result is judged here.
    if (sent)
        return next;
    emit printTextMessage(tr(failText));
    if (boxed)
        emit sendMessageSignals(tr(failText));
    passOutcome = SendFailed;
    return Idle;
}

// False unless the reply arrived with status 0; `next` then says where the
// command goes: the same state for a re-read, 0 after a reported failure.
bool RWthread::replyGood(ReplyResult result, int self, const ReplyTexts &texts, Shown shown,
                         int &next, bool crcRereads)
{
    switch (result) {
    case ReplyOk:
        // Byte 0 of a reply is its code and byte 1 its status. This is the one path that returns
        // true, and it leaves `next` untouched for the caller to decide.
        if (reply()[1] == 0)
            return true;
        report(tr(texts.status), shown);
        passOutcome = StatusFailed;
        next = Idle;
        return false;
    case ReplyCrcError:
        // Going back to the same state reads again without sending the request a second time.
        if (crcRereads) {
            next = self;
            return false;
        }
        report(tr(texts.crc), shown);
        passOutcome = CrcFailed;
        next = Idle;
        return false;
    case ReplyTimeout:
        report(tr(texts.timeout), shown);
        passOutcome = TimedOut;
        next = Idle;
        return false;
    case ReplyWrongCode:
        // A reply with another code is skipped rather than treated as a failure: after a short
        // pause the next pass reads again in the same state.
        msleep(ulong(timingNow.wrongCodePause));
        next = self;
        return false;
    }
    return false;
}

ReplyResult RWthread::readReply(uint8_t code)
{
    const ReplyResult result = link.readReply(code, timingNow.reply);
    if (result == ReplyWrongCode)
        emit sendMessageInitUsb();
    return result;
}

ReplyResult RWthread::readReplySlow(uint8_t code)
{
    // Unlike readReply(), this emits no sendMessageInitUsb on a wrong code, and by default it
    // waits 20000 ms instead of 5000.
    return link.readReply(code, timingNow.slowReply);
}

ReplyResult RWthread::readReplyAccumulated(uint8_t code)
{
    const ReplyResult result = link.readReplyAccumulated(code, timingNow.reply);
    if (result == ReplyWrongCode)
        emit sendMessageInitUsb();
    return result;
}

// After a good data-record reply: report progress, then build the next
// record or end the transfer (returns 0).
int RWthread::progressStep(int buildState)
{
    // A job without a step count shows a full bar rather than dividing by zero.
    emit printProgressBarMessage(totalSteps > 0 ? currentStep / totalSteps : 1.0);
    // The step just answered is compared before counting on. With totalSteps = 3, the reply to
    // step 2 moves on to step 3, and the reply to step 3 returns 0. Build states are nonzero, so
    // callers can test the result as a condition.
    if (totalSteps > currentStep) {
        currentStep += 1.0;
        return buildState;
    }
    return 0;
}

// Fills dataRecord with the next chunk of the image.
void RWthread::buildRecord(uint8_t code, int chunk, bool imageDownload)
{
    // sentBytes grows only by chunks that fit in the image, so the data pointer below never passes
    // its end, and an empty image gives a count of 0.
    const int available = qMax(0, int(job.image.size()) - sentBytes);
    const auto *data = reinterpret_cast<const uint8_t *>(job.image.constData()) + sentBytes;
    int count = chunk;
    double step = currentStep;
    // For a 600-byte image in chunks of 256, two records move sentBytes to 512. The remaining 88
    // bytes then fail this test and go out as a short chunk.
    if (remainingBytes >= chunk && chunk <= available) {
        sentBytes += chunk;
        remainingBytes -= chunk;
    } else {
        // A short chunk stays in place: without the big-flash rule it is the
        // last record, with it the same tail goes out until the count is met.
        count = qBound(0, remainingBytes, available);
        if (imageDownload && !job.bigFlashModel)
            step = currentStep = totalSteps;
    }
    VireoRecords::writeDataRecord(code, VireoRecords::sequenceByte(step, totalSteps), data, count,
                                  chunk, dataRecord);
}

// Between two records of a transfer, where a stop takes effect.
int RWthread::nextRecord(uint8_t code, int chunk, bool imageDownload, int sendState)
{
    // Tested before the record is built, so a stop leaves no record sent without its reply having
    // been read.
    if (stopRequested)
        return stopped();
    buildRecord(code, chunk, imageDownload);
    return sendState;
}

int RWthread::stopped()
{
    emit printTextMessage(tr("操作已停止!"));
    passOutcome = Stopped;
    return Idle;
}

// --- the states -------------------------------------------------------------

int RWthread::step(int s)
{
    int next = s;
    switch (s) {
    case BlankCheckCommand:
        return sendStep(sendCommandRecord(), BlankCheckReply, QT_TR_NOOP("查空失败！"));
    case BlankCheckReply:
        // blankCheckResult() reads byte 2, so sized() demands one data byte. A shorter reply with
        // status 0 is then handled as a CRC error and never reaches it.
        if (replyGood(sized(readReply(CodeCommand), 1), s,
                      {QT_TR_NOOP("查空操作失败!"), QT_TR_NOOP("查空操作CRC校验失败!"),
                       QT_TR_NOOP("查空接收返回超时！")},
                      Shown::Log, next))
            return blankCheckResult();
        return next;
    case EraseCommand:
        return sendStep(sendCommandRecord(), EraseReply, QT_TR_NOOP("擦除失败！"));
    case EraseReply:
        if (replyGood(sized(readReply(CodeCommand), 1), s,
                      {QT_TR_NOOP("擦除操作失败!"), QT_TR_NOOP("擦除CRC校验失败!"),
                       QT_TR_NOOP("擦除接收返回超时！")},
                      Shown::Log, next))
            return eraseStep();
        // When eraseStep() is not reached, `next` is either this state for another read or Idle
        // after a reported failure.
        return next;
    case DownloadCommand:
        return sendStep(sendCommandRecord(), DownloadHandshake, QT_TR_NOOP("更新失败！"));
    case DownloadHandshake: {
        ReplyResult result = readReply(CodeCommand);
        // Any failed first read gets a second try within the same pass, and only the second result
        // is reported. A silent programmer is therefore noticed after two reply time-outs, 10000
        // ms by default.
        if (result != ReplyOk)
            result = readReply(CodeCommand);
        if (replyGood(result, s,
                      {QT_TR_NOOP("在线下载握手失败!"), QT_TR_NOOP("在线下载握手CRC校验失败!"),
                       QT_TR_NOOP("在线下载握手超时!")},
                      Shown::Log, next))
            return DownloadInfo;
        return next;
    }
    case DownloadInfo:
        return sendStep(link.writeShortFrame(job.infoRecord, sizeof job.infoRecord, false),
                        DownloadInfoReply, QT_TR_NOOP("更新失败！"));
    case DownloadInfoReply:
        if (replyGood(readReply(CodeInfo), s,
                      {QT_TR_NOOP("固件信息传输失败!"), QT_TR_NOOP("固件信息传输CRC校验失败!"),
                       QT_TR_NOOP("固件信息接收返回超时!")},
                      Shown::Log, next))
            return DownloadBuild;
        return next;
    case DownloadRecord:
        // The frame is the 256-byte chunk of DownloadBuild plus 4 bytes. The firmware pair (1024
        // and 1028) and the IAP pair (64 and 68) follow the same rule, so chunk and frame length
        // must be changed together.
        return sendStep(link.writeLongFrame(dataRecord, 260), DownloadRecordReply,
                        QT_TR_NOOP("更新失败！"));
    case DownloadRecordReply:
        if (replyGood(readReply(CodeData), s,
                      {QT_TR_NOOP("下载失败!"), QT_TR_NOOP("下载CRC校验失败!"),
                       QT_TR_NOOP("下载接收返回超时！")},
                      Shown::Log, next))
            return progressStep(DownloadBuild) ? DownloadBuild : endOfDownload();
        return next;
    case DownloadBuild:
        // The only transfer that passes true for imageDownload, so only here can a short chunk end
        // the transfer before the step count is reached.
        return nextRecord(CodeData, 256, true, DownloadRecord);
    case RollingCodeCommand:
        return sendStep(sendCommandRecord(), RollingCodeReply, QT_TR_NOOP("读滚码失败！"));
    case RollingCodeReply:
        // The text below is dereferenced without a test of its own, so the demand for four data
        // bytes has to come first.
        if (replyGood(sized(readReply(CodeCommand), 4), s,
                      {QT_TR_NOOP("读滚码值失败！"), QT_TR_NOOP("读取滚码值CRC校验失败！"),
                       QT_TR_NOOP("读滚码超时!")},
                      Shown::Log, next)) {
            emit printTextMessage(tr("滚码值：") +
                                  *VireoRecords::rollingCodeText(reply(), replyLength()));
            return Idle;
        }
        return next;
    case ChecksumCommand:
        return sendStep(sendCommandRecord(), ChecksumReply, QT_TR_NOOP("读校验和失败！"));
    case ChecksumReply:
        if (replyGood(sized(readReply(CodeCommand), 2), s,
                      {QT_TR_NOOP("读校验和失败!"), QT_TR_NOOP("读校验和CRC校验失败!"),
                       QT_TR_NOOP("读校验和超时!")},
                      Shown::Log, next)) {
            emit printTextMessage(tr("校验和：") +
                                  *VireoRecords::checksumText(reply(), replyLength()));
            return Idle;
        }
        return next;
    case EepromCommand:
        return sendStep(sendCommandRecord(), EepromHandshake, QT_TR_NOOP("EEPROM下载失败！"));
    case EepromHandshake:
        // The CRC text is empty because it is never shown: the last argument turns a CRC error
        // into another read.
        if (replyGood(readReplySlow(CodeCommand), s,
                      {QT_TR_NOOP("更新EEPROM握手失败!"), "", QT_TR_NOOP("更新EEPROM回读超时!")},
                      Shown::Log, next, true))
            return EepromUpdateRecord;
        return next;
    case EepromUpdateRecord: {
        // An erase writes a zero record of its own: the operator's loaded
        // data stays as it was for a later update.
        static const uint8_t erased[VireoRecords::EepromBytes] = {};
        const VireoRecords::EepromRecord record =
            VireoRecords::eepromRecord(eepromErasing ? erased : job.eepromData);
        return sendStep(link.writeLongFrame(record.data(), record.size()), EepromUpdateReply,
                        QT_TR_NOOP("EEPROM下载失败！"));
    }
    case EepromUpdateReply:
        return eepromUpdateResult();
    case EepromReadCommand:
        return sendStep(sendCommandRecord(), EepromReadReply, QT_TR_NOOP("EEPROM读取失败！"));
    case EepromReadReply:
        return eepromReadResult();
    case FirmwareCommand:
        // With `boxed` false, a failed send is only printed and raises no message box signal,
        // unlike the other commands that use sendStep().
        return sendStep(sendCommandRecord(), FirmwareHandshake, QT_TR_NOOP("Vireo固件升级失败！"),
                        false);
    case FirmwareHandshake:
        if (replyGood(readReply(CodeCommand), s,
                      {QT_TR_NOOP("Vireo更新握手失败!"), QT_TR_NOOP("Vireo CRC握手失败!"),
                       QT_TR_NOOP("Vireo握手回读超时!")},
                      Shown::Log, next))
            return FirmwareHeader;
        return next;
    case FirmwareHeader:
        return sendStep(link.writeShortFrame(job.updateRecord, 23, false), FirmwareHeaderReply,
                        QT_TR_NOOP("更新失败！"));
    case FirmwareHeaderReply:
        if (replyGood(readReply(CodeUpdate), s,
                      {QT_TR_NOOP("Vireo更新失败!"), QT_TR_NOOP("Vireo更新CRC校验失败!"),
                       QT_TR_NOOP("Vireo更新回读超时!")},
                      Shown::Log, next))
            return FirmwareBuild;
        return next;
    case FirmwareRecord:
        return sendStep(link.writeLongFrame(dataRecord, 1028), FirmwareRecordReply,
                        QT_TR_NOOP("Vireo固件升级失败！"));
    case FirmwareRecordReply:
        if (replyGood(readReply(CodeFirmwareData), s,
                      {QT_TR_NOOP("Vireo更新失败!"), QT_TR_NOOP("Vireo更新CRC失败!"),
                       QT_TR_NOOP("Vireo更新回读超时！")},
                      Shown::Log, next)) {
            if (progressStep(FirmwareBuild))
                return FirmwareBuild;
            emit printTextMessage(tr("Vireo更新完成!"));
            currentStep = 1.0;
            return 0;
        }
        return next;
    case FirmwareBuild:
        // A short tail does not end this transfer; totalSteps alone does. An image of 2500 bytes
        // goes out as 1024, 1024 and 452 bytes, which needs totalSteps = 3 as the count starts at
        // 1.
        return nextRecord(CodeFirmwareData, 1024, false, FirmwareRecord);
    case IapCommand:
        return sendStep(sendCommandRecord(), IapHandshake, QT_TR_NOOP("IAP更新失败！"));
    case IapHandshake:
        // The IAP reply failures go to the message box signal, where the other transfers print
        // theirs to the log.
        if (replyGood(readReply(CodeCommand), s,
                      {QT_TR_NOOP("MCU IAP升级握手失败!"),
                       QT_TR_NOOP("MCU IAP升级握手CRC校验失败!"),
                       QT_TR_NOOP("MCU IAP升级握手回读超时！")},
                      Shown::Box, next))
            return IapInfo;
        return next;
    case IapInfo:
        return sendStep(link.writeShortFrame(job.infoRecord, sizeof job.infoRecord, false),
                        IapInfoReply, QT_TR_NOOP("IAP更新失败！"));
    case IapInfoReply:
        if (replyGood(readReply(CodeInfo), s,
                      {QT_TR_NOOP("MCU IAP升级失败!"), QT_TR_NOOP("MCU IAP升级CRC校验失败!"),
                       QT_TR_NOOP("MCU IAP升级回读超时!")},
                      Shown::Box, next))
            return IapBuild;
        return next;
    case IapRecord:
        return sendStep(link.writeLongFrame(dataRecord, 68), IapRecordReply,
                        QT_TR_NOOP("IAP更新失败！"));
    case IapRecordReply:
        if (replyGood(readReply(CodeData), s,
                      {QT_TR_NOOP("MCU IAP升级失败!"), QT_TR_NOOP("MCU IAP升级CRC校验失败!"),
                       QT_TR_NOOP("MCU IAP升级回读超时!")},
                      Shown::Box, next)) {
            if (progressStep(IapBuild))
                return IapBuild;
            emit sendMessageSignals(tr("MCU IAP升级完成!"));
            currentStep = 1.0;
            return 0;
        }
        return next;
    case IapBuild:
        // The count starts at 0 here, so 200 bytes in chunks of 64 (64, 64, 64 and 8) take four
        // records and need totalSteps = 3.
        return nextRecord(CodeData, 64, false, IapRecord);
    case SerialRequest: {
        static const uint8_t request[] = {CodeSerial};
        return sendStep(link.writeShortFrame(request, 1, true), SerialReply,
                        QT_TR_NOOP("获取SN码失败！"));
    }
    case SerialReply:
        if (replyGood(sized(readReply(CodeSerial), 8), s,
                      {QT_TR_NOOP("获取SN码失败!"), QT_TR_NOOP("获取SN码失败!"),
                       QT_TR_NOOP("获取SN码超时！")},
                      Shown::Box, next)) {
            emit printTextSnCode(*VireoRecords::serialNumberText(reply(), replyLength()));
            return Idle;
        }
        return next;
    case VersionRequest:
        return versionQuery();
    case VersionAnswer:
        return versionReply();
    case FlashRead:
        return flashReadStep();
    case OfflineCheck:
        return offlineCheckMode();
    default:
        // Not a state any command starts; go idle rather than spin.
        return 0;
    }
}

QString RWthread::notBlankText()
{
    return tr("当前芯片为非空片!");
}

int RWthread::blankCheckResult()
{
    // Both answers end the command as Completed, so the outcome alone does not tell whether the
    // chip is blank.
    emit printTextMessage(reply()[2] == 0 ? tr("当前芯片为空片!") : notBlankText());
    return 0;
}

int RWthread::eraseStep()
{
    // One erase command is answered by a series of replies, and 0xFF in byte 2 marks the last. Any
    // other value is progress, so the same state reads on without sending.
    if (reply()[2] != 0xFF) {
        emit printProgressBarMessage(totalSteps > 0 ? currentStep / totalSteps : 0.0);
        // The step stops at totalSteps, so the bar never passes 1.0. With totalSteps = 2 it shows
        // 0, 0.5, 1.0 and then stays there until the final reply.
        if (totalSteps > currentStep)
            currentStep += 1.0;
        return EraseReply;
    }
    emit printProgressBarMessage(1.0);
    emit printTextMessage(tr("擦除完成!"));
    // Only noted here, because run() must first store the idle state before eraseOkSignal may go
    // out.
    eraseEnded = true;
    currentStep = 1.0;
    return 0;
}

// After the last image record: the EEPROM follows when asked for, or is
// cleared after an online download when that was asked for.
int RWthread::endOfDownload()
{
    currentStep = 0.0;
    emit printTextMessage(tr("下载完成!"));
    // The EEPROM record would be the transfer's next one.
    const bool eepromFollows =
        job.eepromAfterDownload || (job.eraseEepromAfterDownload && onlineDownload);
    // A stop matters here only if an EEPROM record would follow. Otherwise all data has been sent
    // and the command ends as Completed.
    if (eepromFollows && stopRequested)
        return stopped();
    if (job.eepromAfterDownload) {
        eepromErasing = false; // an erase that failed earlier left it set
        // Changes only the worker's copy of the job: the same command record, with its operation
        // byte replaced, now opens the EEPROM update within the running command.
        job.cmdRecord[2] = OpEepromUpdate;
        return EepromCommand;
    }
    // Reached only when no EEPROM update was asked for, so loaded EEPROM data takes precedence
    // over the erase.
    if (job.eraseEepromAfterDownload && onlineDownload) {
        onlineDownload = false;
        eepromErasing = true;
        job.cmdRecord[2] = OpEepromUpdate;
        return EepromCommand;
    }
    return 0;
}

int RWthread::eepromUpdateResult()
{
    int next = EepromUpdateReply;
    const ReplyResult result = readReplySlow(CodeEeprom);
    if (replyGood(result, EepromUpdateReply,
                  {QT_TR_NOOP("更新EEPROM下载失败!"), QT_TR_NOOP("更新EEPROM CRC校验失败!"),
                   QT_TR_NOOP("更新EEPROM超时!")},
                  Shown::Log, next)) {
        // Erase and update share the same states and differ in the data sent and in this text.
        emit printTextMessage(eepromErasing ? tr("EEPROM擦除成功!") : tr("更新EEPROM下载成功!"));
        next = 0;
    }
    if (next == 0 || result == ReplyWrongCode)
        eepromErasing = false;
    return next;
}

int RWthread::eepromReadResult()
{
    const ReplyResult result = readReplyAccumulated(CodeEeprom);
    // A good EEPROM read carries status 2, not 0, so replyGood() cannot judge it and is called
    // below only for results other than ReplyOk.
    if (result == ReplyOk && reply()[1] != 0x02) {
        emit printTextMessage(tr("回读取EEPROM失败!"));
        passOutcome = StatusFailed;
        return Idle;
    }
    if (result != ReplyOk) {
        int next = EepromReadReply;
        // The first two texts can stay empty: the status is not looked at on this path, and a CRC
        // error leads to another read.
        replyGood(result, EepromReadReply, {"", "", QT_TR_NOOP("回读取EEPROM超时!")}, Shown::Log,
                  next, true);
        return next;
    }
    emit printTextMessage(VireoRecords::eepromDumpText(reply(), replyLength()));
    emit printTextMessage(tr("EEPROM读取完成!"));
    return 0;
}

int RWthread::versionQuery()
{
    // A stop or quit during the delay ends the command before anything is sent. The version query
    // prints no texts, so its failures show only in the outcome.
    if (!pause(timingNow.versionDelay)) {
        passOutcome = Stopped;
        return Idle;
    }
    static const uint8_t request[] = {CodeVersion};
    if (!link.writeShortFrame(request, 1, true)) {
        passOutcome = SendFailed;
        return Idle;
    }
    // The result is ignored because the request is already out, so its reply is still read even
    // after a stop.
    pause(timingNow.versionSettle);
    return VersionAnswer;
}

int RWthread::versionReply()
{
    const ReplyResult result = sized(link.readReply(CodeVersion, timingNow.versionReply), 2);
    // There is no second read here: a CRC error or wrong code ends the query as StatusFailed, and
    // a time-out keeps its own outcome.
    if (result != ReplyOk || reply()[1] != 0) {
        passOutcome = result == ReplyTimeout ? TimedOut : StatusFailed;
        return Idle;
    }
    versionAnswered = VireoRecords::firmwareVersion(reply(), replyLength()).value_or(0);
    emit sendFirmwareVersion(versionAnswered);
    return Idle;
}

bool RWthread::pause(int ms)
{
    std::unique_lock<std::mutex> locker(mutex);
    // True when the time ran out, false when woken to stop or quit.
    return !wake.wait_for(locker, std::chrono::milliseconds(ms),
                          [this] { return quitting || stopRequested; });
}

int RWthread::flashReadStep()
{
    const QString failText = tr("read flash data error！");
    // This one state both sends and receives, and flashRequestSent tells the two passes apart.
    // Each block has its own request.
    if (!flashRequestSent) {
        if (!sendCommandRecord()) {
            emit printTextMessage(failText);
            emit sendMessageSignals(failText);
            passOutcome = SendFailed;
            return Idle;
        }
        flashRequestSent = true;
        return FlashRead;
    }
    const ReplyResult result = readReplyAccumulated(CodeFlashData);
    // flashRequestSent stays set, so the next pass reads again instead of asking for the block
    // twice.
    if (result == ReplyCrcError)
        return FlashRead;
    // Results other than ReplyOk give no block either, so failed reads and unusable replies share
    // the error path below.
    const std::optional<VireoRecords::FlashBlock> block =
        result == ReplyOk ? VireoRecords::flashBlock(reply(), replyLength()) : std::nullopt;
    if (!block) {
        emit printTextMessage(failText);
        emit sendMessageSignals(failText);
        passOutcome = result == ReplyTimeout ? TimedOut : StatusFailed;
        return Idle;
    }
    flashBytes += 256;
    emit flashDataReceived(QVariant(
        QByteArray(reinterpret_cast<const char *>(reply()), frame::FrameDecoder::Capacity)));
    flashRequestSent = false;
    // Blocks count as 256 bytes each. With an areaLength of 1000 the reading goes on at 768 and
    // ends after the fourth block, at 1024.
    return flashBytes > block->areaLength ? Idle : FlashRead;
}

// Command record, then the information record; each reply must be a whole
// frame with code 0x1E or 0x1F and status 0.
int RWthread::offlineCheckMode()
{
    auto replyGoodAny = [this] {
        ReplyResult result;
        do
            result = link.readReplyAccumulated(CodeCommand, timingNow.reply);
        while (result == ReplyCrcError);
        const uint8_t code = reply()[0];
        // A wrong-code result is not refused by itself: the link was asked for CodeCommand, but a
        // reply with CodeInfo counts too, so the code byte is compared here.
        return result != ReplyTimeout && (code == CodeCommand || code == CodeInfo) &&
               reply()[1] == 0;
    };
    // The order is the protocol, and the first part that fails skips the rest: the information
    // record goes out only after the command record got a good reply.
    const bool good = sendCommandRecord() && replyGoodAny() &&
                      link.writeShortFrame(job.infoRecord, sizeof job.infoRecord, false) &&
                      replyGoodAny();
    if (good) {
        emit printTextMessage(tr("进入脱机校验模式成功！"));
        emit sendMessageSignals(tr("进入脱机校验模式成功！\n\"更新离线数据\"可退出此模式"));
    } else {
        emit printTextMessage(tr("进入脱机校验模式失败！"));
        emit sendMessageSignals(tr("进入脱机校验模式失败！"));
        // Send failures and time-outs are reported as StatusFailed too, since `good` does not keep
        // which part failed.
        passOutcome = StatusFailed;
    }
    return 0;
}
