// kelvo-tool log: the traceability records read back, whole (export),
// counted (stats), checked (check) or forwarded to the line's server
// (sync). Export and stats read the records as a stream, so that a line's
// millions of records take no more memory than a few.
#pragma once

#include "commands.h"

namespace KelvoTool {

// arguments: the program, "log", "export", then the options.
int logExport(const QStringList &arguments, Console &io);
int logStats(const QStringList &arguments, Console &io);
int logCheck(const QStringList &arguments, Console &io);
int logSync(const QStringList &arguments, Console &io);

} // namespace KelvoTool
