/*
 * Runs one job at a time on a Vireo programmer, with the worker thread and the session that the
 * constructor wires together. start() keeps the job and, the first time, sends a version request
 * ahead of it; onEnded() tells the two session runs apart by askingVersion and calls launch() for
 * the job itself. Results leave through end(), refusals made here first passing through
 * submitRecord(). The Session signals progress and traceNotice are passed straight on.
 */
#include "headlessvireo.h"

#include "images/imagefile.h"
#include "production/models.h"
#include "vireo/records.h"

#include <optional>

namespace Station {

QString udevRulePath()
{
    return QStringLiteral("resources/udev/70-kelvo-vireo.rules");
}

QString noProgrammerText()
{
    return QStringLiteral("no Vireo programmer is attached (USB 0483:5750)");
}

QString noPermissionText()
{
    // One arg() call fills every %1, so both places show the same path.
    return QStringLiteral("a Vireo programmer is attached, but this user may not open it.\n"
                          "Install the udev rule %1 once:\n"
                          "  sudo cp %1 /etc/udev/rules.d/\n"
                          "  sudo udevadm control --reload-rules && sudo udevadm trigger\n"
                          "then plug the programmer in again.")
        .arg(udevRulePath());
}

// The session keeps to the same worker for life, so rw has to be declared before it in the class.
// Timing and handle are set before the worker starts.
HeadlessVireo::HeadlessVireo(HidHandle device, QObject *parent)
    : Session(parent), handle(std::move(device)), session(rw, *this)
{
    // Nothing was plugged in just now: the programmer answers at once.
    RWthread::Timing timing = rw.timing();
    timing.versionDelay = 0;
    timing.versionSettle = 0;
    rw.setTiming(timing);
    rw.setHidHandle(handle);
    rw.start();
    connect(&session, &Session::progress, this, &Session::progress);
    connect(&session, &Session::traceNotice, this, &Session::traceNotice);
    connect(&rw, &RWthread::eraseOkSignal, this, [this] { session.eraseEnded(job); });
    connect(&session, &Session::ended, this, &HeadlessVireo::onEnded);
    // Gathers a flash read block by block. Data that does not parse as a block is dropped, and the
    // last block is cut at the area's end: with areaLength 100 and 96 bytes held, a 64-byte block
    // adds 4.
    connect(&rw, &RWthread::flashDataReceived, this, [this](const QVariant &data) {
        const QByteArray bytes = data.toByteArray();
        const std::optional<VireoRecords::FlashBlock> block = VireoRecords::flashBlock(
            reinterpret_cast<const uint8_t *>(bytes.constData()), bytes.size());
        if (block && flash.size() < block->areaLength)
            flash += block->data.left(block->areaLength - flash.size());
    });
    session.setProgrammer(path(), serial(), QString());
}

HeadlessVireo::~HeadlessVireo()
{
    // Members go in reverse order of declaration after this: the session first, then the worker,
    // then the handle.
    rw.requestStop();
}

bool HeadlessVireo::start(const Job &j)
{
    if (running)
        return false;
    running = true;
    job = j;
    abandonedWith.clear();
    // From here on job.model is not null; refusedWith() and onEnded() read its name unchecked.
    if (!job.model)
        job.model = &Production::boxModel(Production::ModelBox::VireoBurn, 0);
    // versionAsked notes the request, not the answer: a silent programmer is asked again only by a
    // Version job.
    if (!versionAsked || job.operation == Operation::Version) {
        versionAsked = true;
        askingVersion = true;
        Job version;
        version.operation = Operation::Version;
        session.start(version);
        return true;
    }
    launch();
    return true;
}

void HeadlessVireo::abandon(const QString &text)
{
    rw.requestStop();
    if (askingVersion)
        abandonedWith = text;
    session.abandon(text);
}

void HeadlessVireo::end(const Result &result)
{
    // Cleared before the signal, so that a slot of ended() can call start() at once.
    running = false;
    emit ended(result);
}

namespace {

Result refusedWith(const Job &job, const QString &text, Failure why)
{
    Result refused;
    refused.operation = job.operation;
    refused.outcome = Outcome::Refused;
    refused.failure = text;
    refused.failureCode = why;
    refused.model = QString::fromLatin1(job.model->name);
    return refused;
}

} // namespace

// A refusal before the session's launchers is recorded as theirs are.
void HeadlessVireo::refuse(const QString &text, Failure why)
{
    // end() waits for the record's callback, so running stays true and start() returns false until
    // then.
    submitRecord(refusedWith(job, text, why), identity(), this,
                 [this](const Result &result, const QString &noticeOnce) {
                     if (!noticeOnce.isEmpty())
                         emit Session::traceNotice(noticeOnce);
                     end(result);
                 });
}

void HeadlessVireo::launch()
{
    if (!session.prepareHeadless(job)) {
        // The refusal's text is the last one notice() collected; with none collected, value()
        // gives an empty string.
        refuse(told.value(told.size() - 1), Failure::EepromLoad); // its only refusal
        return;
    }
    // Bytes of an earlier flash read would otherwise stand in front of this one's.
    flash.clear();
    switch (job.operation) {
    case Operation::OfflineCheck:
    case Operation::TouchDownload:
        // The window's own checks: no command line runs them.
        refuse(QStringLiteral("not available without the window"), Failure::Unsupported);
        return;
    default:
        session.start(job);
    }
}

void HeadlessVireo::onEnded(const Result &result)
{
    if (askingVersion) {
        askingVersion = false;
        if (result.ok())
            firmwareText = result.value;
        session.setProgrammer(path(), serial(), firmwareText);
        // The job never reached launch(), so its result is built here and goes to end() without a
        // record being submitted.
        if (!abandonedWith.isEmpty() && job.operation != Operation::Version) {
            Result notStarted;
            notStarted.operation = job.operation;
            notStarted.failure = abandonedWith;
            notStarted.failureCode = Failure::Abandoned;
            notStarted.model = QString::fromLatin1(job.model->name);
            end(notStarted);
            return;
        }
        // Without an answer the operation still runs: it fails with its own
        // text, and that is what the record keeps.
        if (job.operation != Operation::Version) {
            launch();
            return;
        }
        // Only a plain failure gets this text; a refusal or an abandoned request keeps its own.
        Result answered = result;
        if (!result.ok() && !result.refused() && abandonedWith.isEmpty())
            answered.failure = QStringLiteral("no answer to the firmware version request");
        end(answered);
        return;
    }
    // The bytes came in through flashDataReceived, not in the result; 0x0A 0xFF becomes "0AFF".
    if (result.operation == Operation::FlashRead && result.ok()) {
        Result read = result;
        read.value = QString::fromLatin1(flash.toHex().toUpper());
        end(read);
        return;
    }
    end(result);
}

} // namespace Station
