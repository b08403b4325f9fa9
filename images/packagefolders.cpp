#include "packagefolders.h"
#include "filepacker.h"
#include "packageformat.h"
#include "packagelog.h"

#include "platform/safefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace PackageFolders {

namespace {

// A regular file of at most the package's input size; false otherwise.
bool readSource(const QString &path, QByteArray &bytes)
{
    QFile file;
    if (path.isEmpty() || !SafeFile::openRegular(file, path) || file.size() > Package::InputLimit)
        return false;
    bytes = file.read(Package::InputLimit);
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
    const QStringList names =
        QDir(folder).entryList({QStringLiteral("*.") + extension}, QDir::Files, QDir::Name);
    return names.isEmpty() ? QString() : folder + QLatin1Char('/') + names.first();
}

QString firmwareSource(const QString &loadedPath, const QString &importFolder)
{
    if (loadedPath.endsWith(QLatin1String(".pkg")))
        return firstWithExtension(importFolder, QStringLiteral("bin"));
    return loadedPath.left(loadedPath.size() - 4) + QStringLiteral(".bin");
}

QString replaceWithCopy(const QString &folder, const QString &extension, const QString &source)
{
    QByteArray bytes;
    const bool copy =
        QFileInfo(source).suffix().toLower() == extension && readSource(source, bytes);
    removeFiles(folder, {QLatin1Char('.') + extension});
    return copy ? copyBytes(folder, QFileInfo(source).fileName(), bytes) : QString();
}

bool keepImportCopies(const QString &folder, const UnpackedFiles &files, UnpackedFiles &kept)
{
    QByteArray bytes[3];
    if (!readSource(files.iniPath, bytes[0]) || !readSource(files.binPath, bytes[1]) ||
        !readSource(files.txtPath, bytes[2]) || !QDir().mkpath(folder))
        return false;
    removeFiles(folder, {QStringLiteral(".bin"), QStringLiteral(".txt"), QStringLiteral(".ini")});
    kept = files;
    QString *paths[] = {&kept.iniPath, &kept.binPath, &kept.txtPath};
    for (int i = 0; i < 3; ++i)
        *paths[i] = copyBytes(folder, QFileInfo(*paths[i]).fileName(), bytes[i]);
    if (!kept.iniPath.isEmpty() && !kept.binPath.isEmpty() && !kept.txtPath.isEmpty())
        return true;
    // No mix of two packages is left behind for the workbench to load.
    removeFiles(folder, {QStringLiteral(".bin"), QStringLiteral(".txt"), QStringLiteral(".ini")});
    return false;
}

} // namespace PackageFolders
