// kelvo-tool vireo: the burn page's operations on attached Vireo
// programmers, one or several at once, through the same programming session
// as the window (station/).
#pragma once

#include "commands.h"

namespace KelvoTool {

// arguments: the program, "vireo", the subcommand word(s), then the options.
// What kelvo-tool vireo --help says after the subcommands: how programmers
// are named, the result keys, the options all of them take, the exit codes.
QString vireoGroupHelp();
int vireoList(const QStringList &arguments, Console &io);
// Every operation of the table (program, store, ..., iap, read-flash,
// firmware-update), found by its words.
int vireoOperation(const QStringList &arguments, Console &io);

} // namespace KelvoTool
