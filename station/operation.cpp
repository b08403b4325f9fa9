/*
 * Holds the table that ties each operation to its name, its programmers and its kind, and turns a
 * finished operation's result into a trace record. The lookups go through the table by enumerator
 * or by name, and recordOf() takes the operation's name from it too. submitRecord() builds the
 * record, hands it to the trace log and gives the caller a result that says where the record went.
 */
#include "operation.h"

#include "production/models.h"

#include <QDateTime>
#include <iterator>

namespace Station {

namespace {

// The first row is also what operationRow() falls back to, so an enumerator without a row would
// pass for Program. Names must stay unique, since operationNamed() takes the first match, and
// recordOf() writes them into records: renaming one makes new records differ from old ones.
const OperationRow Rows[] = {
    {Operation::Program, "program", nullptr, true, true, OperationKind::Chip},
    {Operation::Store, "store", nullptr, true, true, OperationKind::Setup},
    {Operation::Erase, "erase", nullptr, true, true, OperationKind::Setup},
    {Operation::BlankCheck, "blank", "blank", true, false, OperationKind::ReadBack},
    {Operation::Checksum, "checksum", "checksum", true, true, OperationKind::ReadBack},
    {Operation::RollingCode, "rolling-code", "rolling-code", true, true, OperationKind::ReadBack},
    {Operation::SerialNumber, "sn", "sn", true, false, OperationKind::ReadBack},
    {Operation::EepromWrite, "eeprom-write", nullptr, true, true, OperationKind::Setup},
    {Operation::EepromRead, "eeprom-read", "eeprom", true, true, OperationKind::ReadBack},
    {Operation::Version, "version", "firmware", true, true, OperationKind::ReadBack},
    {Operation::FirmwareUpdate, "firmware-update", nullptr, true, true, OperationKind::Setup},
    {Operation::Iap, "iap", nullptr, true, false, OperationKind::Chip},
    {Operation::FlashRead, "flash-read", nullptr, true, false, OperationKind::ReadBack},
    {Operation::OfflineCheck, "offline-check", nullptr, true, false, OperationKind::ReadBack},
    {Operation::TouchDownload, "touch-program", nullptr, true, false, OperationKind::Setup},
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

bool operationNamed(const QString &name, Operation *operation)
{
    // The match is exact, including case. On a miss *operation is left untouched, so a caller may
    // read it only after true.
    for (const OperationRow &row : Rows)
        if (name == QLatin1String(row.name)) {
            *operation = row.operation;
            return true;
        }
    return false;
}

OperationKind operationKind(const QString &name)
{
    // Left uninitialised because it is read only when the name was found. "blank" gives ReadBack;
    // a name not in the table gives Setup.
    Operation operation;
    return operationNamed(name, &operation) ? operationRow(operation).kind : OperationKind::Setup;
}

bool runsOn(Programmer programmer, Operation operation)
{
    const OperationRow &row = operationRow(operation);
    return programmer == Programmer::Vireo ? row.vireo : row.zelko;
}

QString Result::text() const
{
    // The failure text stands for a refusal as well as a failure; refused() tells them apart.
    return ok() ? QStringLiteral("done") : failure;
}

TraceRecord recordOf(const Result &result, const Identity &programmer)
{
    TraceRecord r;
    // The time is that of building the record, after the operation ended, not of its start;
    // durationMs is kept beside it.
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
    // The callback holds its own copies of result and done, since the caller's may be gone when it
    // runs: HeadlessVireo::refuse() passes a temporary.
    TraceLog::submit(recordOf(result, programmer), context,
                     [result, done](const TraceWrite &written) {
                         // The record details go into a further copy, so done must use the result
                         // it is given, not the one that was submitted. hasRecord is set whatever
                         // the write reported; recorded and the notice carry what it said.
                         Result told = result;
                         told.hasRecord = true;
                         told.recorded = written.where;
                         done(told, written.noticeOnce);
                     });
}

} // namespace Station
