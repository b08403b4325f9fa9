// kelvo-tool zelko: the Zelko window's operations on a serial port from the
// command line, through the same session (checks, texts, protocol,
// traceability record) the window uses.
#pragma once

#include "commands.h"

namespace KelvoTool {

// arguments: the program, "zelko", then options and the operation.
int zelko(const QStringList &arguments, Console &io);
// kelvo-tool zelko list: the serial ports, as vireo list lists programmers.
int zelkoList(const QStringList &arguments, Console &io);

} // namespace KelvoTool
