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
#include "tracelog.h"
#include "vireo/commandjob.h"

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

// What the operator has chosen: the burn page's fields, or kelvo-tool's options.
struct VireoJob
{
    const Production::Model *model = nullptr; // never null when a launcher runs
    QString modelText;                        // the model as the box shows it
    QString rate = QStringLiteral("400K");    // the rate box's text
    QString imagePath;
    bool burnLimit = false;
    QString burnCountText;
    bool rollingCode = false;
    QString rollingInitText;
    QString rollingStepText;
    bool autoBurn = false;
    bool powerTarget = false;
    bool eeprom = false; // "EEPROM": data follow the image / the update is asked for
    QString eepromPath;
    bool eraseEeprom = false; // "擦除EEPROM"
    bool eraseFlash = false;  // "下载前FLASH擦除使能": erase before an online download
    // After a good store: read the programmer's checksum back ("读校验和")
    // and compare it with the image's CRC-16/XMODEM; a mismatch fails the
    // store. An online download is not compared: that checksum is the one
    // of the stored offline image, not of what was just written.
    bool verify = false;
    // The IAP page: the application file and its model box's model.
    QString iapPath;
    const Production::Model *iapModel = nullptr;
};

// The values the launchers and loaders keep between operations. The window
// shares these with its own code (page 1, packages).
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

enum class VireoOperation {
    Program,
    Store,
    Erase,
    BlankCheck,
    Checksum,
    RollingCode,
    SerialNumber,
    EepromWrite,
    EepromRead,
    Version,
    // The window's upkeep: not production operations on a chip.
    FirmwareUpdate, // the programmer's own firmware
    Iap,            // an MCU application through its bootloader
    FlashRead,
    OfflineCheck,  // the offline checksum mode
    TouchDownload, // the touch test firmware the touch page asks for
};

// "program", "store", "erase", "blank", "checksum", "rolling-code", "sn",
// "eeprom-write", "eeprom-read", "version", "firmware-update", "iap",
// "flash-read", "offline-check", "touch-program".
QString operationName(VireoOperation operation);

// How one operation ended.
struct VireoResult
{
    VireoOperation operation = VireoOperation::Program;
    bool refused = false; // a check stopped it before anything was sent
    bool ok = false;
    QString text;  // "done", or the failure (refusal) texts shown to the operator, " / " between
    QString value; // what a read-back brought: its log text, the SN, the version
    // The same without its label or separators, as the record keeps it:
    // "ABCD" (checksum), "12345678" (rolling code), "0102030405060708" (SN),
    // "142" (version), the EEPROM bytes in hex, "blank"/"not blank".
    QString raw;
    QString imageName;
    qint64 imageSize = 0;
    QString imageCrc; // four upper-case hex digits, empty without an image
    qint64 durationMs = 0;
    TraceWrite::Where recorded = TraceWrite::Where::Lost; // where its record went
};

// The operator's option boxes a refused check unchecks.
enum class OptionBox { BurnCount, RollingCode };

class VireoSession : public QObject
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

    VireoSession(RWthread &worker, VireoState &state, Host &host, QObject *parent = nullptr);

    // Who the programmer is, for the traceability records.
    void setProgrammer(const QString &path, const QString &serial, const QString &firmware);

    // The launchers. False when refused (the host has been told why).
    bool blankCheck(const VireoJob &job);
    bool erase(const VireoJob &job);
    bool program(const VireoJob &job); // online download, after an erase with eraseFlash
    bool programFromBall(const VireoJob &job);
    bool store(const VireoJob &job); // offline download
    bool readRollingCode(const VireoJob &job);
    bool readChecksum(const VireoJob &job);
    bool readSerialNumber(const VireoJob &job);
    bool writeEeprom(const VireoJob &job);
    bool readEeprom(const VireoJob &job);
    bool queryVersion();
    // The window's upkeep launchers.
    bool updateFirmwareFromFile(const VireoJob &job); // asks the host for the file
    bool updateFirmwareFromDownload(const VireoJob &job, const QString &path);
    bool upgradeIap(const VireoJob &job, bool offline);
    bool readFlash(const VireoJob &job);
    bool enterOfflineCheck(const VireoJob &job);
    bool programTouchTest(const VireoJob &job);
    // An erase has ended well: the download it was started for follows.
    void eraseEnded(const VireoJob &job);

    // The steps the window's other launchers share.
    bool refuseWhileBusy();
    bool loadFirmware(const QString &path, const Production::Model &model);
    bool packProductionInfo(const VireoJob &job);
    bool readEepromFile(const QString &path, const Production::Model &model);
    // The IAP page's application into the image buffer and the information
    // record, within the model's application limit.
    bool loadIapApp(const QString &path, const Production::Model &model);
    void fillCommandRecord(const VireoJob &job);
    // Zeroed command and information records, packed and the image read
    // again, ready for worker command 3 with this operation code.
    bool prepareDownload(const VireoJob &job, uint8_t operation);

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
    // The programmer's firmware version, asked for outside any operation
    // (after plugging in, for the update check): answered by the worker's
    // version signal, with no record.
    void askVersion();

    // Headless runs: the worker's flags that the window's option boxes set
    // as they are clicked, and the EEPROM file loaded as "载入EEPROM" does.
    bool prepareHeadless(const VireoJob &job);

    // From the start until its record is written and operationEnded sent.
    bool operationRunning() const { return phase != Phase::Idle; }
    // Ends the running operation as failed with text (the operator closed
    // the window, kelvo-tool was interrupted): the worker command is
    // stopped and the record written. Nothing happens when none runs.
    void abandon(const QString &text);

signals:
    // Once per launcher call that was refused, and once when a started
    // operation has ended; each after its record has been handed over
    // (result.recorded says where it went).
    void operationEnded(const Station::VireoResult &result);

private:
    ImageRead readIntoWorker(const QString &path);
    uint8_t *imageBuffer();
    quint32 loadedBytes() const; // of the image read last
    void startWorker(int command);

    // What one operation keeps from its launch to its record.
    struct Operation
    {
        VireoOperation operation = VireoOperation::Program;
        VireoJob job;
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
    bool refuseModelWithoutEeprom(const VireoJob &job);
    void prepareCommand(const VireoJob &job, uint8_t operation);
    void startErase(const VireoJob &job);
    bool startDownload(const VireoJob &job);
    bool prepareFirmwareUpdate(const VireoJob &job, const QString &path);
    void startFirmwareUpdate();
    void noteImage(const uint8_t *record, quint32 length);
    bool startVerify();
    void verifyEnded(bool ok);

    // Begins a launch; refuse() or start() ends it. Nothing of a running
    // operation is touched until start().
    void begin(VireoOperation operation, const VireoJob *job);
    bool refuse(const QString &text);
    bool refused(); // ends the launch with what the host was told
    void start(int command);
    void finish(bool ok, const QString &text);
    void onText(const QString &text, bool toLog);
    void onCommandEnded(int state, int outcome);
    void record(const Operation &op, VireoResult result, bool ending);

    RWthread &worker;
    VireoState &state;
    Host &host;
    QString programmerPath, programmerSerial, programmerFirmware;
    VireoCommandJob cmd;   // the next worker command, filled by the launchers
    QByteArray imageBytes; // the image read last, at the worker's capacity

    Phase phase = Phase::Idle;
    Operation launch; // the launch being checked
    Operation run;    // the operation started last
};

} // namespace Station

Q_DECLARE_METATYPE(Station::VireoResult)
