// kelvo-tool log: the traceability records read back, whole (export),
// counted (stats) or checked (check), and forwarded to the line's server
// (sync).
#pragma once

#include "commands.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QVector>

struct TraceRecord;

namespace KelvoTool {

// arguments: the program, "log", "export", then the options.
int logExport(const QStringList &arguments, Console &io);
int logStats(const QStringList &arguments, Console &io);
int logCheck(const QStringList &arguments, Console &io);
int logSync(const QStringList &arguments, Console &io);

// The export forms, one header or key set for both: CSV after RFC 4180
// (CRLF lines, a field quoted when it holds a comma, quote or line break,
// quotes doubled) and a JSON array of objects.
QByteArray recordsCsv(const QVector<TraceRecord> &records);
QJsonDocument recordsJson(const QVector<TraceRecord> &records);

} // namespace KelvoTool
