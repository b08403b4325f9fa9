// What both programmers' sessions take and give: the operations in one
// table, one job value in, one result value out, and the traceability
// record filled from them the same way for both.
#pragma once

#include "station/failure.h"
#include "station/tracelog.h"

#include <QMetaType>
#include <QString>
#include <functional>

namespace Production {
struct Model;
}

namespace Station {

enum class Programmer { Vireo, Zelko };

enum class Operation {
    Program, // online download
    Store,   // offline download: image and production options into the programmer
    Erase,
    BlankCheck,
    Checksum,
    RollingCode,
    SerialNumber,
    EepromWrite,
    EepromRead,
    Version,
    // Upkeep rather than a chip's production.
    FirmwareUpdate, // the programmer's own firmware
    Iap,            // an MCU application through its bootloader
    FlashRead,
    OfflineCheck,
    TouchDownload, // the touch test firmware
};

// What an operation is to the shift's figures: a chip programmed (counted
// in the yield), a read-back (reads and changes nothing), or setting up the
// programmer or the chip around the production.
enum class OperationKind { Chip, ReadBack, Setup };

// One row per operation: the name records and kelvo-tool use, the key a
// read-back's value is printed under, which programmers run it, and its kind.
struct OperationRow
{
    Operation operation;
    const char *name;     // "program", "store", ...
    const char *valueKey; // "checksum", ...; nullptr: the operation reads nothing back
    bool vireo;
    bool zelko;
    OperationKind kind;
};

const OperationRow &operationRow(Operation operation);
// "program", "store", "erase", "blank", "checksum", "rolling-code", "sn",
// "eeprom-write", "eeprom-read", "version", "firmware-update", "iap",
// "flash-read", "offline-check", "touch-program".
QString operationName(Operation operation);
// The operation of that name; false for an unknown name.
bool operationNamed(const QString &name, Operation *operation);
bool runsOn(Programmer programmer, Operation operation);
// The kind of the operation a record names; an unknown name is Setup.
OperationKind operationKind(const QString &name);

// One operation as the operator (or a script) has chosen it: the form's
// fields or kelvo-tool's options, copied whole when the operation starts.
struct Job
{
    Operation operation = Operation::Program;
    const Production::Model *model = nullptr; // from the catalogue; never null when it runs
    QString imagePath;  // the firmware image (Vireo), MCU firmware (Zelko), IAP application
    QString bootPath;   // the Zelko's boot program (IAP)
    QString eepromPath; // EEPROM data written after the image, or by an EEPROM write

    // The production options as typed; the session checks them.
    bool burnLimit = false;
    QString burnCount;
    bool rollingCode = false;
    QString rollingInit;
    QString rollingStep;
    // A code series the rolling code is leased from instead of rollingInit
    // and rollingStep (rollingCode on); a BLX's SN series.
    QString series;
    bool autoBurn = false;
    bool powerTarget = false;
    bool resetRun = false; // the Zelko runs the chip after programming
    bool eeprom = false;   // EEPROM data follow the image / the update is asked for
    bool eraseEeprom = false;
    bool eraseFlash = false; // the Vireo erases before an online download
    // After a good store: read the programmer's checksum back and compare it
    // with the image's CRC-16/XMODEM; a mismatch fails the store.
    bool verify = false;

    QString rate = QStringLiteral("400K"); // the Vireo's programming clock
    bool iap = false;                      // the Zelko's IAP download rather than the standard one
    bool app = true;                       // the Zelko's MCU firmware box
    bool boot = false;                     // the Zelko's boot program box
    bool offline = false; // the Vireo's IAP: the application stored for offline use
};

// How an operation ended. An abandoned operation (window closed, tool
// interrupted) ends as Failed with the text it was abandoned with.
enum class Outcome {
    Done,
    Failed,
    Refused, // a check stopped it before anything was sent
};

struct Result
{
    Operation operation = Operation::Program;
    Outcome outcome = Outcome::Failed;
    QString failure; // what the operator was shown, " / " between texts; empty when done
    Failure failureCode = Failure::None; // why, as scripts read it; None when done
    // What a read-back brought, bare: "ABCD" (checksum; after a verified
    // store, the checksum read back), "12345678" (rolling code),
    // "0102030405060708" (SN), "142" (version), the EEPROM bytes in hex,
    // "blank" / "not blank".
    QString value;
    QString model; // the model's name
    QString imageName;
    qint64 imageSize = 0;
    QString imageCrc; // four upper-case hex digits, empty without an image
    // What a download sent of the production options: the burn-count limit
    // ("500"), the rolling code ("INIT,STEP" in hex), the SN of a BLX image.
    QString burnCount;
    QString rollingCode;
    QString snWritten;
    // The code the chip received (TraceRecord::code).
    QString code;
    qint64 durationMs = 0;
    bool hasRecord = false; // a traceability record was written for it
    TraceWrite::Where recorded = TraceWrite::Where::Lost; // where it went, when hasRecord
    // The window shows the failure in a box as well as in its log.
    bool alert = false;

    bool ok() const { return outcome == Outcome::Done; }
    bool refused() const { return outcome == Outcome::Refused; }
    // "done", or the failure.
    QString text() const;
};

// Who ran an operation, as its record names the programmer.
struct Identity
{
    QString path; // device path or serial port
    QString serial;
    QString firmware;
    // What names it where a serial is wanted (a code lease): the serial,
    // else the path.
    QString named() const { return serial.isEmpty() ? path : serial; }
};

// The traceability record of a result.
TraceRecord recordOf(const Result &result, const Identity &programmer);

// Writes result's record (off the caller's thread) and then calls done in
// context's thread with the result, its hasRecord and recorded filled in,
// and the text to tell the operator once when the database could not be
// written (empty otherwise).
void submitRecord(const Result &result, const Identity &programmer, QObject *context,
                  std::function<void(const Result &, const QString &noticeOnce)> done);

} // namespace Station

Q_DECLARE_METATYPE(Station::Result)
Q_DECLARE_METATYPE(Station::Job)
