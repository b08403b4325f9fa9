/*
 * Joins input files into one tagged package and splits a package back into separate files. Packing
 * reads every input before it builds anything, then hands the finished bytes to a single replace
 * step. Unpacking bounds and parses the whole package first, and only then writes its sections one
 * by one, so a bad package is refused before the output folder is touched. The object keeps no
 * state between calls; results travel through return values and output parameters.
 */
#include "filepacker.h"
#include "packageformat.h"
#include "packagelog.h"

#include "platform/safefile.h"

#include <QFile>

// This defines the category object, so it must stand in exactly one source file.
Q_LOGGING_CATEGORY(lcPackage, "kelvo.package")

FilePacker::FilePacker(QObject *parent) : QObject(parent) {}

bool FilePacker::packFiles(const QString &outputPath, const QString &iniPath,
                           const QString &binPath, const QString &txtPath) const
{
    // All the inputs are read before the test, so one run logs every file that can't be used, not
    // just the first.
    const QByteArray ini = readFileData(iniPath);
    const QByteArray bin = readFileData(binPath);
    const QByteArray txt = readFileData(txtPath);
    if (ini.isEmpty() || bin.isEmpty() || txt.isEmpty())
        return false;
    return writePackage(outputPath, ini, bin, txt, {iniPath, binPath, txtPath});
}

bool FilePacker::packWithoutEeprom(const QString &outputPath, const QString &iniPath,
                                   const QString &binPath) const
{
    const QByteArray ini = readFileData(iniPath);
    const QByteArray bin = readFileData(binPath);
    if (ini.isEmpty() || bin.isEmpty())
        return false;
    // The TXT section is passed on empty rather than left out, and no third path joins the inputs
    // the output is compared with.
    return writePackage(outputPath, ini, bin, QByteArray(), {iniPath, binPath});
}

bool FilePacker::writePackage(const QString &outputPath, const QByteArray &ini,
                              const QByteArray &bin, const QByteArray &txt,
                              const QStringList &inputs) const
{
    const QByteArray bytes = Package::pack({{QLatin1String(Package::IniTag), ini},
                                            {QLatin1String(Package::BinTag), bin},
                                            {QLatin1String(Package::TxtTag), txt}});
    // A refused overwrite gets its own log line; a failed write leaves the switch for the general
    // one below.
    switch (SafeFile::replaceFile(outputPath, bytes, inputs)) {
    case SafeFile::Written::Ok:
        return true;
    case SafeFile::Written::IsInput:
        qCWarning(lcPackage).noquote()
            << "Output file would replace an input:" << quoted(outputPath);
        return false;
    case SafeFile::Written::Failed:
        break;
    }
    qCWarning(lcPackage).noquote() << "Failed to open output file:" << quoted(outputPath);
    return false;
}

bool FilePacker::unpackFiles(const QString &packagePath, const QString &outputFolder,
                             UnpackedFiles &files) const
{
    QFile file;
    if (!SafeFile::openRegular(file, packagePath)) {
        qCWarning(lcPackage).noquote() << "Failed to open input file:" << quoted(packagePath);
        return false;
    }
    if (file.size() > Package::PackageLimit) {
        qCWarning(lcPackage).noquote() << "Package file too large:" << quoted(packagePath);
        return false;
    }
    // The limit is given again because the file may have grown since its size was taken.
    const QByteArray bytes = file.read(Package::PackageLimit);
    // read() returns an empty array both for an error and for an empty file; only error() tells
    // them apart.
    if (file.error() != QFileDevice::NoError) {
        qCWarning(lcPackage).noquote() << "Failed to open input file:" << quoted(packagePath);
        return false;
    }
    const Package::Reading reading = Package::read(bytes);
    if (!reading.valid) {
        qCWarning(lcPackage) << "Invalid package file format";
        return false;
    }

    // Clears flags left from an earlier call. The paths are filled in even for sections that are
    // never written, so callers must look at the flags. The earlier returns leave files as it was.
    files = UnpackedFiles();
    files.iniPath = outputFolder + QStringLiteral("/vireo.ini");
    files.binPath = outputFolder + QStringLiteral("/DEMO.bin");
    files.txtPath = outputFolder + QStringLiteral("/eeprom.txt");
    // The references tie each tag to its members of files, so the loop below stores results there
    // directly.
    const struct
    {
        const char *tag;
        const QString &path;
        bool &written;
        const char *failure;
    } targets[] = {
        {Package::IniTag, files.iniPath, files.iniWritten, "Failed to write INI file"},
        {Package::BinTag, files.binPath, files.binWritten, "Failed to write BIN file"},
        {Package::TxtTag, files.txtPath, files.txtWritten, "Failed to write TXT file"},
    };
    // A section with an unknown tag matches no target and is skipped. If a tag occurs twice, the
    // later section replaces the file and also decides the flag.
    for (const Package::Section &section : reading.sections) {
        for (const auto &target : targets) {
            if (section.tag != QLatin1String(target.tag))
                continue;
            target.written = writeFileData(target.path, section.content);
            if (!target.written)
                qCWarning(lcPackage) << target.failure;
        }
    }
    // A break in the package is only logged: the sections that were read are already written, and
    // the flags show what is absent.
    if (reading.broken && !reading.brokenTag.isEmpty())
        qCWarning(lcPackage).noquote()
            << "Failed to read file content for:" << quoted(reading.brokenTag);
    else if (reading.broken)
        qCWarning(lcPackage).noquote() << "Invalid section tag at offset" << reading.brokenOffset;
    return true;
}

// Drops the written flags, so true here doesn't prove that the three files exist. On failure the
// path arguments keep their old values.
bool FilePacker::unpackFiles(const QString &packagePath, const QString &outputFolder,
                             QString &iniPath, QString &binPath, QString &txtPath) const
{
    UnpackedFiles files;
    if (!unpackFiles(packagePath, outputFolder, files))
        return false;
    iniPath = files.iniPath;
    binPath = files.binPath;
    txtPath = files.txtPath;
    return true;
}

// Empty stands for a failed read, an oversized file and a truly empty one alike; the packing
// methods refuse them all the same way.
QByteArray FilePacker::readFileData(const QString &path) const
{
    QFile file;
    if (!SafeFile::openRegular(file, path)) {
        qCWarning(lcPackage).noquote() << "Failed to open file for reading:" << quoted(path);
        return {};
    }
    if (file.size() > Package::InputLimit) {
        qCWarning(lcPackage).noquote() << "File too large:" << quoted(path);
        return {};
    }
    const QByteArray bytes = file.read(Package::InputLimit);
    if (file.error() != QFileDevice::NoError) {
        qCWarning(lcPackage).noquote() << "Failed to read file:" << quoted(path);
        return {};
    }
    if (bytes.isEmpty())
        qCWarning(lcPackage).noquote() << "File is empty:" << quoted(path);
    return bytes;
}

// No inputs are named to replaceFile here, unlike in writePackage.
bool FilePacker::writeFileData(const QString &path, const QByteArray &bytes) const
{
    if (SafeFile::replaceFile(path, bytes) == SafeFile::Written::Ok)
        return true;
    qCWarning(lcPackage).noquote() << "Failed to open file for writing:" << quoted(path);
    return false;
}
