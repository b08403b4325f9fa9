/*
 * Gives each Failure its fixed text code from one table, which failureRow() searches and
 * failureName() turns into a QString.
 */
#include "failure.h"

namespace Station {

namespace {

// Names are added, never changed: scripts on the line compare them.
const FailureRow Rows[] = {
    {Failure::None, nullptr},
    {Failure::NoReply, "no-reply"},
    {Failure::BadReply, "bad-reply"},
    {Failure::ProgrammerError, "programmer-error"},
    {Failure::LinkLost, "link-lost"},
    {Failure::PortClosed, "port-closed"},
    {Failure::Abandoned, "abandoned"},
    {Failure::VerifyMismatch, "verify-mismatch"},
    {Failure::Busy, "busy"},
    {Failure::NoProgrammer, "no-programmer"},
    {Failure::NoPermission, "no-permission"},
    {Failure::OpenFailed, "open-failed"},
    {Failure::DebugPrinting, "debug-printing"},
    {Failure::ImageLoad, "image-load"},
    {Failure::ImageTooLarge, "image-too-large"},
    {Failure::EepromLoad, "eeprom-load"},
    {Failure::BadOption, "bad-option"},
    {Failure::Unsupported, "unsupported"},
    {Failure::SeriesUnavailable, "series-unavailable"},
    {Failure::BadSignature, "bad-signature"},
    {Failure::BadPackage, "bad-package"},
    {Failure::Cancelled, "cancelled"},
    {Failure::SaveFailed, "save-failed"},
};

} // namespace

// The reference is to a row of the static table, so it stays valid and needs no copy.
const FailureRow &failureRow(Failure failure)
{
    for (const FailureRow &row : Rows)
        if (row.failure == failure)
            return row;
    // None must stay the first row: an enumerator added without a row would end up here and be
    // named as no failure.
    return Rows[0]; // every enumerator has its row
}

QString failureName(Failure failure)
{
    // None's name is null; it is tested here so that callers get an empty string.
    const char *name = failureRow(failure).name;
    return name ? QString::fromLatin1(name) : QString();
}

} // namespace Station
