/*
 * Picks, copies and swaps files in the package folders. replaceWithCopy and placeFiles both read
 * their sources into memory through readSource before they change the folder, and write through
 * copyBytes. placeFiles stages its copies in a scratch folder, renames them into place and undoes
 * the renames when one fails. keepImportCopies builds on it and clears older files only after it
 * has succeeded.
 */
#include "packagefolders.h"
#include "filepacker.h"
#include "packageformat.h"
#include "packagelog.h"

#include "platform/safefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace PackageFolders {

namespace {

// A regular file of at most the package's input size; false otherwise.
bool readSource(const QString &path, QByteArray &bytes)
{
    QFile file;
    if (path.isEmpty() || !SafeFile::openRegular(file, path) || file.size() > Package::InputLimit)
        return false;
    // The limit is given again here, so a file that grows after the size check still cannot fill
    // more memory than that.
    bytes = file.read(Package::InputLimit);
    // read returns an empty array on an error as well as for an empty file; the error state tells
    // them apart.
    return file.error() == QFileDevice::NoError;
}

QString copyBytes(const QString &folder, const QString &name, const QByteArray &bytes)
{
    const QString target = folder + QLatin1Char('/') + name;
    if (!QDir().mkpath(folder) || SafeFile::replaceFile(target, bytes) != SafeFile::Written::Ok) {
        qCWarning(lcPackage).noquote() << "Failed to copy into:" << quoted(target);
        return {};
    }
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ReadGroup | QFileDevice::ReadOther);
    return target;
}

// Something is there under that name, a dangling link included.
bool present(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Nothing there, a file or a link (replaced as a link: its target stays).
bool replaceable(const QString &path)
{
    struct stat st;
    // Only "no such entry" counts as nothing there. Any other error, such as a folder that may not
    // be searched, leaves the state unknown and the answer is false.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR;
    return S_ISREG(st.st_mode) || S_ISLNK(st.st_mode);
}

// rename(2): replaces what the new name held, in one step.
bool renameOver(const QString &from, const QString &to)
{
    // Works only within one file system, which is why placeFiles keeps its scratch folder inside
    // the target folder.
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

QString exportFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/VireoCfg");
}

QString importFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/temp");
}

void removeFiles(const QString &folder, const QStringList &suffixes)
{
    QDir dir(folder);
    if (!dir.exists()) {
        qCWarning(lcPackage).noquote() << "Directory does not exist:" << quoted(folder);
        return;
    }
    // Hidden is asked for because names beginning with a dot, such as ".bin", are otherwise left
    // out of the listing.
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden)) {
        for (const QString &suffix : suffixes) {
            if (name.endsWith(suffix, Qt::CaseInsensitive)) {
                dir.remove(name);
                break;
            }
        }
    }
}

QString firstWithExtension(const QString &folder, const QString &extension)
{
    // Name filters ignore case by default, so "A.BIN" matches "bin"; sorting by name fixes which
    // of several files comes first.
    const QStringList names =
        QDir(folder).entryList({QStringLiteral("*.") + extension}, QDir::Files, QDir::Name);
    return names.isEmpty() ? QString() : folder + QLatin1Char('/') + names.first();
}

QString firmwareSource(const QString &loadedPath, const QString &importFolder)
{
    if (loadedPath.endsWith(QLatin1String(".pkg")))
        return firstWithExtension(importFolder, QStringLiteral("bin"));
    // Assumes a three-letter extension with its dot: "a/fw.hex" becomes "a/fw.bin". Whether that
    // file exists is left to whoever reads it.
    return loadedPath.left(loadedPath.size() - 4) + QStringLiteral(".bin");
}

QString replaceWithCopy(const QString &folder, const QString &extension, const QString &source)
{
    QByteArray bytes;
    // extension must be given in lower case without a dot, since the source's suffix is lowered
    // before comparing. A wrong suffix skips the read.
    const bool copy =
        QFileInfo(source).suffix().toLower() == extension && readSource(source, bytes);
    // This runs even when there is nothing to copy, so a source that was turned down still costs
    // the folder its old files of that extension.
    removeFiles(folder, {QLatin1Char('.') + extension});
    return copy ? copyBytes(folder, QFileInfo(source).fileName(), bytes) : QString();
}

bool placeFiles(const QString &folder, const UnpackedFiles &files, UnpackedFiles &placed)
{
    // The order ini, bin, txt holds for all the arrays below, and the paths set in placed at the
    // end depend on it.
    const QString sources[] = {files.iniPath, files.binPath, files.txtPath};
    QByteArray bytes[3];
    QString names[3], targets[3], staged[3], aside[3];
    for (int i = 0; i < 3; ++i) {
        // All three sources are in memory before anything is moved, so they may lie in folder
        // itself.
        if (!readSource(sources[i], bytes[i])) {
            qCWarning(lcPackage).noquote()
                << "Failed to open file for reading:" << quoted(sources[i]);
            return false;
        }
        names[i] = QFileInfo(sources[i]).fileName();
        targets[i] = folder + QLatin1Char('/') + names[i];
        // A folder of that name is no file to replace, nor anything but a
        // file or a link.
        if (!replaceable(targets[i])) {
            qCWarning(lcPackage).noquote() << "Not a file:" << quoted(targets[i]);
            return false;
        }
    }
    if (!QDir().mkpath(folder)) {
        qCWarning(lcPackage).noquote() << "Failed to create folder:" << quoted(folder);
        return false;
    }
    // Removed with its contents when the function returns, which also disposes of the replaced
    // files after a success.
    QTemporaryDir scratch(folder + QStringLiteral("/.kelvo-package-XXXXXX"));
    if (!scratch.isValid()) {
        qCWarning(lcPackage).noquote() << "Failed to create folder in:" << quoted(folder);
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        staged[i] = copyBytes(scratch.path(), names[i], bytes[i]);
        // The prefix keeps the old file apart from the staged copy of the same name in this
        // scratch folder.
        aside[i] = scratch.path() + QStringLiteral("/replaced-") + names[i];
        if (staged[i].isEmpty())
            return false;
    }

    // Each file that is there goes aside, the new one takes its name; a
    // failed rename puts everything back.
    bool wasThere[3] = {};
    bool restored = true;
    // Counts the targets that are fully in place; after a break it is the index of the one that
    // failed.
    int done = 0;
    for (; done < 3; ++done) {
        wasThere[done] = present(targets[done]);
        if (wasThere[done] && !renameOver(targets[done], aside[done]))
            break;
        // The undo loop below covers only the indexes before done, so the file just set aside for
        // this one has to go back here.
        if (!renameOver(staged[done], targets[done])) {
            if (wasThere[done])
                restored = renameOver(aside[done], targets[done]);
            break;
        }
    }
    if (done < 3) {
        qCWarning(lcPackage).noquote() << "Failed to move into:" << quoted(targets[done]);
        // With done at 2 this undoes index 1, then 0. The message above needs done unchanged, so
        // it comes first.
        while (done-- > 0) {
            // The rename stands before "&& restored" so that it is still tried after an earlier
            // one failed. Where nothing was there before, the new file is removed instead.
            if (wasThere[done])
                restored = renameOver(aside[done], targets[done]) && restored;
            else
                QFile::remove(targets[done]);
        }
        // A file that could not be put back stays in the scratch folder
        // rather than going with it.
        if (!restored) {
            scratch.setAutoRemove(false);
            qCWarning(lcPackage).noquote() << "Replaced files kept in:" << quoted(scratch.path());
        }
        return false;
    }
    // Carries over the other fields of files; the three paths are then pointed at the copies.
    placed = files;
    placed.iniPath = targets[0];
    placed.binPath = targets[1];
    placed.txtPath = targets[2];
    return true;
}

bool keepImportCopies(const QString &folder, const UnpackedFiles &files, UnpackedFiles &kept)
{
    // Nothing old is deleted until the new files are in, so a failure leaves the earlier import in
    // place.
    if (!placeFiles(folder, files, kept))
        return false;
    const QStringList suffixes{QStringLiteral(".bin"), QStringLiteral(".txt"),
                               QStringLiteral(".ini")};
    const QStringList keep{QFileInfo(kept.iniPath).fileName(), QFileInfo(kept.binPath).fileName(),
                           QFileInfo(kept.txtPath).fileName()};
    QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden)) {
        // The comparison is exact in case, so "demo.bin" is deleted when "DEMO.bin" was just
        // placed.
        if (keep.contains(name))
            continue;
        for (const QString &suffix : suffixes) {
            if (name.endsWith(suffix, Qt::CaseInsensitive)) {
                dir.remove(name);
                break;
            }
        }
    }
    return true;
}

} // namespace PackageFolders
