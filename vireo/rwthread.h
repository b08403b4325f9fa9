// The Vireo worker: runs one programmer command at a time as a state
// machine, one state per pass of its loop, and reports only through queued
// signals.
//
// The window fills the records, buffers and flags below while the worker is
// idle (isBusy() false) and then calls startCommand(). The mutex guards
// `state` and the handle, never a device read, so the GUI thread never waits
// for the programmer. Only the destructor waits, and only for a bounded time.
#pragma once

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
    static constexpr int BootCapacity = Capacity::Boot;
    static constexpr int AppCapacity = Capacity::App;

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

    // The commands startCommand() takes.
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
    void startCommand(int command);
    void setHidHandle(HidHandle handle);

    // Pauses the loop after the current pass (the command keeps its state)
    // and lets it go on again.
    void stopLoop();
    void resumeLoop();

    // Ends a transfer at its next record: the exchange in flight finishes
    // (its reply is still awaited), then the worker goes idle instead of
    // sending more. Commands of one exchange, and an erase, run to their end.
    void requestStop();

    int currentState();

    // Fields the window writes while the worker is idle.
    std::atomic<bool> runFlag{true};
    Timing timing;
    double totalSteps = 0.0;
    double currentStep = 0.0;
    int remainingBytes = 0;
    uint8_t imageBuffer[ImageCapacity] = {};
    uint8_t bootBuffer[BootCapacity] = {};
    uint8_t appBuffer[AppCapacity] = {};
    uint8_t dataRecord[2048] = {};
    uint8_t eepromData[256] = {};
    const uint8_t *dataPointer = imageBuffer;
    uint8_t cmdRecord[12] = {};
    uint8_t infoRecord[52] = {};
    uint8_t updateRecord[25] = {};
    uint8_t snRequest[12] = {};
    bool eepromAfterDownload = false;
    bool eraseEepromAfterDownload = false;
    bool onlineDownload = false;
    bool eepromErasing = false;
    bool bigFlashModel = false;
    int firmwareVersion = 999;
    bool flashRequestSent = false;
    int flashBytesRead = 0;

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
    bool sendCommandRecord() { return link.writeShortFrame(cmdRecord, 9, true); }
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
    HidHandle hidHandle;
    FrameLink link;
    int state = 0;
    bool eraseEnded = false;     // worker thread only
    int runningState = 0;        // worker thread only: the state of this pass
    int passOutcome = Completed; // worker thread only: how this pass ended the command
    // The options a command runs with, taken when it starts: the window may
    // change its copies (model box, EEPROM boxes) while the command runs.
    struct Options
    {
        bool bigFlashModel = false;
        bool eepromAfterDownload = false;
        bool eraseEepromAfterDownload = false;
    } active;
};
