/*
 * Runs one job on a set of programmers and prints how each part ended. run calls drive and then
 * report: drive starts the sessions together and waits in a local event loop until the count of
 * running parts falls to zero, and ended copies each result into its Part. report turns the parts
 * into ShownResult values for the printer and lets exitCodeOf pick one exit code. The parts vector
 * is the shared state: callbacks hold indexes and references into it, so it must not grow or
 * shrink while drive runs.
 */
#include "runner.h"

#include "interrupts.h"
#include "platform/programmerlock.h"
#include "platform/translate.h"
#include "production/models.h"
#include "results.h"
#include "station/headlessvireo.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <cstdio>
#include <unistd.h>

namespace KelvoTool {

using Station::Operation;
using Station::Result;

// Defined here, where programmerlock.h is included: the header declares ProgrammerLock without its
// body, and destroying the unique_ptr needs the full type.
Part::Part() = default;
Part::Part(Part &&) noexcept = default;
Part &Part::operator=(Part &&) noexcept = default;
Part::~Part() = default;

int Part::exitCode() const
{
    // Asked first, because an operation that ended done can still have lost its record, and that
    // must not pass as Success.
    if (recordLost())
        return RecordLost;
    if (result == QLatin1String("done"))
        return Success;
    if (result == QLatin1String("no-programmer"))
        return NoProgrammer;
    if (result == QLatin1String("no-permission"))
        return NoPermission;
    if (result == QLatin1String("busy"))
        return ProgrammerBusy;
    return Failure;
}

namespace {

QString vireoInterrupted(int signalNumber)
{
    return translate("KelvoTool", "操作被中断（信号 %1）").arg(signalNumber);
}

QString zelkoInterrupted(int signalNumber)
{
    return translate("KelvoTool", "kelvo-tool 被信号 %1 中断，当前操作未完成！").arg(signalNumber);
}

// The worst part decides: a lost record, then a failure, then the reasons
// nothing ran.
int exitCodeOf(const std::vector<Part> &parts)
{
    // The exit codes' own numbers do not give the order of severity, hence the ranks. A busy part
    // (3) beside a failed one (4) gives Failure; an empty list gives Success.
    const auto rank = [](int e) {
        switch (e) {
        case RecordLost:
            return 5;
        case Failure:
            return 4;
        case ProgrammerBusy:
            return 3;
        case NoPermission:
            return 2;
        case NoProgrammer:
            return 1;
        default:
            return 0;
        }
    };
    int code = Success;
    for (const Part &part : parts)
        if (rank(part.exitCode()) > rank(code))
            code = part.exitCode();
    return code;
}

// The progress of all programmers on one stderr line, on a terminal only.
class ProgressLine
{
public:
    explicit ProgressLine(size_t programmers) : fractions(programmers, 0.0) {}
    void set(size_t index, double fraction)
    {
        fractions[index] = qBound(0.0, fraction, 1.0);
        drawn = true;
        double sum = 0.0;
        for (double f : fractions)
            sum += f;
        // The mean over the programmers: one at 50% and one not begun give 0.25, so int(7.5 + 0.5)
        // = 8 of 30 marks and 25% are shown.
        const double all = sum / double(fractions.size());
        const int width = 30;
        const int filled = int(all * width + 0.5);
        std::fprintf(stderr, "\r[%s%s] %3d%%", QByteArray(filled, '#').constData(),
                     QByteArray(width - filled, '-').constData(), int(all * 100 + 0.5));
        if (fractions.size() > 1)
            std::fprintf(stderr, " (%d programmers)", int(fractions.size()));
        std::fflush(stderr);
    }
    void clear()
    {
        if (drawn)
            std::fputs("\r\033[K", stderr);
    }

private:
    std::vector<double> fractions;
    bool drawn = false;
};

// "0102" -> "01 02", with a line break after every `perLine` bytes.
QString spacedBytes(const QString &hex, int perLine = 0)
{
    QString text;
    // Two digits are one byte, and n counts bytes from 1. With perLine 16 the break follows bytes
    // 16, 32 and so on; an odd digit at the end is dropped.
    for (int i = 0, n = 1; i + 1 < hex.size(); i += 2, ++n) {
        text += hex.mid(i, 2);
        text += perLine > 0 && n % perLine == 0 ? QStringLiteral("\r\n") : QStringLiteral(" ");
    }
    return perLine > 0 ? text : text.trimmed();
}

// The value read back as the operator reads it; empty when the operation
// reads nothing back (a store only with --verify).
QString shownValue(const Part &part, const Station::Job &job, const Voice &voice)
{
    // A part that failed or did not run has no value to show, whatever run.value holds.
    if (!part.ran || !part.run.ok())
        return QString();
    const QString &value = part.run.value;
    if (!voice.spacedValues)
        return value;
    switch (job.operation) {
    case Operation::Checksum:
    case Operation::Version:
        return value;
    case Operation::Store: // the checksum a verified store read back
        return job.verify ? value : QString();
    case Operation::RollingCode:
    case Operation::SerialNumber:
        return spacedBytes(value);
    case Operation::EepromRead:
    case Operation::FlashRead:
        return spacedBytes(value, 16);
    case Operation::BlankCheck:
        return value == QLatin1String("blank") ? QStringLiteral("yes") : QStringLiteral("no");
    default:
        return QString();
    }
}

ShownResult shownOf(const Part &part, const Station::Job &job, const Voice &voice)
{
    ShownResult shown;
    shown.device = part.path;
    shown.serial = part.serial;
    shown.firmware = part.firmware;
    shown.operation = Station::operationName(job.operation);
    shown.model = job.model ? QString::fromLatin1(job.model->name) : QString();
    shown.result = part.result;
    shown.failure = part.failure;
    shown.failureCode = Station::failureName(part.failureCode);
    shown.imageCrc = part.run.imageCrc;
    shown.code = part.run.code;
    shown.imageSize = part.run.imageSize;
    shown.value = shownValue(part, job, voice);
    shown.ran = part.ran;
    shown.durationMs = part.run.durationMs;
    // recorded has a meaning only with hasRecord; without one the text stays empty and is printed
    // as null or not at all.
    shown.recorded = part.run.hasRecord ? TraceWrite::name(part.run.recorded) : QString();
    return shown;
}

void ended(Part &part, const Result &result)
{
    part.ran = true;
    part.run = result;
    // The identity is copied now because drive lets the session go before report reads the part.
    part.firmware = part.session->identity().firmware;
    part.result = result.ok()        ? QStringLiteral("done")
                  : result.refused() ? QStringLiteral("refused")
                                     : QStringLiteral("failed");
    if (!result.ok())
        part.failure = result.failure;
    part.failureCode = result.failureCode;
}

} // namespace

Voice vireoVoice()
{
    return {vireoInterrupted, "kelvo-tool: ", false, true, Station::noPermissionText()};
}

Voice zelkoVoice()
{
    return {zelkoInterrupted, "", true, false, QString()};
}

void drive(std::vector<Part> &parts, const Station::Job &job, const Voice &voice,
           Interrupts &interrupts, Console &io)
{
    std::unique_ptr<ProgressLine> bar;
    if (::isatty(::fileno(stderr)) == 1)
        bar = std::make_unique<ProgressLine>(parts.size());
    QEventLoop loop;
    int running = 0;
    bool traceTold = false;
    const auto notice = [&](const QString &text) {
        // exchange sets traceTold at the first text that is not empty, so a gang whose sessions
        // report the same trouble prints one line.
        if (!text.isEmpty() && !std::exchange(traceTold, true))
            io.err << voice.noticePrefix << text << '\n';
    };
    const auto finish = [&](size_t i, const Result &result) {
        ended(parts[i], result);
        if (--running == 0)
            loop.quit();
    };
    for (size_t i = 0; i < parts.size(); ++i) {
        Station::Session *session = parts[i].session.get();
        if (!session)
            continue;
        // Counted and connected before start, so a session that ends inside start is still seen by
        // finish.
        ++running;
        if (bar)
            QObject::connect(session, &Station::Session::progress, &loop, [&bar, i](int percent) {
                if (percent > 0)
                    bar->set(i, percent / 100.0);
            });
        QObject::connect(session, &Station::Session::traceNotice, &loop, notice);
        QObject::connect(session, &Station::Session::ended, &loop,
                         [&finish, i](const Result &result) { finish(i, result); });
        if (parts[i].refusal.isEmpty()) {
            session->start(job);
            continue;
        }
        // Refused before the session: the same record its own refusals get.
        Result refused;
        refused.operation = job.operation;
        refused.outcome = Station::Outcome::Refused;
        refused.failure = parts[i].refusal;
        refused.failureCode = parts[i].refusalCode;
        refused.model = job.model ? QString::fromLatin1(job.model->name) : QString();
        // This part is counted in running as well, so the loop waits until the record's outcome is
        // known before the part ends as refused.
        Station::submitRecord(refused, session->identity(), &loop,
                              [&, i](const Result &result, const QString &noticeOnce) {
                                  notice(noticeOnce);
                                  finish(i, result);
                              });
    }
    QObject::connect(&interrupts, &Interrupts::interrupted, &loop, [&](int signalNumber) {
        const QString text = voice.interrupted(signalNumber);
        // A part that has ended keeps its result; abandoning the others leads to their ended
        // signal, which brings running to zero.
        for (Part &part : parts)
            if (part.session && !part.ran)
                part.session->abandon(text);
    });
    // When the parts have ended already, a quit has been and gone, and exec would wait for one
    // that does not come.
    if (running > 0)
        loop.exec();
    if (bar)
        bar->clear();
    for (Part &part : parts) {
        // The session goes before its lock, so that another program cannot take the lock while
        // this session still exists.
        part.session.reset();
        part.lock.reset();
    }
}

int report(const std::vector<Part> &parts, const Station::Job &job, const Voice &voice, bool json,
           Console &io)
{
    bool first = true;
    for (const Part &part : parts) {
        if (json) {
            io.out << QJsonDocument(resultJson(shownOf(part, job, voice)))
                          .toJson(QJsonDocument::Compact)
                   << '\n';
        } else {
            if (!first)
                io.out << '\n';
            printResult(shownOf(part, job, voice), io.out);
        }
        first = false;
    }
    // Flushed before the messages below, so on a terminal the results stand above them.
    io.out.flush();
    if (!voice.permissionHelp.isEmpty())
        for (const Part &part : parts)
            if (part.result == QLatin1String("no-permission")) {
                io.err << "kelvo-tool: " << part.path << ": " << voice.permissionHelp << '\n';
                break;
            }
    for (const Part &part : parts) {
        // The Zelko's voice sends each failure text to stderr, except with --json, where the
        // object carries it. The Vireo's sends the text of a busy programmer alone, with --json
        // too.
        if (voice.failureOnStderr) {
            if (!json && !part.failure.isEmpty())
                io.err << part.failure << '\n';
        } else if (part.result == QLatin1String("busy")) {
            io.err << "kelvo-tool: " << part.failure << '\n';
        }
        if (part.recordLost())
            io.err << "kelvo-tool: " << part.path
                   << ": the traceability record of this operation was lost (neither the "
                      "database nor its spool could be written)\n";
    }
    io.err.flush();
    return exitCodeOf(parts);
}

int run(std::vector<Part> &parts, const Station::Job &job, const Voice &voice, bool json,
        Console &io)
{
    Interrupts interrupts;
    drive(parts, job, voice, interrupts, io);
    const int code = report(parts, job, voice, json, io);
    // A signal's code replaces the parts' code, even if the parts had ended done when it came.
    return interrupts.caught() ? interrupts.exitCode() : code;
}

} // namespace KelvoTool
