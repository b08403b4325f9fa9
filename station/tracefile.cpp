#include "tracefile.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QUrl>
#include <QVariant>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TraceFile {

namespace {

QByteArray local(const QString &path)
{
    return QFile::encodeName(path);
}

bool exists(const QString &path)
{
    struct stat info;
    return ::stat(local(path).constData(), &info) == 0;
}

// A read lock on the bytes SQLite locks for its readers, held by this open
// file (not the process, so SQLite closing its own descriptors keeps it)
// for as long as the object lives.
class ReadLock : public QObject
{
public:
    explicit ReadLock(const QByteArray &file) : fd(::open(file.constData(), O_RDONLY | O_CLOEXEC))
    {
        struct flock lock = {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = SqliteSharedFirst;
        lock.l_len = SqliteSharedSize;
        if (fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~ReadLock() override
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool held() const { return fd >= 0; }

private:
    // SQLite's file format: the shared range follows the pending byte at 1 GiB.
    static constexpr off_t SqliteSharedFirst = 0x40000000 + 2;
    static constexpr off_t SqliteSharedSize = 510;
    int fd;
};

} // namespace

unsigned modeFor(const QString &folder)
{
    unsigned mode = S_IRUSR | S_IWUSR;
    struct stat info;
    if (::stat(local(folder).constData(), &info) != 0)
        return mode | S_IRGRP | S_IROTH;
    if (info.st_mode & S_IRGRP)
        mode |= S_IRGRP;
    if (info.st_mode & S_IROTH)
        mode |= S_IROTH;
    if ((info.st_mode & S_ISGID) && (info.st_mode & S_IWGRP))
        mode |= S_IWGRP;
    return mode;
}

bool create(const QString &path, QString &failure)
{
    const QString folder = QFileInfo(path).absolutePath();
    const mode_t mode = modeFor(folder);
    const int fd = ::open(local(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        if (errno == EEXIST)
            return true;
        failure = QStringLiteral("cannot create %1: %2")
                      .arg(path, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    // The umask took bits away from the mode; the folder decides, not the
    // umask of whichever operator came first.
    const bool ok = ::fchmod(fd, mode) == 0;
    const int error = errno;
    ::close(fd);
    if (!ok) {
        ::unlink(local(path).constData());
        failure = QStringLiteral("cannot set the mode of %1: %2")
                      .arg(path, QString::fromLocal8Bit(strerror(error)));
        return false;
    }
    // The name survives a power loss only once its folder is synced.
    const int dir = ::open(local(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool absent(const QString &path)
{
    struct stat info;
    return ::stat(local(path).constData(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

bool keepLogFiles(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return false;
    sqlite3 *connection = *static_cast<sqlite3 *const *>(handle.constData());
    int on = 1;
    return connection &&
           sqlite3_file_control(connection, "main", SQLITE_FCNTL_PERSIST_WAL, &on) == SQLITE_OK;
}

Reading reading(const QString &path, QObject *owner)
{
    const QString folder = QFileInfo(path).absolutePath();
    const QByteArray file = local(path);
    // Whoever may write the file and its folder makes the log files as a
    // writer would; they are there already when a writer has it open (or
    // ever had, as writers keep them).
    const bool writer = ::access(file.constData(), W_OK) == 0 &&
                        ::access(local(folder).constData(), W_OK | X_OK) == 0;
    const QString wal = path + QStringLiteral("-wal");
    const Reading standard{path, QString()};
    if (writer || (exists(wal) && exists(path + QStringLiteral("-shm"))))
        return standard;
    // Left alone, SQLite would make them as this user, with a mode copied
    // from a file this user may not write, locking the writers out; or fail
    // in a folder this user may not write. Without a log every committed
    // record is in the file itself: read it as it is, holding the lock a
    // writer's last close needs before it writes its log back into the
    // file. A log with records but no index is read the standard way, so
    // that none of them is missed.
    auto lock = std::make_unique<ReadLock>(file);
    if (!lock->held() || QFileInfo(wal).size() > 0)
        return standard;
    lock.release()->setParent(owner);
    QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    url.setQuery(QStringLiteral("immutable=1"));
    return {url.toString(QUrl::FullyEncoded), QStringLiteral(";QSQLITE_OPEN_URI")};
}

} // namespace TraceFile
