// Copies a folder tree into another without replacing anything there.
#pragma once

#include <QString>

// Copies every file and sub-folder of `source` into `target`, creating
// folders as needed. A file that already exists at the target is left as it
// is. Returns false, with the first path that could not be made in `failed`,
// when a folder could not be created or a new file not copied, or when the
// target lies inside the source.
bool copyFolderKeepingExisting(const QString &source, const QString &target, QString *failed);
