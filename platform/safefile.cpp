#include "safefile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SafeFile {

namespace {

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

bool writeAll(int fd, const QByteArray &data)
{
    const char *p = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

// A temporary file beside target holding data, flushed to disk; empty on
// failure. mode, when not 0, replaces the default permissions.
QByteArray writeTemporary(const QString &target, const QByteArray &data, mode_t mode)
{
    const QFileInfo info(target);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name =
            QStringLiteral("%1/.%2.%3.part")
                .arg(info.absolutePath(), info.fileName())
                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        const QByteArray path = native(name);
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return {};
        const bool ok =
            (mode == 0 || ::fchmod(fd, mode) == 0) && writeAll(fd, data) && ::fsync(fd) == 0;
        if (::close(fd) != 0 || !ok) {
            ::unlink(path.constData());
            return {};
        }
        return path;
    }
    return {};
}

// Renames without replacing: EEXIST when the name is taken. Where the file
// system cannot do that in one step, a hard link does the same.
int renameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    ::unlink(from.constData());
    return 0;
}

} // namespace

bool openRegular(QFile &file, const QString &path)
{
    // Non-blocking, so a FIFO without a writer does not hold the open.
    const int fd = ::open(native(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return false;
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

bool sameFile(const QString &a, const QString &b)
{
    struct stat sa, sb;
    return ::stat(native(a).constData(), &sa) == 0 && ::stat(native(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

Written replaceFile(const QString &path, const QByteArray &data, const QStringList &inputs)
{
    for (const QString &input : inputs)
        if (sameFile(path, input))
            return Written::IsInput;
    mode_t mode = 0;
    struct stat st;
    if (::lstat(native(path).constData(), &st) == 0 && S_ISREG(st.st_mode))
        mode = st.st_mode & 07777;
    const QByteArray temporary = writeTemporary(path, data, mode);
    if (temporary.isEmpty())
        return Written::Failed;
    // rename() replaces the name itself: a symbolic link there is replaced,
    // not followed.
    if (::rename(temporary.constData(), native(path).constData()) != 0) {
        ::unlink(temporary.constData());
        return Written::Failed;
    }
    return Written::Ok;
}

QString writeNewFile(const std::function<QString(int copy)> &candidate, const QByteArray &data)
{
    const QByteArray temporary = writeTemporary(candidate(1), data, 0);
    if (temporary.isEmpty())
        return {};
    for (int copy = 1; copy <= 999; ++copy) {
        const QString name = candidate(copy);
        const int error = renameNoReplace(temporary, native(name));
        if (error == 0)
            return name;
        if (error != EEXIST)
            break;
    }
    ::unlink(temporary.constData());
    return {};
}

} // namespace SafeFile
