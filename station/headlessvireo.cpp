#include "headlessvireo.h"

#include "images/imagefile.h"
#include "production/models.h"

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
    return QStringLiteral("a Vireo programmer is attached, but this user may not open it.\n"
                          "Install the udev rule %1 once:\n"
                          "  sudo cp %1 /etc/udev/rules.d/\n"
                          "  sudo udevadm control --reload-rules && sudo udevadm trigger\n"
                          "then plug the programmer in again.")
        .arg(udevRulePath());
}

HeadlessVireo::HeadlessVireo(HidHandle device, QObject *parent)
    : QObject(parent), handle(std::move(device)), session(rw, state, *this)
{
    // Nothing was plugged in just now: the programmer answers at once.
    RWthread::Timing timing = rw.timing();
    timing.versionDelay = 0;
    timing.versionSettle = 0;
    rw.setTiming(timing);
    rw.setHidHandle(handle);
    rw.start();
    connect(&rw, &RWthread::printProgressBarMessage, this, &HeadlessVireo::progress);
    connect(&rw, &RWthread::eraseOkSignal, this, [this] { session.eraseEnded(job); });
    connect(&session, &VireoSession::operationEnded, this, &HeadlessVireo::onEnded);
    session.setProgrammer(path(), serial(), QString());
}

HeadlessVireo::~HeadlessVireo()
{
    rw.requestStop();
}

void HeadlessVireo::start(VireoOperation operation, const VireoJob &j)
{
    pending = operation;
    job = j;
    recordDue = false;
    abandonedWith.clear();
    if (!job.model)
        job.model = &Production::boxModel(Production::ModelBox::VireoBurn, 0);
    if (job.modelText.isEmpty())
        job.modelText = QString::fromLatin1(job.model->name);
    if (!versionAsked || operation == VireoOperation::Version) {
        versionAsked = true;
        askingVersion = true;
        session.queryVersion();
        return;
    }
    launch();
}

void HeadlessVireo::abandon(const QString &text)
{
    rw.requestStop();
    if (askingVersion)
        abandonedWith = text;
    session.abandon(text);
}

void HeadlessVireo::launch()
{
    recordDue = pending != VireoOperation::Version;
    if (!session.prepareHeadless(job)) {
        VireoResult refused;
        refused.operation = pending;
        refused.refused = true;
        refused.text = told.value(told.size() - 1);
        emit finished(refused);
        return;
    }
    switch (pending) {
    case VireoOperation::Program:
        session.program(job);
        break;
    case VireoOperation::Store:
        session.store(job);
        break;
    case VireoOperation::Erase:
        session.erase(job);
        break;
    case VireoOperation::BlankCheck:
        session.blankCheck(job);
        break;
    case VireoOperation::Checksum:
        session.readChecksum(job);
        break;
    case VireoOperation::RollingCode:
        session.readRollingCode(job);
        break;
    case VireoOperation::SerialNumber:
        session.readSerialNumber(job);
        break;
    case VireoOperation::EepromWrite:
        session.writeEeprom(job);
        break;
    case VireoOperation::EepromRead:
        session.readEeprom(job);
        break;
    case VireoOperation::Version:
        session.queryVersion();
        break;
    case VireoOperation::FirmwareUpdate:
    case VireoOperation::Iap:
    case VireoOperation::FlashRead:
    case VireoOperation::OfflineCheck:
    case VireoOperation::TouchDownload: {
        // The window's upkeep operations: no command line runs them.
        VireoResult refused;
        refused.operation = pending;
        refused.refused = true;
        refused.text = QStringLiteral("not available without the window");
        emit finished(refused);
        break;
    }
    }
}

void HeadlessVireo::onEnded(const VireoResult &result)
{
    if (askingVersion) {
        askingVersion = false;
        if (result.ok)
            firmwareText = result.value;
        session.setProgrammer(path(), serial(), firmwareText);
        if (!abandonedWith.isEmpty() && pending != VireoOperation::Version) {
            VireoResult notStarted;
            notStarted.operation = pending;
            notStarted.text = abandonedWith;
            emit finished(notStarted);
            return;
        }
        // Without an answer the operation still runs: it fails with its own
        // text, and that is what the record keeps.
        if (pending != VireoOperation::Version) {
            launch();
            return;
        }
        VireoResult answered = result;
        if (!result.ok && !result.refused && abandonedWith.isEmpty())
            answered.text = QStringLiteral("no answer to the firmware version request");
        emit finished(answered);
        return;
    }
    emit finished(result);
}

} // namespace Station
