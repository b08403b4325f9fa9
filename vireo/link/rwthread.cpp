/*
 * Runs programmer commands one at a time on a worker thread, as a state machine. startCommand()
 * turns a command number into a first state and wakes run(), which calls step() and stores the
 * state it returns, until that is 0, meaning idle. Typically one state sends a frame and the next
 * reads its reply; data transfers loop through build, send and reply states. The state and the
 * device handle are shared under `mutex`, and outcomes are reported as signals. A requested stop
 * takes effect between records, while `quitting` also cuts short a read in progress.
 */
#include "rwthread.h"
#include "operations.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QStringList>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

const char *const BusyText = "正在执行中，请稍等！";

// Command number -> first state.
int startState(int command)
{
    // Indexed by command number, with entry 0 as filler: command 5 starts in state 14, command 13
    // in state 42. An unknown number gives 0, so the worker simply stays idle.
    static const int starts[] = {0, 1, 3, 5, 12, 14, 16, 20, 22, 29, 36, 39, 41, 42};
    return command >= 1 && command <= 13 ? starts[command] : 0;
}

// `order` lists which bytes to print and in what sequence, so one helper serves both byte orders:
// with {3, 2}, bytes 2 and 3 holding 34 12 print as 12 then 34.
QString hexBytes(const uint8_t *bytes, const int *order, int count, const char *separator)
{
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts << QStringLiteral("%1").arg(bytes[order[i]], 2, 16, QLatin1Char('0')).toUpper();
    return parts.join(QLatin1String(separator));
}

// Compares with a relative tolerance because the step counters are doubles; two zeros count as
// equal, since 0 <= 0 holds.
bool sameStep(double a, double b)
{
    return std::fabs(a - b) <= 1e-12 * std::fmax(std::fabs(a), std::fabs(b));
}

} // namespace

RWthread::RWthread(QObject *parent) : QThread(parent)
{
    // The link keeps a pointer to the flag, so setting `quitting` later reaches a read that is
    // already waiting.
    link.setAbortFlag(&quitting);
}

// A transfer is let finish the record in flight, so the programmer is not
// left half-way through an exchange; one that does not answer is cut off
// after a short while all the same, since `quitting` ends any read at once.
RWthread::~RWthread()
{
    QMutexLocker locker(&mutex);
    stopRequested = true;
    // A paused loop, or one never started, would not go idle by itself.
    if (runFlag && isRunning()) {
        // One deadline covers the whole loop, so repeated wake-ups do not extend the grace period.
        const QDeadlineTimer deadline(StopGraceMs);
        while (state != 0) {
            if (!idle.wait(&mutex, deadline))
                break;
        }
    }
    // Set with the mutex held, so run() cannot check the flag, miss the wake-up and then sleep for
    // good. The mutex must be released before wait(), because run() needs it to leave its loop.
    quitting = true;
    wake.wakeAll();
    locker.unlock();
    wait();
}

bool RWthread::isBusy()
{
    QMutexLocker locker(&mutex);
    return state != 0;
}

int RWthread::currentState()
{
    QMutexLocker locker(&mutex);
    return state;
}

void RWthread::startCommand(int command)
{
    QMutexLocker locker(&mutex);
    if (state != 0) {
        // Released before emitting, so a directly connected slot can call isBusy() without locking
        // the mutex a second time.
        locker.unlock();
        emit printTextMessage(tr(BusyText));
        emit sendBusy(tr(BusyText));
        return;
    }
    // Firmware records are numbered from 1, those of the other transfers from 0.
    currentStep = command == CmdFirmwareUpdate ? 1.0 : 0.0;
    // The settings are copied for the length of the command, so changing them during a transfer
    // does not affect it.
    active = {bigFlashModel, eepromAfterDownload, eraseEepromAfterDownload};
    // A stop meant for an earlier command must not end this one.
    stopRequested = false;
    // From here the worker counts as busy. If the loop is paused, the command stays pending until
    // resumeLoop().
    state = startState(command);
    // Stale bytes of an earlier, failed reply must not prefix this one's.
    link.clearAccumulation();
    wake.wakeAll();
}

void RWthread::setHidHandle(HidHandle handle)
{
    QMutexLocker locker(&mutex);
    hidHandle = std::move(handle);
}

void RWthread::stopLoop()
{
    // Does not interrupt the pass in progress: run() parks before the next one and keeps the
    // state, so resumeLoop() carries on from there.
    runFlag = false;
}

void RWthread::resumeLoop()
{
    QMutexLocker locker(&mutex);
    runFlag = true;
    wake.wakeAll();
    locker.unlock();
    // Has no effect on a thread that is already running; otherwise this is what gets run() going.
    start();
}

void RWthread::requestStop()
{
    // Just a flag: nextRecord() and endOfDownload() look at it, so a command without data records
    // runs to its end. startCommand() clears it.
    stopRequested = true;
}

void RWthread::run()
{
    for (;;) {
        int s;
        {
            QMutexLocker locker(&mutex);
            while (!quitting && (state == 0 || !runFlag))
                wake.wait(&mutex);
            if (quitting)
                return;
            // State and handle are copied under the mutex and the step runs without it. Otherwise
            // isBusy() and setHidHandle() would block for as long as a reply takes.
            s = state;
            link.setDevice(hidHandle);
        }
        const int next = step(s);
        // Hold a handle only during a pass, so a replaced one can close.
        link.setDevice(nullptr);
        {
            QMutexLocker locker(&mutex);
            // Cannot overwrite a newly started command, because startCommand() refuses while the
            // state is not 0.
            state = next;
            if (next == 0)
                idle.wakeAll();
        }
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
    // `sent` is the outcome of a send the caller has already made while building the arguments;
    // this picks the next state or reports the failure and goes idle.
    if (sent)
        return next;
    emit printTextMessage(tr(failText));
    if (boxed)
        emit sendMessageSignals(tr(failText));
    return 0;
}

// False unless the reply arrived with status 0; `next` then says where the
// command goes: the same state for a re-read, 0 after a reported failure.
bool RWthread::replyGood(ReplyResult result, int self, const ReplyTexts &texts, Shown shown,
                         int &next, bool crcRereads)
{
    switch (result) {
    case ReplyOk:
        // Byte 0 of a reply is its code and byte 1 its status; data starts at byte 2.
        if (reply()[1] == 0)
            return true;
        report(tr(texts.status), shown);
        next = 0;
        return false;
    case ReplyCrcError:
        // Used where a CRC error may mean that more of the reply is still to come: the same state
        // reads again and nothing is reported.
        if (crcRereads) {
            next = self;
            return false;
        }
        report(tr(texts.crc), shown);
        next = 0;
        return false;
    case ReplyTimeout:
        report(tr(texts.timeout), shown);
        next = 0;
        return false;
    case ReplyWrongCode:
        // A reply to something else is skipped: after a pause the same state reads again, with a
        // fresh time-out and without sending the request again.
        msleep(ulong(timing.wrongCodePause));
        next = self;
        return false;
    }
    return false;
}

ReplyResult RWthread::readReply(uint8_t code)
{
    const ReplyResult result = link.readReply(code, timing.reply);
    if (result == ReplyWrongCode)
        emit sendMessageInitUsb();
    return result;
}

ReplyResult RWthread::readReplySlow(uint8_t code)
{
    // Unlike readReply(), a wrong code raises no sendMessageInitUsb here.
    return link.readReply(code, timing.slowReply);
}

ReplyResult RWthread::readReplyAccumulated(uint8_t code)
{
    const ReplyResult result = link.readReplyAccumulated(code, timing.reply);
    if (result == ReplyWrongCode)
        emit sendMessageInitUsb();
    return result;
}

// After a good data-record reply: report progress, then build the next
// record or end the transfer (returns 0).
int RWthread::progressStep(int buildState)
{
    // With totalSteps 4, the replies to steps 0 to 4 report 0, 0.25, 0.5, 0.75 and 1, and the last
    // one returns 0. A total of 0 reports 1.0 instead of dividing by zero.
    emit printProgressBarMessage(totalSteps > 0 ? currentStep / totalSteps : 1.0);
    if (totalSteps > currentStep) {
        currentStep += 1.0;
        return buildState;
    }
    return 0;
}

// Fills dataRecord: code, sequence byte, `chunk` data bytes, CRC low/high.
void RWthread::buildRecord(uint8_t code, int chunk, bool imageDownload)
{
    const uint8_t *end = imageBuffer + ImageCapacity;
    // Bytes left in the image buffer from dataPointer on; both copies below are bounded by it,
    // whatever remainingBytes claims.
    const int available = int(qMax<ptrdiff_t>(0, end - dataPointer));
    uint8_t *data = dataRecord + 2;
    bool lastRecord = sameStep(currentStep, totalSteps);
    // A 600-byte image in chunks of 256 goes out as 256, 256 and then 88 bytes followed by 168
    // zeros. That third record takes the other branch, as 88 is less than a chunk.
    if (remainingBytes >= chunk && chunk <= available) {
        std::memcpy(data, dataPointer, size_t(chunk));
        dataPointer += chunk;
        remainingBytes -= chunk;
    } else {
        // A short chunk stays in place: without the big-flash rule it is the
        // last record, with it the same tail goes out until the count is met.
        std::memset(data, 0, size_t(chunk));
        std::memcpy(data, dataPointer, size_t(qBound(0, remainingBytes, available)));
        if (imageDownload && !active.bigFlashModel) {
            lastRecord = true;
            // Makes progressStep() see the count as met once this record is acknowledged, even if
            // totalSteps was higher.
            currentStep = totalSteps;
        }
    }
    dataRecord[1] = lastRecord ? 0xFF : uint8_t(int(currentStep) & 0xFF);
    // The CRC covers the data with its zero padding, but not the code and sequence bytes. With
    // those two and the CRC, a record is chunk + 4 bytes long: 260, 1028 or 68 for the chunks used
    // below.
    const uint16_t crc = frame::crc16Xmodem(data, size_t(chunk));
    data[chunk] = uint8_t(crc & 0xFF);
    data[chunk + 1] = uint8_t(crc >> 8);
    dataRecord[0] = code;
}

// Between two records of a transfer, where a stop takes effect.
int RWthread::nextRecord(uint8_t code, int chunk, bool imageDownload, int sendState)
{
    // Checked before buildRecord(), which would advance dataPointer and remainingBytes for a
    // record that is not sent.
    if (stopRequested)
        return stopped();
    buildRecord(code, chunk, imageDownload);
    return sendState;
}

int RWthread::stopped()
{
    emit printTextMessage(tr("操作已停止!"));
    return 0;
}

// --- the states -------------------------------------------------------------

int RWthread::step(int s)
{
    // Replies that do not complete a state leave `next` as replyGood() set it: s again to re-read,
    // or 0 to give up.
    int next = s;
    switch (s) {
    case 1:
        return sendStep(sendCommandRecord(), 2, "查空失败！");
    case 2:
        // The number passed to sized() matches the data bytes the handler goes on to use after
        // code and status, here one.
        if (replyGood(sized(readReply(CodeCommand), 1), s,
                      {"查空操作失败!", "查空操作CRC校验失败!", "查空接收返回超时！"}, Shown::Log,
                      next))
            return blankCheckResult();
        return next;
    case 3:
        return sendStep(sendCommandRecord(), 4, "擦除失败！");
    case 4:
        if (replyGood(sized(readReply(CodeCommand), 1), s,
                      {"擦除操作失败!", "擦除CRC校验失败!", "擦除接收返回超时！"}, Shown::Log,
                      next))
            return eraseStep();
        return next;
    case 5:
        return sendStep(sendCommandRecord(), 6, "更新失败！");
    case 6: {
        ReplyResult result = readReply(CodeCommand);
        // A first failure of whatever kind is ignored and the reply read once more; only the
        // second result is reported. A silent programmer therefore costs two time-outs.
        if (result != ReplyOk)
            result = readReply(CodeCommand);
        if (replyGood(result, s,
                      {"在线下载握手失败!", "在线下载握手CRC校验失败!", "在线下载握手超时!"},
                      Shown::Log, next))
            return 7;
        return next;
    }
    case 7:
        return sendStep(link.writeShortFrame(infoRecord, sizeof infoRecord, false), 8,
                        "更新失败！");
    case 8:
        if (replyGood(readReply(CodeInfo), s,
                      {"固件信息传输失败!", "固件信息传输CRC校验失败!", "固件信息接收返回超时!"},
                      Shown::Log, next))
            return 11;
        return next;
    // The data loop runs 11, 9, 10 and back to 11: build, send, read the reply. State 8 enters it
    // at 11 because a record must be built before it can be sent.
    case 9:
        return sendStep(link.writeLongFrame(dataRecord, 260), 10, "更新失败！");
    case 10:
        if (replyGood(readReply(CodeData), s,
                      {"下载失败!", "下载CRC校验失败!", "下载接收返回超时！"}, Shown::Log, next))
            return progressStep(11) ? 11 : endOfDownload();
        return next;
    case 11:
        return nextRecord(CodeData, 256, true, 9);
    case 12:
        return sendStep(sendCommandRecord(), 13, "读滚码失败！");
    case 13:
        if (replyGood(sized(readReply(CodeCommand), 4), s,
                      {"读滚码值失败！", "读取滚码值CRC校验失败！", "读滚码超时!"}, Shown::Log,
                      next)) {
            // The value arrives least significant byte first: 78 56 34 12 is shown as 12 34 56 78.
            static const int order[] = {5, 4, 3, 2};
            emit printTextMessage(tr("滚码值：") + hexBytes(reply(), order, 4, " "));
            return 0;
        }
        return next;
    case 14:
        return sendStep(sendCommandRecord(), 15, "读校验和失败！");
    case 15:
        if (replyGood(sized(readReply(CodeCommand), 2), s,
                      {"读校验和失败!", "读校验和CRC校验失败!", "读校验和超时!"}, Shown::Log,
                      next)) {
            static const int order[] = {3, 2};
            emit printTextMessage(tr("校验和：") + hexBytes(reply(), order, 2, ""));
            return 0;
        }
        return next;
    case 16:
        return sendStep(sendCommandRecord(), 17, "EEPROM下载失败！");
    case 17:
        // The CRC text is empty because crcRereads is on, so a CRC error reads again instead of
        // being reported.
        if (replyGood(readReplySlow(CodeCommand), s,
                      {"更新EEPROM握手失败!", "", "更新EEPROM回读超时!"}, Shown::Log, next, true))
            return 18;
        return next;
    case 18: {
        // An erase writes a zero record of its own: the operator's loaded
        // data stays as it was for a later update.
        static const uint8_t erased[sizeof eepromData] = {};
        const uint8_t *data = eepromErasing ? erased : eepromData;
        dataRecord[0] = CodeEeprom;
        dataRecord[1] = 0x01;
        std::memcpy(dataRecord + 2, data, sizeof eepromData);
        // The CRC offsets 258 and 259 and the length 260 fit 256 bytes of EEPROM data; another
        // size would mean changing them together.
        const uint16_t crc = frame::crc16Xmodem(data, sizeof eepromData);
        dataRecord[258] = uint8_t(crc & 0xFF);
        dataRecord[259] = uint8_t(crc >> 8);
        return sendStep(link.writeLongFrame(dataRecord, 260), 19, "EEPROM下载失败！");
    }
    case 19:
        return eepromUpdateResult();
    case 20:
        return sendStep(sendCommandRecord(), 21, "EEPROM读取失败！");
    case 21:
        return eepromReadResult();
    case 22:
        return sendStep(sendCommandRecord(), 23, "Vireo固件升级失败！", false);
    case 23:
        if (replyGood(readReply(CodeCommand), s,
                      {"Vireo更新握手失败!", "Vireo CRC握手失败!", "Vireo握手回读超时!"},
                      Shown::Log, next))
            return 24;
        return next;
    case 24:
        return sendStep(link.writeShortFrame(updateRecord, 23, false), 25, "更新失败！");
    case 25:
        if (replyGood(readReply(CodeUpdate), s,
                      {"Vireo更新失败!", "Vireo更新CRC校验失败!", "Vireo更新回读超时!"}, Shown::Log,
                      next))
            return 28;
        return next;
    // Firmware data loops through 28, 26 and 27, in the same way as the image loop but with
    // 1024-byte chunks.
    case 26:
        return sendStep(link.writeLongFrame(dataRecord, 1028), 27, "Vireo固件升级失败！");
    case 27:
        if (replyGood(readReply(CodeFirmwareData), s,
                      {"Vireo更新失败!", "Vireo更新CRC失败!", "Vireo更新回读超时！"}, Shown::Log,
                      next)) {
            if (progressStep(28))
                return 28;
            emit printTextMessage(tr("Vireo更新完成!"));
            currentStep = 1.0;
            return 0;
        }
        return next;
    case 28:
        return nextRecord(CodeFirmwareData, 1024, false, 26);
    case 29:
        return sendStep(sendCommandRecord(), 30, "IAP更新失败！");
    case 30:
        // The IAP states show reply failures in a message box instead of the log.
        if (replyGood(readReply(CodeCommand), s,
                      {"MCU IAP升级握手失败!", "MCU IAP升级握手CRC校验失败!",
                       "MCU IAP升级握手回读超时！"},
                      Shown::Box, next))
            return 31;
        return next;
    case 31:
        return sendStep(link.writeShortFrame(infoRecord, sizeof infoRecord, false), 32,
                        "IAP更新失败！");
    case 32:
        if (replyGood(readReply(CodeInfo), s,
                      {"MCU IAP升级失败!", "MCU IAP升级CRC校验失败!", "MCU IAP升级回读超时!"},
                      Shown::Box, next))
            return 35;
        return next;
    // IAP data loops through 35, 33 and 34 with 64-byte chunks.
    case 33:
        return sendStep(link.writeLongFrame(dataRecord, 68), 34, "IAP更新失败！");
    case 34:
        if (replyGood(readReply(CodeData), s,
                      {"MCU IAP升级失败!", "MCU IAP升级CRC校验失败!", "MCU IAP升级回读超时!"},
                      Shown::Box, next)) {
            if (progressStep(35))
                return 35;
            emit sendMessageSignals(tr("MCU IAP升级完成!"));
            currentStep = 1.0;
            return 0;
        }
        return next;
    case 35:
        return nextRecord(CodeData, 64, false, 33);
    case 36:
        // Old input is drained first, so a leftover report is not taken for the answer.
        return sendStep(link.writeShortFrame(snRequest, 1, true), 37, "获取SN码失败！");
    case 37:
        if (replyGood(sized(readReply(CodeSerial), 8), s,
                      {"获取SN码失败!", "获取SN码失败!", "获取SN码超时！"}, Shown::Box, next)) {
            static const int order[] = {2, 3, 4, 5, 6, 7, 8, 9};
            emit printTextSnCode(hexBytes(reply(), order, 8, " "));
            return 0;
        }
        return next;
    case 39:
        return versionQuery();
    case 40:
        return versionReply();
    case 41:
        return flashReadStep();
    case 42:
        return offlineCheckMode();
    default:
        // Not a state any command starts; go idle rather than spin.
        return 0;
    }
}

int RWthread::blankCheckResult()
{
    emit printTextMessage(reply()[2] == 0 ? tr("当前芯片为空片!") : tr("当前芯片为非空片!"));
    return 0;
}

int RWthread::eraseStep()
{
    // Any value but 0xFF means the erase is still going on. State 4 then reads the next progress
    // reply without sending the command again, and the step count stops rising at totalSteps.
    if (reply()[2] != 0xFF) {
        emit printProgressBarMessage(totalSteps > 0 ? currentStep / totalSteps : 0.0);
        if (totalSteps > currentStep)
            currentStep += 1.0;
        return 4;
    }
    emit printProgressBarMessage(1.0);
    emit printTextMessage(tr("擦除完成!"));
    // run() emits the signal from this flag once the state is back to 0.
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
        active.eepromAfterDownload || (active.eraseEepromAfterDownload && onlineDownload);
    // Checked here because the EEPROM states do not go through nextRecord(); without a following
    // EEPROM record the download is complete and a stop has nothing left to end.
    if (eepromFollows && stopRequested)
        return stopped();
    // Writing the loaded data takes precedence: with both settings on, the erase is skipped.
    if (active.eepromAfterDownload) {
        eepromErasing = false; // an erase that failed earlier left it set
        // 13 is OpEepromUpdate. Going on to state 16 keeps this the same command, so the worker
        // stays busy in between.
        cmdRecord[2] = 13;
        return 16;
    }
    if (active.eraseEepromAfterDownload && onlineDownload) {
        onlineDownload = false;
        eepromErasing = true;
        cmdRecord[2] = 13;
        return 16;
    }
    return 0;
}

int RWthread::eepromUpdateResult()
{
    int next = 19;
    const ReplyResult result = readReplySlow(CodeEeprom);
    if (replyGood(result, 19, {"更新EEPROM下载失败!", "更新EEPROM CRC校验失败!", "更新EEPROM超时!"},
                  Shown::Log, next)) {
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
    // A good EEPROM block carries status 0x02, not 0, which is why replyGood() is not used for a
    // reply that arrived intact.
    if (result == ReplyOk && reply()[1] != 0x02) {
        emit printTextMessage(tr("回读取EEPROM失败!"));
        return 0;
    }
    if (result != ReplyOk) {
        int next = 21;
        // Reached just for failed reads. A CRC error returns to state 21, which appends the next
        // report to what has come so far; the two empty texts cannot be shown on this path.
        replyGood(result, 21, {"", "", "回读取EEPROM超时!"}, Shown::Log, next, true);
        return next;
    }
    const uint8_t *bytes = reply();
    // Leaves out the two FCS bytes at the end of the decoded frame.
    const int end = link.reply().length - 2;
    QString dump;
    // n counts from 1, so the line breaks fall after bytes 16, 32 and so on.
    for (int i = 2, n = 1; i < end; ++i, ++n) {
        dump += QStringLiteral("%1").arg(bytes[i], 2, 16, QLatin1Char('0')).toUpper();
        dump += n % 16 == 0 ? QStringLiteral("\r\n") : QStringLiteral(" ");
    }
    emit printTextMessage(dump);
    emit printTextMessage(tr("EEPROM读取完成!"));
    return 0;
}

int RWthread::versionQuery()
{
    msleep(ulong(timing.versionDelay));
    static const uint8_t request[] = {CodeVersion};
    if (!link.writeShortFrame(request, 1, true))
        return 0;
    // Gives the programmer time before state 40 reads. A failed version query ends without a
    // message, here and in versionReply().
    msleep(ulong(timing.versionSettle));
    return 40;
}

// The version is the decimal reading of byte 3 in hex and byte 2 as two hex
// digits: 0x01 0x42 reads "142", 142; a hex letter makes it 0.
int RWthread::versionReply()
{
    // On failure firmwareVersion keeps its earlier value and no signal is sent.
    if (sized(link.readReply(CodeVersion, timing.versionReply), 2) != ReplyOk || reply()[1] != 0)
        return 0;
    // Byte 3 is not padded but byte 2 is: 0x00 and 0x09 read "009", which is 9. Without the
    // padding, 0x01 and 0x05 would read "15" instead of "105".
    const QString text = QString::number(reply()[3], 16) +
                         QStringLiteral("%1").arg(reply()[2], 2, 16, QLatin1Char('0'));
    bool ok = false;
    const int version = text.toInt(&ok, 10);
    firmwareVersion = ok ? version : 0;
    emit sendFirmwareVersion(firmwareVersion);
    return 0;
}

int RWthread::flashReadStep()
{
    const QString failText = tr("read flash data error！");
    // State 41 both sends and receives; this flag tells the two passes apart. It is cleared after
    // a good block so that the next pass requests another one.
    if (!flashRequestSent) {
        if (!sendCommandRecord()) {
            emit printTextMessage(failText);
            emit sendMessageSignals(failText);
            return 0;
        }
        flashRequestSent = true;
        return 41;
    }
    const ReplyResult result = readReplyAccumulated(CodeFlashData);
    // The reply is longer than one report, so a CRC error means it is still incomplete: the next
    // pass adds another report.
    if (result == ReplyCrcError)
        return 41;
    // Block number, area length (2 bytes) and 256 data bytes.
    if (result != ReplyOk || reply()[1] != 0x02 || !replyHolds(3 + 256)) {
        emit printTextMessage(failText);
        emit sendMessageSignals(failText);
        return 0;
    }
    flashBytesRead += 256;
    // The length is little-endian: 00 10 gives 0x1000, or 4096.
    const int length = reply()[3] | (reply()[4] << 8);
    // Copies the decoder's whole fixed-size buffer, not just the reply, so receivers must go by
    // the fields inside and not by the array's size.
    emit flashDataReceived(QVariant(
        QByteArray(reinterpret_cast<const char *>(reply()), frame::FrameDecoder::Capacity)));
    flashRequestSent = false;
    return flashBytesRead > length ? 0 : 41;
}

// Command record, then the information record; each reply must be a whole
// frame with code 0x1E or 0x1F and status 0.
int RWthread::offlineCheckMode()
{
    auto replyGoodAny = [this] {
        ReplyResult result;
        // Reads until the accumulated bytes form a whole frame. The loop also ends on a time-out,
        // which is what a read returns once `quitting` is set.
        do
            result = link.readReplyAccumulated(CodeCommand, timing.reply);
        while (result == ReplyCrcError);
        const uint8_t code = reply()[0];
        // The code is checked by hand because the lambda serves both replies: one with CodeInfo
        // comes back as ReplyWrongCode and still counts as good.
        return result != ReplyTimeout && (code == CodeCommand || code == CodeInfo) &&
               reply()[1] == 0;
    };
    // The whole exchange happens in one pass, and && stops it at the first failure, so the
    // information record goes out only after a good reply to the command.
    const bool good = sendCommandRecord() && replyGoodAny() &&
                      link.writeShortFrame(infoRecord, sizeof infoRecord, false) && replyGoodAny();
    if (good) {
        emit printTextMessage(tr("进入脱机校验模式成功！"));
        emit sendMessageSignals(tr("进入脱机校验模式成功！\n\"更新离线数据\"可退出此模式"));
    } else {
        emit printTextMessage(tr("进入脱机校验模式失败！"));
        emit sendMessageSignals(tr("进入脱机校验模式失败！"));
    }
    return 0;
}
