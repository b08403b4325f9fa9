#include "safefile.h"

#include "translate.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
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
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// A temporary file beside target holding data, flushed to disk; empty on
// failure, with the cause in *error. mode, when not 0, replaces the default
// permissions.
QByteArray writeTemporary(const QString &target, const QByteArray &data, mode_t mode, int *error)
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
        if (fd < 0) {
            *error = errno;
            return {};
        }
        const bool ok =
            (mode == 0 || ::fchmod(fd, mode) == 0) && writeAll(fd, data) && ::fsync(fd) == 0;
        *error = errno;
        if (::close(fd) != 0 || !ok) {
            if (ok)
                *error = errno;
            ::unlink(path.constData());
            return {};
        }
        return path;
    }
    *error = EEXIST;
    return {};
}

// Replaces the name path itself with a new file holding data: a symbolic
// link there is replaced, not followed. A regular file keeps its
// permissions. 0 or the errno of what failed.
int replaceName(const QString &path, const QByteArray &data)
{
    mode_t mode = 0;
    struct stat st;
    if (::lstat(native(path).constData(), &st) == 0 && S_ISREG(st.st_mode))
        mode = st.st_mode & 07777;
    int error = 0;
    const QByteArray temporary = writeTemporary(path, data, mode, &error);
    if (temporary.isEmpty())
        return error;
    if (::rename(temporary.constData(), native(path).constData()) != 0) {
        error = errno;
        ::unlink(temporary.constData());
        return error;
    }
    return 0;
}

bool isSymLink(const QString &path)
{
    struct stat st;
    return ::lstat(native(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

QString linkRefused(const QString &path)
{
    return translate("SafeFile",
                     "%1 是符号链接，为防止写到它指向的文件，未写入；请直接选择文件本身")
        .arg(path);
}

QString writeFailed(const QString &path, int error)
{
    return translate("SafeFile", "无法写入文件 %1：%2").arg(path, qt_error_string(error));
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
    return replaceName(path, data) == 0 ? Written::Ok : Written::Failed;
}

QString writeNewFile(const std::function<QString(int copy)> &candidate, const QByteArray &data)
{
    int error = 0;
    const QByteArray temporary = writeTemporary(candidate(1), data, 0, &error);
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

QString saveFile(const QString &path, const QByteArray &data)
{
    // A link planted after this look is replaced by the rename, never followed.
    if (isSymLink(path))
        return linkRefused(path);
    const int error = replaceName(path, data);
    return error == 0 ? QString() : writeFailed(path, error);
}

QString appendFile(const QString &path, QIODevice &source)
{
    // O_NOFOLLOW: a link under the name fails the open itself, so one
    // planted after a look cannot be followed either. Non-blocking, so a
    // FIFO without a reader does not hold the open; a regular file ignores it.
    const QByteArray name = native(path);
    const int fd =
        ::open(name.constData(),
               O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        return error == ELOOP && isSymLink(path) ? linkRefused(path) : writeFailed(path, error);
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return translate("SafeFile", "%1 不是普通文件").arg(path);
    }
    const off_t before = st.st_size;
    QString failure;
    while (failure.isEmpty() && !source.atEnd()) {
        const QByteArray chunk = source.read(1 << 20);
        if (chunk.isEmpty())
            failure = translate("SafeFile", "无法读取要保存的数据：%1").arg(source.errorString());
        else if (!writeAll(fd, chunk))
            failure = writeFailed(path, errno);
    }
    if (failure.isEmpty() && ::fsync(fd) != 0)
        failure = writeFailed(path, errno);
    // Only this call's bytes go: the file was `before` long when it began.
    if (!failure.isEmpty() && ::ftruncate(fd, before) == 0)
        ::fsync(fd);
    if (::close(fd) != 0 && failure.isEmpty())
        failure = writeFailed(path, errno);
    return failure;
}

} // namespace SafeFile
