// One Vireo programmer run without a window: its own worker and programming
// session, the host side answered from the job (no debug printing, the
// programmer connected while its handle lives). kelvo-tool runs one of these
// per programmer, several at once for a gang.
#pragma once

#include "vireosession.h"

#include "vireo/hiddevice.h"
#include "vireo/rwthread.h"

#include <QObject>
#include <QStringList>

namespace Station {

// The texts that tell "no programmer" from "no permission".
QString noProgrammerText();
QString noPermissionText(); // names the udev rule and how to install it
QString udevRulePath();     // resources/udev/70-kelvo-vireo.rules

class HeadlessVireo : public Session, private VireoSession::Host
{
    Q_OBJECT
public:
    explicit HeadlessVireo(HidHandle device, QObject *parent = nullptr);
    ~HeadlessVireo() override;

    const HidHandle &device() const { return handle; }
    QString path() const { return QString::fromLocal8Bit(handle->path()); }
    QString serial() const { return handle->serial(); }
    // The programmer's firmware version as it answered; empty until then,
    // or when it did not answer.
    QString firmware() const { return firmwareText; }
    // What the session refused with, in order.
    const QStringList &notices() const { return told; }

    Programmer programmer() const override { return Programmer::Vireo; }
    Identity identity() const override { return {path(), serial(), firmwareText}; }

    // Asks the programmer for its firmware version (for the record) unless
    // it has answered before, then runs job.operation; ended() follows
    // once, also for a refusal. A flash read's value is the bytes read, in
    // hex (its record keeps none). The window's offline check and touch
    // download are refused.
    bool start(const Job &job) override;
    bool operationRunning() const override { return running; }

    // Ends what runs as failed with text (kelvo-tool was interrupted): the
    // worker is told to stop and the operation's record says failed.
    // Before the operation reached the chip (the version request) it is not
    // started at all and leaves no record. ended() follows once.
    void abandon(const QString &text) override;

    RWthread &worker() { return rw; }

private:
    bool programmerConnected() const override { return bool(handle); }
    void notice(const QString &text) override { told << text; }

    void launch();
    void onEnded(const Station::Result &result);
    void end(const Station::Result &result);
    void refuse(const QString &text, Failure why);

    HidHandle handle;
    RWthread rw;
    VireoSession session;
    QStringList told;
    QString firmwareText;
    bool versionAsked = false;
    bool askingVersion = false;
    bool running = false;
    QString abandonedWith; // set by abandon() during the version request
    QByteArray flash;      // what a flash read brought so far
    Job job;
};

} // namespace Station
