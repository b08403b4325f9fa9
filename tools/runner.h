// The one runner of kelvo-tool's programmer commands, whichever programmer:
// it starts the same job on every session it is given (a Vireo gang, or the
// one Zelko port), draws one progress line, abandons what runs on a signal,
// and prints every part with one printer and one exit-code rule. Opening a
// programmer stays with its command; what reaches the runner is a session.
#pragma once

#include "commands.h"
#include "station/session.h"

#include <memory>
#include <vector>

class ProgrammerLock;

namespace KelvoTool {

class Interrupts;

// Where the two programmers have always spoken differently, kept so that
// scripts reading stderr see what they saw before.
struct Voice
{
    QString (*interrupted)(int signalNumber); // the text an abandoned operation ends with
    const char *noticePrefix;                 // before the record notice on stderr
    bool failureOnStderr;                     // a part's failure text also on stderr (not --json)
    bool spacedValues;                        // bytes read back as "01 02", the dumps 16 to a line
    QString permissionHelp;                   // told once when a programmer may not be opened
};

Voice vireoVoice();
Voice zelkoVoice();

// One programmer's part in a command.
struct Part
{
    QString path;
    QString serial;
    QString firmware;
    QString result; // done, failed, refused, no-programmer, no-permission, busy
    QString failure;
    Station::Failure failureCode = Station::Failure::None; // None: done
    Station::Result run;
    bool ran = false; // the session ended its operation (done, failed or refused)
    // Null when the programmer could not be reached: result says why.
    std::unique_ptr<Station::Session> session;
    std::unique_ptr<ProgrammerLock> lock; // held while the session drives it
    // A check of the command line refused the job: recorded as the session
    // records its own refusals, and nothing is started.
    QString refusal;
    Station::Failure refusalCode = Station::Failure::None;

    Part();
    Part(Part &&) noexcept;
    Part &operator=(Part &&) noexcept;
    ~Part();

    bool recordLost() const { return run.hasRecord && run.recorded == TraceWrite::Where::Lost; }
    int exitCode() const;
};

// Runs job on every part with a session, all at once, and waits for all of
// them; the sessions and locks are let go afterwards. A signal abandons
// what still runs: each ends failed with its record.
void drive(std::vector<Part> &parts, const Station::Job &job, const Voice &voice,
           Interrupts &interrupts, Console &io);

// Prints every part (text or --json) and the stderr lines that go with
// them; the exit code the worst part decides.
int report(const std::vector<Part> &parts, const Station::Job &job, const Voice &voice, bool json,
           Console &io);

// drive, then report; a signal decides the exit code over everything.
int run(std::vector<Part> &parts, const Station::Job &job, const Voice &voice, bool json,
        Console &io);

} // namespace KelvoTool
