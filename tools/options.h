// The options both programmers' commands share: one name, one help text,
// one value name each, so a script says the same thing the same way to the
// Vireo and to the Zelko.
#pragma once

#include "station/operation.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

namespace KelvoTool::Option {

// --model M, listing names; defaultName, when not empty, is said to apply
// without the option.
QCommandLineOption model(const QStringList &names, const QString &defaultName = QString());
// --count N, also --burn-count (the Zelko's old name).
QCommandLineOption count();
QCommandLineOption rolling();
// --series NAME: the rolling code leased from a code series instead.
QCommandLineOption series();
// The rolling code from --rolling INIT,STEP or --series NAME into job;
// false with error for a bad INIT,STEP or both options given.
bool rollingInto(const QCommandLineParser &parser, Station::Job &job, QString &error);
QCommandLineOption eeprom();
QCommandLineOption eraseEeprom();
QCommandLineOption verify();
// --package FILE.pkg: model, options, image and EEPROM from a configuration
// package, in place of IMAGE and the options it carries.
QCommandLineOption package();
QCommandLineOption json();
// --device PATH; withPort: also --port (the Zelko's old name).
QCommandLineOption device(bool withPort = false);
QCommandLineOption serial();

// "A programmer named by --device or --serial" for the usage texts.
QString targetHelp(const QString &listCommand);

} // namespace KelvoTool::Option
