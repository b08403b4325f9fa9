/*
 * Holds the table of operations and turns a finished result into its traceability record. Lookups
 * by enumerator, by name and by programmer all read the same rows, so a name or a supported
 * programmer is changed in one place. A session's result goes through recordOf into the trace log,
 * and comes back to the caller with the place it was written to.
 */
#include "operation.h"

#include "production/models.h"

#include <QDateTime>
#include <iterator>

namespace Station {

namespace {

// The last two columns are Vireo, then Zelko: "blank" is true, false, so only the Vireo runs it.
// The value key may differ from the name, as "version" prints under "firmware".
const OperationRow Rows[] = {
    {Operation::Program, "program", nullptr, true, true},
    {Operation::Store, "store", nullptr, true, true},
    {Operation::Erase, "erase", nullptr, true, true},
    {Operation::BlankCheck, "blank", "blank", true, false},
    {Operation::Checksum, "checksum", "checksum", true, true},
    {Operation::RollingCode, "rolling-code", "rolling-code", true, true},
    {Operation::SerialNumber, "sn", "sn", true, false},
    {Operation::EepromWrite, "eeprom-write", nullptr, true, true},
    {Operation::EepromRead, "eeprom-read", "eeprom", true, true},
    {Operation::Version, "version", "firmware", true, true},
    {Operation::FirmwareUpdate, "firmware-update", nullptr, true, true},
    {Operation::Iap, "iap", nullptr, true, false},
    {Operation::FlashRead, "flash-read", nullptr, true, false},
    {Operation::OfflineCheck, "offline-check", nullptr, true, false},
    {Operation::TouchDownload, "touch-program", nullptr, true, false},
};

} // namespace

const OperationRow &operationRow(Operation operation)
{
    for (const OperationRow &row : Rows)
        if (row.operation == operation)
            return row;
    return Rows[0]; // every enumerator has its row
}

QString operationName(Operation operation)
{
    return QString::fromLatin1(operationRow(operation).name);
}

// The match is exact and case-sensitive. For an unknown name *operation is left as it was, so
// callers must look at the return value first.
bool operationNamed(const QString &name, Operation *operation)
{
    for (const OperationRow &row : Rows)
        if (name == QLatin1String(row.name)) {
            *operation = row.operation;
            return true;
        }
    return false;
}

bool runsOn(Programmer programmer, Operation operation)
{
    const OperationRow &row = operationRow(operation);
    return programmer == Programmer::Vireo ? row.vireo : row.zelko;
}

QString Result::text() const
{
    return ok() ? QStringLiteral("done") : failure;
}

TraceRecord recordOf(const Result &result, const Identity &programmer)
{
    TraceRecord r;
    // The time is taken when the record is built, after the operation has ended; durationMs tells
    // how long it ran.
    r.timeUtc = QDateTime::currentDateTimeUtc();
    r.programmerPath = programmer.path;
    r.programmerSerial = programmer.serial;
    r.programmerFirmware = programmer.firmware;
    r.operation = operationName(result.operation);
    r.model = result.model;
    r.imageName = result.imageName;
    r.imageSize = result.imageSize;
    r.imageCrc = result.imageCrc;
    r.burnCount = result.burnCount;
    r.rollingCode = result.rollingCode;
    r.snWritten = result.snWritten;
    r.code = result.code;
    r.value = result.value;
    r.ok = result.ok();
    r.refused = result.refused();
    r.result = result.text();
    r.durationMs = result.durationMs;
    return r;
}

void submitRecord(const Result &result, const Identity &programmer, QObject *context,
                  std::function<void(const Result &, const QString &)> done)
{
    // The record is built before submit is called, and the lambda holds its own copies of result
    // and done, so the caller's objects may be gone when the write finishes.
    TraceLog::submit(recordOf(result, programmer), context,
                     [result, done](const TraceWrite &written) {
                         Result told = result;
                         // Set whatever the write's outcome; recorded tells where the record ended
                         // up.
                         told.hasRecord = true;
                         told.recorded = written.where;
                         done(told, written.noticeOnce);
                     });
}

} // namespace Station
