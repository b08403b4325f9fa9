// The Vireo worker: runs one programmer command at a time as a state
// machine, one state per pass of its loop, and reports only through queued
// signals.
//
// A command starts with its job (records, image bytes, flags), copied under
// the lock. The mutex guards `state`, the job and the handle, never a device
// read, so the GUI thread never waits for the programmer. Only the destructor
// waits, and only for a bounded time.
#pragma once

#include "commandjob.h"
#include "framelink.h"
#include "hiddevice.h"
#include "production/capacities.h"

#include <QThread>
#include <QVariant>
#include <atomic>
#include <condition_variable>
#include <mutex>

class RWthread : public QThread
{
    Q_OBJECT
public:
    static constexpr int ImageCapacity = Capacity::Image;
    // The blank check's line for a chip that is not blank, as shown.
    static QString notBlankText();

    // Reply time-outs and pauses, in ms.
    struct Timing
    {
        int reply = 5000;
        int slowReply = 20000;
        int versionReply = 9000;
        int versionDelay = 1000;
        int versionSettle = 100;
        int wrongCodePause = 20;
    };

    // The commands a job names.
    enum Command {
        CmdBlankCheck = 1,
        CmdErase,
        CmdDownload,
        CmdRollingCode,
        CmdChecksum,
        CmdEepromUpdate,
        CmdEepromRead,
        CmdFirmwareUpdate,
        CmdIap,
        CmdSerialNumber,
        CmdFirmwareVersion,
        CmdFlashRead,
        CmdOfflineCheck,
    };

    // The states of the commands, one exchange step each; 0 is idle.
    enum State : int {
        Idle = 0,
        BlankCheckCommand = 1,
        BlankCheckReply,
        EraseCommand,
        EraseReply,
        DownloadCommand, // 5
        DownloadHandshake,
        DownloadInfo,
        DownloadInfoReply,
        DownloadRecord,
        DownloadRecordReply, // 10
        DownloadBuild,
        RollingCodeCommand,
        RollingCodeReply,
        ChecksumCommand,
        ChecksumReply, // 15
        EepromCommand,
        EepromHandshake,
        EepromUpdateRecord,
        EepromUpdateReply,
        EepromReadCommand, // 20
        EepromReadReply,
        FirmwareCommand,
        FirmwareHandshake,
        FirmwareHeader,
        FirmwareHeaderReply, // 25
        FirmwareRecord,
        FirmwareRecordReply,
        FirmwareBuild,
        IapCommand,
        IapHandshake, // 30
        IapInfo,
        IapInfoReply,
        IapRecord,
        IapRecordReply,
        IapBuild, // 35
        SerialRequest,
        SerialReply,
        VersionRequest = 39,
        VersionAnswer,
        FlashRead,
        OfflineCheck,
    };

    // How a command ended.
    enum Outcome { Completed, SendFailed, StatusFailed, CrcFailed, TimedOut, Refused, Stopped };

    explicit RWthread(QObject *parent = nullptr);
    ~RWthread() override;

    bool isBusy();
    // Refused with the busy text while a command runs; an unknown command
    // does nothing.
    void startCommand(const VireoCommandJob &job);
    void setHidHandle(HidHandle handle);
    // Taken by the next command that starts.
    void setTiming(const Timing &timing);
    Timing timing();

    // Pauses the loop after the current pass (the command keeps its state)
    // and lets it go on again.
    void stopLoop();
    void resumeLoop();

    // Ends a transfer at its next record: the exchange in flight finishes
    // (its reply is still awaited), then the worker goes idle instead of
    // sending more. Commands of one exchange, and an erase, run to their end.
    void requestStop();

    int currentState();
    // False between stopLoop() and resumeLoop().
    bool loopRunning() const { return runFlag; }
    // The version the last version request was answered with (0 when the
    // answer held no number, 999 before any answer).
    int firmwareVersion() const { return versionAnswered; }
    // What the last flash read received so far, in bytes.
    int flashBytesRead() const { return flashBytes; }

signals:
    void sendMessageSignals(QString text);
    void printTextMessage(QString text);
    void printTextSnCode(QString text);
    void printProgressBarMessage(qreal value);
    void eraseOkSignal();
    void sendBusy(QString text);
    void sendMessageInitUsb();
    void sendFirmwareVersion(int version);
    void flashDataReceived(QVariant data);
    // A command has ended, after its texts: the state it ended in and its
    // Outcome, so the window can react without reading the texts.
    void commandEnded(int state, int outcome);

protected:
    void run() override;

private:
    // Marked for translation where written (QT_TR_NOOP), translated where shown.
    struct ReplyTexts
    {
        const char *status;
        const char *crc;
        const char *timeout;
    };
    enum class Shown { Log, Box };

    int step(int s);
    int sendStep(bool sent, int next, const char *failText, bool boxed = true);
    bool replyGood(ReplyResult result, int self, const ReplyTexts &texts, Shown shown, int &next,
                   bool crcRereads = false);
    void report(const QString &text, Shown shown);
    int progressStep(int buildState);
    int endOfDownload();
    void buildRecord(uint8_t code, int chunk, bool imageDownload);
    int nextRecord(uint8_t code, int chunk, bool imageDownload, int sendState);
    int stopped();

    int blankCheckResult();
    int eraseStep();
    int eepromUpdateResult();
    int eepromReadResult();
    int versionQuery();
    int versionReply();
    int flashReadStep();
    int offlineCheckMode();

    ReplyResult readReply(uint8_t code);
    ReplyResult readReplySlow(uint8_t code);
    ReplyResult readReplyAccumulated(uint8_t code);
    bool sendCommandRecord() { return link.writeShortFrame(job.cmdRecord, 9, true); }
    const uint8_t *reply() const { return link.reply().buffer; }
    int replyLength() const { return link.reply().length; }
    // Sleeps ms; false, at once, when told to stop or quit first.
    bool pause(int ms);
    // True when the reply carries at least `dataBytes` after code and status.
    bool replyHolds(int dataBytes) const { return link.reply().length - 2 >= 2 + dataBytes; }
    // A good reply cut short of the data its operation carries counts as
    // broken; a refusal (status not 0) carries no data and stays a refusal.
    ReplyResult sized(ReplyResult result, int dataBytes) const
    {
        return result == ReplyOk && reply()[1] == 0 && !replyHolds(dataBytes) ? ReplyCrcError
                                                                              : result;
    }

    // Longest the destructor lets a stopping command finish, in ms.
    static constexpr int StopGraceMs = 2000;

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle; // state went to 0
    std::atomic<bool> quitting{false};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> runFlag{true};
    std::atomic<int> versionAnswered{999};
    std::atomic<int> flashBytes{0};
    Timing nextTiming; // under the mutex
    HidHandle hidHandle;
    FrameLink link;
    int state = 0;
    bool eraseEnded = false;     // worker thread only
    int runningState = 0;        // worker thread only: the state of this pass
    int passOutcome = Completed; // worker thread only: how this pass ended the command
    // The running command's copy of its job and where its transfer stands;
    // written by startCommand() only while idle, read by the worker thread.
    VireoCommandJob job;
    Timing timingNow;
    double totalSteps = 0.0;
    double currentStep = 0.0;
    int sentBytes = 0; // of job.image, up to the next record
    int remainingBytes = 0;
    bool onlineDownload = false;
    bool eepromErasing = false;
    bool flashRequestSent = false;
    uint8_t dataRecord[2048] = {};
};
