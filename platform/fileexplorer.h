// Shows a folder in the desktop's file manager.
#pragma once

#include <QString>

// False when no file manager took it.
bool showFolder(const QString &folder);
