// The one shape of a programming session, whichever programmer it drives:
// a job value in, checks in the window's order, the operation on the
// programmer, one result value out after its record. The windows and
// kelvo-tool call only this; nothing else reaches the worker or protocol.
#pragma once

#include "station/operation.h"

#include <QObject>

namespace Station {

class Session : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual Programmer programmer() const = 0;
    // Who the programmer is, for the records and kelvo-tool's output.
    virtual Identity identity() const = 0;

    // Starts job.operation with a copy of job. False when a check refused
    // it (or another operation runs); ended() follows all the same, once.
    virtual bool start(const Job &job) = 0;
    // From start() until ended() has been sent.
    virtual bool operationRunning() const = 0;
    // Ends the running operation as failed with text: the programmer is
    // told to stop and the record written. Nothing happens when none runs.
    virtual void abandon(const QString &text) = 0;

signals:
    // A start() has begun, before its checks: whatever the last operation
    // showed is over. ended() follows, once.
    void starting(Station::Operation operation);
    // Once per start(), after its record was handed over (result.recorded
    // says where it went).
    void ended(const Station::Result &result);
    // The running operation's progress, 0..100.
    void progress(int percent);
    // A record could not be written to the database: the text to tell the
    // operator, once a process.
    void traceNotice(const QString &text);
};

} // namespace Station
