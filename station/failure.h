// Why an operation did not end done, as a code that scripts read beside the
// operator's text: one table for both programmers, the same code where the
// failure is the same in kind. The names are a stable interface (kelvo-tool's
// "failure_code"): a name is never renamed or given to another failure.
#pragma once

#include <QString>

namespace Station {

enum class Failure {
    None, // done
    // The exchange with the programmer.
    NoReply,         // no answer in time
    BadReply,        // an answer that fails its check, or not the one awaited
    ProgrammerError, // the programmer answered that it failed
    LinkLost,        // the device or port failed under the operation
    PortClosed,      // the port was closed while the operation ran
    Abandoned,       // the window closed, kelvo-tool interrupted
    VerifyMismatch,  // the checksum read back differs from the image's
    // Nothing was sent: the programmer could not be had.
    Busy,
    NoProgrammer,
    NoPermission,
    OpenFailed,
    DebugPrinting,
    // Nothing was sent: what the job names does not do.
    ImageLoad,
    ImageTooLarge,
    EepromLoad,
    BadOption,
    Unsupported,
    SeriesUnavailable,
    BadSignature,
    BadPackage, // a configuration package the burn page's import refuses
    Cancelled,
    // After the operation: its result could not be kept.
    SaveFailed,
};

struct FailureRow
{
    Failure failure;
    const char *name; // "no-reply", ...; nullptr for None
};

const FailureRow &failureRow(Failure failure);
// The stable name; empty for None.
QString failureName(Failure failure);

} // namespace Station
