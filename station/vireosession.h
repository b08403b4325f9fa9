// One Vireo programming session: what the burn page's buttons do between the
// operator's choice and the worker, with no widgets. The window's launchers
// and kelvo-tool both run these, so both check the same things in the same
// order, refuse with the same texts, fill the same records and start the
// same worker commands. After every operation the session writes one
// traceability record.
//
// What a launcher shows or changes outside the worker (message boxes, log,
// form fields) goes through Host, which the window implements with its
// widgets and kelvo-tool with its console.
#pragma once

#include "production/parameterchecks.h"
#include "session.h"
#include "touchlink.h"
#include "tracelog.h"
#include "traceseries.h"
#include "vireo/commandjob.h"
#include "vireo/hiddevice.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

class DebugAssistant;
class RWthread;
struct ImageRead;

namespace Production {
struct Model;
}

namespace Station {

// What the launchers and loaders keep between operations: the firmware and
// EEPROM data loaded last and the production values checked last.
struct VireoState
{
    ParameterChecks::Bytes4 burnCount{};
    ParameterChecks::Bytes4 rollingInit{};
    ParameterChecks::Bytes4 rollingStep{};
    ParameterChecks::Bytes8 snCode{};
    bool firmwareLoaded = false;
    quint32 imageLength = 0;
    bool imageIsBlx = false;
    bool eepromLoaded = false;
    bool eraseOnly = false; // the running erase was asked for by itself, not before a download
};

// The operator's option boxes a refused check unchecks.
enum class OptionBox { BurnCount, RollingCode };

// How a worker command ended, as far as a programmer firmware transfer goes.
struct VireoCommandEnd
{
    bool firmwareTransfer = false; // one of the firmware update's commands
    // It ended before the programmer took anything (pulled, not answering,
    // the command refused): the same firmware may be sent again.
    bool nothingTaken = false;
    bool firmwareWritten = false; // the last record was answered well
    // Refused, broken or unanswered once the programmer took the update
    // record: the operator has to start over.
    bool firmwareFailed = false;
};

class VireoSession : public Session
{
    Q_OBJECT
public:
    class Host
    {
    public:
        virtual ~Host() = default;
        virtual bool debugPrinting() const { return false; }
        virtual bool programmerConnected() const = 0;
        // A refusal or a warning, as the window's notice box shows it.
        virtual void notice(const QString &text) = 0;
        // The loaders' size-limit box (it keeps its OK button in the window).
        virtual void sizeWarning(const QString &text) { notice(text); }
        virtual void uncheck(OptionBox) {}
        // A launcher's time-stamped start line, e.g. ":开始下载...\r\n".
        virtual void startLine(const QString &) {}
        virtual void progressReset() {}
        // An image file was read (before its model limit is checked).
        virtual void imageRead(const ImageRead &) {}
        // The same for an IAP application or programmer firmware.
        virtual void otherImageRead(const ImageRead &) {}
        // The burn page's firmware is loaded: its path and CRC text.
        virtual void firmwareShown(const QString &, const QString &) {}
        // A bad EEPROM file: nothing counts as loaded any more.
        virtual void eepromForgotten() {}
        // The next worker text is a dump, shown without time stamp.
        virtual void rawTextFollows() {}
        // The traceability record could not be written (told once).
        virtual void traceNotice(const QString &) {}
        // A time-stamped line ending an operation whose end the worker did
        // not log: a failure told only in a box, or a success told nowhere.
        virtual void endLine(const QString &) {}
        // The programmer firmware file the operator chooses; empty: cancelled.
        virtual QString chooseFirmwareFile() { return QString(); }
        // A yes/no question; true for yes.
        virtual bool confirm(const QString &) { return true; }
        // A flash read starts: its blocks are shown from the first.
        virtual void flashReadStarts() {}
    };

    // A session on a worker of the caller's.
    VireoSession(RWthread &worker, Host &host, QObject *parent = nullptr);
    // A session with a worker, debug reader and touch link of its own (the
    // window's): it opens the programmer and hands every one of them the link.
    explicit VireoSession(Host &host, QObject *parent = nullptr);
    ~VireoSession() override;

    // What is loaded, for the window to show.
    const VireoState &state() const { return kept; }
    // A merge wrote the firmware file the burn page now names.
    void setFirmwareLoaded(bool loaded) { kept.firmwareLoaded = loaded; }
    // EEPROM data were loaded (a file, a package) or forgotten.
    void setEepromLoaded(bool loaded) { kept.eepromLoaded = loaded; }

    // Who the programmer is, for the traceability records.
    void setProgrammer(const QString &path, const QString &serial, const QString &firmware);

    Programmer programmer() const override { return Programmer::Vireo; }
    Identity identity() const override { return who; }
    // Runs job.operation through its launcher's checks. False when refused
    // (the host has been told why). An IAP job's model and image are the IAP
    // model and application; a programmer firmware update's image is the
    // firmware file.
    bool start(const Job &job) override;
    // The floating ball's online download: its own order of checks.
    bool programFromBall(const Job &job);
    // The programmer firmware update the operator starts: the host is asked
    // for the file, then for a go-ahead. Answered "no", nothing was sent and
    // nothing ends or is recorded.
    bool updateFirmwareFromFile(const Job &job);
    // An erase has ended well: the download it was started for follows.
    void eraseEnded(const Job &job);

    // The steps the window's other launchers share.
    bool refuseWhileBusy();
    // A firmware whose file name holds Chinese characters is refused: the
    // name goes into the programmer's record.
    static bool nameHasChinese(const QString &path);
    bool loadFirmware(const QString &path, const Production::Model &model);
    bool packProductionInfo(const Job &job);
    bool readEepromFile(const QString &path, const Production::Model &model);
    // The IAP page's application into the image buffer and the information
    // record, within the model's application limit.
    bool loadIapApp(const QString &path, const Production::Model &model);
    void fillCommandRecord(const Job &job);
    // Zeroed command and information records, packed and the image read
    // again, ready for worker command 3 with this operation code.
    bool prepareDownload(const Job &job, uint8_t operation);

    // The option boxes' flags the next worker command takes.
    void setBigFlash(bool on) { cmd.bigFlashModel = on; }
    void setEepromAfterDownload(bool on) { cmd.eepromAfterDownload = on; }
    void setEraseEepromAfterDownload(bool on) { cmd.eraseEepromAfterDownload = on; }
    // The records, EEPROM data and flags as the next worker command gets them.
    const VireoCommandJob &nextCommand() const { return cmd; }
    // The image read last, at the worker's capacity.
    const QByteArray &loadedImage() const { return imageBytes; }
    // A new firmware file is chosen: nothing of the last one is sent.
    void forgetFirmware();
    // The worker, for the window: its loop paused while the debug page or
    // touch mode has the programmer, and whether a command runs (an
    // operation's or the version request).
    void pauseWorker();
    void resumeWorker();
    bool workerPaused() const;
    bool workerBusy() const;

    // The programmer link. Open and release concern the session's own
    // handle; the worker, debug reader and touch link get it only with
    // connectProgrammer() and keep theirs until the next one.
    bool openProgrammer();
    bool programmerOpen() const { return bool(handle); }
    // The last open failed for want of permission, not of a programmer.
    static bool openRefusedByPermission();
    QString programmerPath() const;
    QString programmerSerial() const;
    void connectProgrammer();
    void releaseProgrammer();

    // Debug printing: the reader gets the programmer's input reports to
    // itself and hands them on as debugData().
    void startDebugPrinting();
    // The reader ends within one read slice, answered or not; the stop
    // frames tell the programmer to stop forwarding.
    void stopDebugPrinting();
    bool debugPrinting() const;
    bool debugReaderRunning() const;
    TouchLink &touchLink() { return touch; }

    // The worker's and debug reader's, for tests and tools.
    RWthread &programmerWorker() { return worker; }
    DebugAssistant *debugReader() const { return reader.get(); }

    static VireoCommandEnd commandEndOf(int state, int outcome);

    // The programmer's firmware version, asked for outside any operation
    // (after plugging in, for the update check): answered by the worker's
    // version signal, with no record.
    void askVersion();

    // Headless runs: the worker's flags that the window's option boxes set
    // as they are clicked, and the EEPROM file loaded as "载入EEPROM" does.
    bool prepareHeadless(const Job &job);

    // From the start until its record is written and ended() sent.
    bool operationRunning() const override { return phase != Phase::Idle; }
    // Ends the running operation as failed with text (the operator closed
    // the window, kelvo-tool was interrupted): the worker command is
    // stopped and the record written. Nothing happens when none runs.
    void abandon(const QString &text) override;

signals:
    // What the worker says, for the window to show: a box, a log line, a
    // busy warning, the serial number read, the progress, the version.
    void message(const QString &text);
    void logText(const QString &text);
    void busyWarning(const QString &text);
    void serialNumberRead(const QString &text);
    void progressFraction(qreal fraction);
    void firmwareVersionRead(int version);
    // The worker lost the programmer and asks for it to be opened again.
    void reopenAsked();
    void eraseDone();
    // One 256-byte block of a flash read and the read area's length.
    void flashBlockRead(int areaLength, const QByteArray &data);
    // After every worker command, also the version request outside sessions.
    void commandEnded(const Station::VireoCommandEnd &end);
    void debugData(const QByteArray &data, unsigned int count);
    void debugReaderStopped();

private:
    VireoSession(std::unique_ptr<RWthread> own, Host &host, QObject *parent);
    void forwardWorker();

    // The launchers, one per operation.
    bool blankCheck(const Job &job);
    bool erase(const Job &job);
    bool program(const Job &job); // online download, after an erase with eraseFlash
    bool store(const Job &job);   // offline download
    bool readRollingCode(const Job &job);
    bool readChecksum(const Job &job);
    bool readSerialNumber(const Job &job);
    bool writeEeprom(const Job &job);
    bool readEeprom(const Job &job);
    bool queryVersion();
    bool updateFirmwareFromDownload(const Job &job);
    bool upgradeIap(const Job &job);
    bool readFlash(const Job &job);
    bool enterOfflineCheck(const Job &job);
    bool programTouchTest(const Job &job);

    ImageRead readIntoWorker(const QString &path);
    uint8_t *imageBuffer();
    quint32 loadedBytes() const; // of the image read last
    void startWorker(int command);

    // What one operation keeps from its launch to its record.
    struct Launch
    {
        Operation operation = Operation::Program;
        Job job;
        QStringList notices;  // what the host was told since the launch began
        Failure failure = Failure::None; // why it was refused, the first reason told
        QStringList texts;    // the worker's texts since the operation started
        QSet<QString> logged; // those of them that went to the log
        QString value;
        bool followsErase = false; // an online download waits for its erase
        bool verifying = false;    // the checksum read after a store runs
        QString imageName;
        qint64 imageSize = 0;
        QString imageCrc;
        // The rolling codes leased for it (count 0: none), taken once even
        // when the records are packed again after an erase.
        TraceSeries::Lease lease;
        QElapsedTimer clock;
    };
    enum class Phase { Idle, Running, Recording };

    bool busy();
    bool readyForCommand();
    bool refuseModelWithoutEeprom(const Job &job);
    bool leaseRollingCode(const Job &job);
    void prepareCommand(const Job &job, uint8_t operation);
    void startErase(const Job &job);
    bool startDownload(const Job &job);
    bool prepareFirmwareUpdate(const Job &job, const QString &path);
    void startFirmwareUpdate();
    void noteImage(const uint8_t *record, quint32 length);
    bool startVerify();
    void verifyEnded(int outcome);

    // Begins a launch; refuse() or start() ends it. Nothing of a running
    // operation is touched until start().
    void begin(Operation operation, const Job *job);
    bool refuse(const QString &text, Failure why);
    void noteFailure(Failure why);
    bool refused();  // ends the launch with what the host was told
    bool declined(); // ends the launch the operator called off
    void start(int command);
    void finish(bool ok, const QString &text, Failure why);
    void onText(const QString &text, bool toLog);
    void onCommandEnded(int state, int outcome);
    void record(const Launch &op, Result result, bool ending);

    std::unique_ptr<RWthread> ownWorker; // null when the caller's
    RWthread &worker;
    std::unique_ptr<DebugAssistant> reader;
    TouchLink touch;
    HidHandle handle; // the programmer opened last
    VireoState kept;
    Host &host;
    Identity who;
    VireoCommandJob cmd;   // the next worker command, filled by the launchers
    QByteArray imageBytes; // the image read last, at the worker's capacity

    Phase phase = Phase::Idle;
    Launch launch; // the launch being checked
    Launch run;    // the operation started last
};

} // namespace Station
