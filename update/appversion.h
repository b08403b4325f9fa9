// This program's version, set in one place: the build's project version. The
// package, --version, the windows' label and the update check all read it here.
#pragma once

#include <QString>

namespace AppVersion {

// "1.4.2.6"
QString text();

// The number the update check compares a server's version with: the first
// three parts read by the version files' rule, so 1.4.2.6 gives 142.
int number();

// The windows' version label: "版本号：1.4.2.6" in 12 pt bold rich text.
QString labelText();

} // namespace AppVersion
