// The subcommands of kelvo-tool. Each takes its own arguments (the subcommand
// name first), writes results as "key: value" lines to out and errors to err,
// and returns the exit code.
#pragma once

#include <QCommandLineParser>
#include <QStringList>
#include <QTextStream>

namespace KelvoTool {

enum ExitCode {
    Success = 0,
    Failure = 1,
    UsageError = 2,
    NoProgrammer = 3,
    NoPermission = 4,
    ProgrammerBusy = 5, // another process drives the programmer
    RecordLost = 6,     // an operation's traceability record could not be kept anywhere
};

struct Console
{
    QTextStream &out;
    QTextStream &err;
};

// Parses arguments (program, command words, the rest). Returns -1 to go on,
// otherwise the exit code after showing help (which ends with exitCodes) or
// a usage error. On -1, files holds the positional arguments after the
// command words, minFiles to maxFiles of them.
int parseCommand(QCommandLineParser &parser, const QStringList &arguments, int commandWords,
                 int minFiles, int maxFiles, QStringList &files, Console &io,
                 const QString &exitCodes);

// One line of a command listing: "  words synopsis", the summary in the
// column after it (or on the next line when they are too long).
QString usageLine(const QString &words, const QString &synopsis, const QString &summary);

int hex2bin(const QStringList &arguments, Console &io);
int merge(const QStringList &arguments, Console &io);
int blxCreate(const QStringList &arguments, Console &io);
int blxInfo(const QStringList &arguments, Console &io);
int crc(const QStringList &arguments, Console &io);
int pkgPack(const QStringList &arguments, Console &io);
int pkgUnpack(const QStringList &arguments, Console &io);

} // namespace KelvoTool
