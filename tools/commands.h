// The subcommands of kelvo-tool. Each takes its own arguments (the subcommand
// name first), writes results as "key: value" lines to out and errors to err,
// and returns the exit code.
#pragma once

#include <QStringList>
#include <QTextStream>

namespace KelvoTool {

enum ExitCode { Success = 0, Failure = 1, UsageError = 2 };

struct Console
{
    QTextStream &out;
    QTextStream &err;
};

int hex2bin(const QStringList &arguments, Console &io);
int merge(const QStringList &arguments, Console &io);
int blxCreate(const QStringList &arguments, Console &io);
int blxInfo(const QStringList &arguments, Console &io);
int crc(const QStringList &arguments, Console &io);
int pkgPack(const QStringList &arguments, Console &io);
int pkgUnpack(const QStringList &arguments, Console &io);

} // namespace KelvoTool
