/*
 * Copies a folder tree depth first, calling itself for each sub-folder and stopping at the first
 * failure; what was copied by then stays.
 */
#include "foldercopy.h"

#include <QDir>
#include <QFileInfo>

bool copyFolderKeepingExisting(const QString &source, const QString &target, QString *failed)
{
    // A target inside the source would be copied into itself without end.
    const QString from = QDir(source).absolutePath() + QLatin1Char('/');
    // The slash on both sides keeps "/a/bc" from counting as inside "/a/b", while a target equal
    // to the source is refused.
    if ((QDir(target).absolutePath() + QLatin1Char('/')).startsWith(from) ||
        !QDir().mkpath(target)) {
        *failed = target;
        return false;
    }
    // Without Hidden the listing would leave out dot files.
    const QFileInfoList entries =
        QDir(source).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &entry : entries) {
        const QString to = QDir(target).filePath(entry.fileName());
        if (entry.isDir() && !entry.isSymLink()) {
            if (!copyFolderKeepingExisting(entry.filePath(), to, failed))
                return false;
        } else if (!QFileInfo::exists(to) && !QFile::copy(entry.filePath(), to)) {
            *failed = to;
            return false;
        }
    }
    return true;
}
