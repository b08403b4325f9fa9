// Files the tool reads and writes on the operator's behalf, handled so that a
// wrong path can cost a message but never data:
// - inputs are regular files only: a FIFO, a terminal or a device such as
//   /dev/zero is refused at once instead of blocking or never ending;
// - an output is written to a temporary file beside it and renamed into
//   place, so it is never half-written, and a failed write leaves what was
//   there before;
// - an output never replaces a file the same operation reads, also not
//   through a symbolic or hard link; an output path that is a symbolic link
//   to anything else is replaced as a link, its target is left alone;
// - names built from the clock never replace an existing file: the next
//   free variant is taken atomically;
// - a file the operator names in a save dialog is never written through a
//   symbolic link: in a folder others can write, a link planted under the
//   chosen name could point at any file of the operator's. Such a save is
//   refused with a message, also when the link appears while it runs.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

class QFile;
class QIODevice;

namespace SafeFile {

// Opens path read-only when it is a regular file. False for a missing or
// unreadable file and for anything else (FIFO, device, folder), without
// waiting on it.
bool openRegular(QFile &file, const QString &path);

// True when both paths name the same file, after following links (same
// device and inode). False when either does not exist.
bool sameFile(const QString &a, const QString &b);

enum class Written {
    Ok,
    IsInput, // the output would replace one of the operation's inputs
    Failed,  // could not be created or written
};

// Writes data to path as a whole, replacing what the name held (a regular
// file keeps its permissions). inputs: the files this operation reads.
Written replaceFile(const QString &path, const QByteArray &data, const QStringList &inputs = {});

// Writes data under the first name candidate(1), candidate(2), ... that does
// not exist yet (up to 999 tries), never replacing an entry that appears in
// between. Returns the name written, empty on failure.
QString writeNewFile(const std::function<QString(int copy)> &candidate, const QByteArray &data);

// Saves data as the whole of the operator's file at path, as replaceFile
// does, refusing a symbolic link. Returns an empty string on success,
// otherwise what went wrong, for the operator.
QString saveFile(const QString &path, const QByteArray &data);

// Appends what source holds from its position to its end to the operator's
// file at path (created when missing), refusing a symbolic link and anything
// but a regular file. The old contents are neither read nor rewritten; the
// new bytes are on disk (fsync) when it returns, and a failed append cuts
// off what it had written, so the file is as it was. Returns an empty string
// on success, otherwise what went wrong, for the operator.
QString appendFile(const QString &path, QIODevice &source);

} // namespace SafeFile
