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

#include <QElapsedTimer>
#include <QObject>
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
    // After a good store (and a program, where the programmer's checksum
    // covers what was written): read the checksum back and compare it with
    // the image's CRC-16/XMODEM; a mismatch fails the operation.
    bool verify = false;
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
};

// "program", "store", "erase", "blank", "checksum", "rolling-code", "sn",
// "eeprom-write", "eeprom-read", "version".
QString operationName(VireoOperation operation);

// How one operation ended.
struct VireoResult
{
    VireoOperation operation = VireoOperation::Program;
    bool refused = false; // a check stopped it before anything was sent
    bool ok = false;
    QString text;  // "done", or the failure (refusal) texts shown to the operator, " / " between
    QString value; // what a read-back brought: its log text, the SN, the version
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
        // The burn page's firmware is loaded: its path and CRC text.
        virtual void firmwareShown(const QString &, const QString &) {}
        // A bad EEPROM file: nothing counts as loaded any more.
        virtual void eepromForgotten() {}
        // The next worker text is a dump, shown without time stamp.
        virtual void rawTextFollows() {}
        // The traceability record could not be written (told once).
        virtual void traceNotice(const QString &) {}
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
    // An erase has ended well: the download it was started for follows.
    void eraseEnded(const VireoJob &job);

    // The steps the window's other launchers share.
    bool refuseWhileBusy();
    bool loadFirmware(const QString &path, const Production::Model &model);
    bool packProductionInfo(const VireoJob &job);
    bool readEepromFile(const QString &path, const Production::Model &model);
    void fillCommandRecord(const VireoJob &job);
    // Zeroed command and information records, packed and the image read
    // again, ready for worker command 3 with this operation code.
    bool prepareDownload(const VireoJob &job, uint8_t operation);

    // Headless runs: the worker's flags that the window's option boxes set
    // as they are clicked, and the EEPROM file loaded as "载入EEPROM" does.
    bool prepareHeadless(const VireoJob &job);

    bool operationRunning() const { return running; }
    // Ends the running operation as failed with text (the operator closed
    // the window, kelvo-tool was interrupted): the worker command is
    // stopped and the record written. Nothing happens when none runs.
    void abandon(const QString &text);

signals:
    // Once per launcher call that was refused, and once when a started
    // operation has ended.
    void operationEnded(const Station::VireoResult &result);

private:
    bool readyForCommand();
    bool refuseModelWithoutEeprom(const VireoJob &job, const char *suffix);
    void prepareCommand(const VireoJob &job, uint8_t operation);
    void startErase(const VireoJob &job);
    bool startDownload(const VireoJob &job);

    // Begins the record of an operation; refuse() or start() ends the launch.
    void begin(VireoOperation operation, const VireoJob *job);
    bool refuse(const QString &text);
    bool refused(); // ends the launch with what the host was told
    void start(int command);
    void finish(bool ok, const QString &text);
    void onText(const QString &text);
    void onCommandEnded(int state, int outcome);
    void writeTrace(const VireoResult &result);

    RWthread &worker;
    VireoState &state;
    Host &host;
    QString programmerPath, programmerSerial, programmerFirmware;

    // The operation being launched or run.
    bool running = false;
    bool followsErase = false; // an online download waits for its erase
    VireoOperation operation = VireoOperation::Program;
    VireoJob job;
    QStringList notices; // what the host was told since the operation began
    QStringList texts;   // the worker's texts since the operation started
    QString value;
    QElapsedTimer clock;
};

} // namespace Station

Q_DECLARE_METATYPE(Station::VireoResult)
