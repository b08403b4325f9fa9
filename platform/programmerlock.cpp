#include "programmerlock.h"

#include "translate.h"

#include <QDir>
#include <QLockFile>

#include <unistd.h>

ProgrammerLock::ProgrammerLock(const QString &device)
    : name(device), file(std::make_unique<QLockFile>(fileFor(device)))
{
    // A lock is held for as long as the programmer is driven: never stale
    // while its process lives.
    file->setStaleLockTime(0);
}

ProgrammerLock::~ProgrammerLock() = default;

QString ProgrammerLock::folder()
{
    const QString fromEnvironment = qEnvironmentVariable("KELVO_RUNTIME_DIR");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    // Qt warns on every call when XDG_RUNTIME_DIR is unset (root's shells,
    // services); its fallback is the same folder under /tmp.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return QDir::tempPath() + QStringLiteral("/kelvoprogrammer-") + QString::number(::getuid());
    return runtime + QStringLiteral("/kelvoprogrammer");
}

QString ProgrammerLock::fileFor(const QString &device)
{
    QString safe;
    for (const QChar c : device)
        safe += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('.') ||
                        c == QLatin1Char('-')
                    ? c
                    : QLatin1Char('_');
    return folder() + QStringLiteral("/programmer-") + safe + QStringLiteral(".lock");
}

bool ProgrammerLock::tryLock()
{
    if (file->isLocked())
        return true;
    QDir().mkpath(folder());
    // tryLock removes a lock whose process is gone.
    return file->tryLock(0);
}

bool ProgrammerLock::heldByOther() const
{
    return file->error() == QLockFile::LockFailedError;
}

void ProgrammerLock::unlock()
{
    if (file->isLocked())
        file->unlock();
}

bool ProgrammerLock::isLocked() const
{
    return file->isLocked();
}

QString ProgrammerLock::holder() const
{
    qint64 pid = 0;
    QString host, application;
    if (!file->getLockInfo(&pid, &host, &application))
        return QString();
    return QStringLiteral("%1 (pid %2)").arg(application).arg(pid);
}

QString ProgrammerLock::busyText() const
{
    if (!heldByOther())
        return translate("ProgrammerLock", "无法创建锁文件 %1，请检查该文件夹的权限！")
            .arg(fileFor(name));
    const QString who = holder();
    return translate("ProgrammerLock", "%1 正被另一个程序使用（%2），请先关闭它！")
        .arg(name, who.isEmpty() ? translate("ProgrammerLock", "未知程序") : who);
}
