// What a workbench takes up again after the station was switched off: the
// model chosen last, by its name (a reordered box cannot pick another), and
// the files loaded last, in the application settings file under [station].
// Each window reloads them through its own loaders, so every check runs
// again on the files as they are then.
#pragma once

#include <QString>

namespace LastSetup {

extern const char VireoModelKey[]; // "/station/vireoModel"
extern const char VireoImageKey[]; // "/station/vireoImage": firmware or configuration package
extern const char ZelkoModelKey[]; // "/station/zelkoModel"
extern const char ZelkoAppKey[];   // "/station/zelkoApp": the MCU firmware
extern const char ZelkoBootKey[];  // "/station/zelkoBoot": the boot program

// Missing reads empty.
QString read(const char *key);
// False (and a log line) when the settings file could not be written.
bool store(const char *key, const QString &value);

// The start-up's log lines when something of the last set-up is not taken
// up again.
QString modelUnknownText(const QString &name);
QString fileGoneText(const QString &path);
QString fileReloadedText(const QString &path);
QString fileRefusedText(const QString &path, const QString &why);

} // namespace LastSetup
