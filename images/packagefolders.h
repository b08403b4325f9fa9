// The folders of the configuration package under the executable's folder:
// "VireoCfg", where an export gathers the three files (and keeps them), and
// "temp", which keeps copies of the last imported files. The rules that pick
// and copy files there.
#pragma once

#include <QString>
#include <QStringList>

struct UnpackedFiles;

namespace PackageFolders {

QString exportFolder(); // <application folder>/VireoCfg
QString importFolder(); // <application folder>/temp

// Deletes the files of folder whose names end with one of suffixes (".bin"),
// in any case. A missing folder is logged.
void removeFiles(const QString &folder, const QStringList &suffixes);

// The first file of folder, in listing order, with that extension ("bin");
// empty when there is none.
QString firstWithExtension(const QString &folder, const QString &extension);

// Where an export takes the firmware image from: for a firmware that came
// from a package (the path ends with ".pkg") the first image kept in
// importFolder, otherwise the path with its last four characters made
// ".bin" (the copy the HEX converter writes beside a HEX file).
QString firmwareSource(const QString &loadedPath, const QString &importFolder);

// The files of folder ending in "." + extension give way to a copy of
// source, made only when source is a regular file whose extension is that
// one in any case. The source is read before anything is deleted, so a
// source inside folder survives. The copy is rw-r--r--. Returns its path,
// empty when nothing was copied.
QString replaceWithCopy(const QString &folder, const QString &extension, const QString &source);

// Puts copies of the three files into folder (made when missing) under
// their own names, all or nothing: they are written into a hidden scratch
// folder inside folder and then renamed into place, the files they replace
// kept aside until all three are in. After a failure folder holds what it
// held before (should a file not go back, the hidden folder stays with it).
// placed gets the copies' paths.
bool placeFiles(const QString &folder, const UnpackedFiles &files, UnpackedFiles &placed);

// placeFiles, then the other .bin, .txt and .ini files of folder (copies
// of an earlier import) go, so that the folder holds one package's files.
bool keepImportCopies(const QString &folder, const UnpackedFiles &files, UnpackedFiles &kept);

} // namespace PackageFolders
