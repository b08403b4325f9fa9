/*
 * Opens a folder through the desktop's handler for file URLs.
 */
#include "fileexplorer.h"

#include <QDesktopServices>
#include <QUrl>

bool showFolder(const QString &folder)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}
