// The record database's files on disk, for a station whose operators share
// one folder (setgid, writable by their group): a new database and its spool
// are made so that every operator can write them whatever each one's umask,
// and a reader never leaves behind a file another operator cannot write.
#pragma once

#include <QString>

class QObject;
class QSqlDatabase;

namespace TraceFile {

// The mode of a new file in folder: the owner reads and writes; the group
// and others read as far as the folder lets them; the group writes only in
// a setgid folder it may write, where the file also takes the folder's
// group (a shared folder's mark).
unsigned modeFor(const QString &folder);

// Makes path empty with modeFor(its folder) when it does not exist. An
// existing file is left as it is. False with failure set.
bool create(const QString &path, QString &failure);

// No such file (a folder that may not be searched is no proof of that).
bool absent(const QString &path);

// The write-ahead log and its index stay when the last writer closes, so
// that a user who may not create files beside the database can still read
// it the standard way. For an open SQLite connection.
bool keepLogFiles(const QSqlDatabase &db);

// How a read-only connection opens path: the database name and the connect
// options it adds. What the reading needs held while the connection is
// open becomes a child of owner (the connection's driver).
struct Reading
{
    QString name;
    QString options;
};
Reading reading(const QString &path, QObject *owner);

} // namespace TraceFile
