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
#include "tracelog.h"
#include "vireo/commandjob.h"
#include "vireo/hiddevice.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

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

    VireoSession(RWthread &worker, Host &host, QObject *parent = nullptr);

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
    // The worker, for the window: the programmer it talks to, its loop
    // paused while the debug page or touch mode has the programmer, and
    // whether a command runs (an operation's or the version request).
    void setDevice(const HidHandle &device);
    void pauseWorker();
    void resumeWorker();
    bool workerPaused() const;
    bool workerBusy() const;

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

private:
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
        QStringList texts;    // the worker's texts since the operation started
        QSet<QString> logged; // those of them that went to the log
        QString value;
        bool followsErase = false; // an online download waits for its erase
        bool verifying = false;    // the checksum read after a store runs
        QString imageName;
        qint64 imageSize = 0;
        QString imageCrc;
        QElapsedTimer clock;
    };
    enum class Phase { Idle, Running, Recording };

    bool busy();
    bool readyForCommand();
    bool refuseModelWithoutEeprom(const Job &job);
    void prepareCommand(const Job &job, uint8_t operation);
    void startErase(const Job &job);
    bool startDownload(const Job &job);
    bool prepareFirmwareUpdate(const Job &job, const QString &path);
    void startFirmwareUpdate();
    void noteImage(const uint8_t *record, quint32 length);
    bool startVerify();
    void verifyEnded(bool ok);

    // Begins a launch; refuse() or start() ends it. Nothing of a running
    // operation is touched until start().
    void begin(Operation operation, const Job *job);
    bool refuse(const QString &text);
    bool refused(); // ends the launch with what the host was told
    void start(int command);
    void finish(bool ok, const QString &text);
    void onText(const QString &text, bool toLog);
    void onCommandEnded(int state, int outcome);
    void record(const Launch &op, Result result, bool ending);

    RWthread &worker;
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
