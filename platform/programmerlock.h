// One programmer, one driver: a lock file per programmer in the runtime
// folder, taken by the windows and by kelvo-tool before they drive it, so a
// second process gets a clear refusal instead of a second stream of commands
// on the same device. The lock dies with its process (a stale file is taken
// over), so a crash never keeps a programmer locked.
//
// The folder is $KELVO_RUNTIME_DIR when set (tests), else the user's runtime
// folder ($XDG_RUNTIME_DIR/kelvoprogrammer, else /tmp/kelvoprogrammer-UID).
#pragma once

#include <QString>
#include <memory>

class QLockFile;

class ProgrammerLock
{
public:
    // device: what names the programmer across processes (a device path, a
    // serial port, a USB serial number).
    explicit ProgrammerLock(const QString &device);
    ~ProgrammerLock();
    ProgrammerLock(const ProgrammerLock &) = delete;
    ProgrammerLock &operator=(const ProgrammerLock &) = delete;

    // False when another process holds it; holder() then says who.
    bool tryLock();
    void unlock();
    bool isLocked() const;
    // After a failed tryLock: another process holds it (rather than the
    // lock file could not be made).
    bool heldByOther() const;
    // "kelvo-tool (pid 1234)", or empty when nobody is known to hold it.
    QString holder() const;
    QString device() const { return name; }

    // Why tryLock failed: "<device> 正被另一个程序使用（<holder>），请先关闭它！",
    // or that the lock file could not be made.
    QString busyText() const;

    static QString folder();
    // The lock file for a device: every character outside [A-Za-z0-9._-]
    // becomes '_', so a path never leaves the folder.
    static QString fileFor(const QString &device);

private:
    QString name;
    std::unique_ptr<QLockFile> file;
};
