// kelvo-tool series: the code series the line leases rolling codes and
// serial numbers from, made, listed and shown with where each code went.
#pragma once

#include "commands.h"

namespace KelvoTool {

// arguments: the program, "series", the subcommand, then the options.
int seriesCreate(const QStringList &arguments, Console &io);
int seriesList(const QStringList &arguments, Console &io);
int seriesShow(const QStringList &arguments, Console &io);

} // namespace KelvoTool
