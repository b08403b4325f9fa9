#include "logcommands.h"

#include "station/tracelog.h"

#include <QCommandLineParser>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QVariant>
#include <functional>

namespace KelvoTool {

namespace {

struct Column
{
    const char *key;
    std::function<QVariant(const TraceRecord &)> value;
};

// The columns of both export forms, in the database's order.
const QVector<Column> &columns()
{
    static const QVector<Column> all = {
        {"time_utc",
         [](const TraceRecord &r) {
             return r.timeUtc.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
         }},
        {"station", [](const TraceRecord &r) { return r.station; }},
        {"programmer_path", [](const TraceRecord &r) { return r.programmerPath; }},
        {"programmer_serial", [](const TraceRecord &r) { return r.programmerSerial; }},
        {"programmer_firmware", [](const TraceRecord &r) { return r.programmerFirmware; }},
        {"operation", [](const TraceRecord &r) { return r.operation; }},
        {"model", [](const TraceRecord &r) { return r.model; }},
        {"image_name", [](const TraceRecord &r) { return r.imageName; }},
        {"image_size", [](const TraceRecord &r) { return r.imageSize; }},
        {"image_crc", [](const TraceRecord &r) { return r.imageCrc; }},
        {"burn_count", [](const TraceRecord &r) { return r.burnCount; }},
        {"rolling_code", [](const TraceRecord &r) { return r.rollingCode; }},
        {"sn_written", [](const TraceRecord &r) { return r.snWritten; }},
        {"outcome", [](const TraceRecord &r) { return TraceLog::outcomeOf(r); }},
        {"result", [](const TraceRecord &r) { return r.result; }},
        {"duration_ms", [](const TraceRecord &r) { return r.durationMs; }},
        {"value", [](const TraceRecord &r) { return r.value; }},
        {"uid", [](const TraceRecord &r) { return r.uid; }},
        {"code", [](const TraceRecord &r) { return r.code; }},
    };
    return all;
}

QByteArray csvField(const QString &text)
{
    QByteArray field = text.toUtf8();
    if (field.contains(',') || field.contains('"') || field.contains('\n') ||
        field.contains('\r')) {
        field.replace('"', "\"\"");
        field = '"' + field + '"';
    }
    return field;
}

// "2026-12-18" is local midnight; a date and time is taken as written (local
// unless it carries Z or an offset).
QDateTime sinceFrom(const QString &text)
{
    const QDate day = QDate::fromString(text, Qt::ISODate);
    if (day.isValid() && text.size() == 10)
        return QDateTime(day, QTime(0, 0));
    return QDateTime::fromString(text, Qt::ISODate);
}

// Parses arguments (program, "log", the sub-command, options). Returns -1 to
// go on, otherwise the exit code after help or a usage error.
int parse(QCommandLineParser &parser, const QStringList &arguments, Console &io)
{
    parser.addPositionalArgument(arguments.mid(1, 2).join(QLatin1Char(' ')),
                                 QStringLiteral("(this command)"),
                                 arguments.mid(1, 2).join(QLatin1Char(' ')));
    const QCommandLineOption help = parser.addHelpOption();
    if (!parser.parse(arguments)) {
        io.err << "kelvo-tool: " << parser.errorText() << '\n';
        return UsageError;
    }
    if (parser.isSet(help)) {
        QString text = parser.helpText();
        const int program = text.indexOf(arguments.first());
        if (program >= 0)
            text.replace(program, arguments.first().size(), QStringLiteral("kelvo-tool"));
        io.out << text;
        return Success;
    }
    if (parser.positionalArguments().size() != 2) {
        io.err << "kelvo-tool: " << arguments.mid(1, 2).join(QLatin1Char(' '))
               << " takes no file; see --help\n";
        return UsageError;
    }
    return -1;
}

const char Database[] = "The database: --db before the command, else KELVO_TRACE_DB, else\n"
                        "/trace/database in updataFlag/updata.inf, else\n"
                        "~/.local/share/KelvoProgrammer/trace.sqlite (trace-demo.sqlite for\n"
                        "kelvo-tool-demo). Records that could not be written wait in the spool\n"
                        "beside it (<database>.spool) until the next record is written. When it\n"
                        "names the line's server (postgresql://...), records go to the default\n"
                        "local file first and are forwarded from there; export and stats read the\n"
                        "server.";
const char ExitCodes[] = "\nExit codes: 0 done, 1 the records cannot be read, 2 bad usage.\n";

// Records only in the spool are not in an export or the counts: say so.
void tellSpooled(Console &io)
{
    const int waiting = TraceLog::spooled().size();
    if (waiting > 0)
        io.err << "kelvo-tool: " << waiting << " record(s) wait in "
               << QDir::toNativeSeparators(TraceLog::spoolPath())
               << " and are not included; they go into the database with the next record "
                  "written\n";
}

} // namespace

QByteArray recordsCsv(const QVector<TraceRecord> &records)
{
    QByteArray csv;
    QByteArrayList header;
    for (const Column &column : columns())
        header << column.key;
    csv += header.join(',') + "\r\n";
    for (const TraceRecord &record : records) {
        QByteArrayList fields;
        for (const Column &column : columns())
            fields << csvField(column.value(record).toString());
        csv += fields.join(',') + "\r\n";
    }
    return csv;
}

QJsonDocument recordsJson(const QVector<TraceRecord> &records)
{
    QJsonArray array;
    for (const TraceRecord &record : records) {
        QJsonObject object;
        for (const Column &column : columns())
            object.insert(QLatin1String(column.key), QJsonValue::fromVariant(column.value(record)));
        array.append(object);
    }
    return QJsonDocument(array);
}

int logExport(const QStringList &arguments, Console &io)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes the traceability records to stdout, oldest first: CSV (the\n"
                       "default; RFC 4180, a header line, UTF-8) or a JSON array of objects\n"
                       "with the same keys. Times are UTC.") +
        QLatin1String(ExitCodes) + QLatin1String(Database));
    const QCommandLineOption since(
        QStringLiteral("since"),
        QStringLiteral("Only records from DATE on: 2026-12-18 (local midnight) or a date and "
                       "time such as 2026-12-18T08:00:00Z."),
        QStringLiteral("DATE"));
    const QCommandLineOption csv(QStringLiteral("csv"), QStringLiteral("CSV (the default)."));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("JSON."));
    parser.addOptions({since, csv, json});
    const int parsed = parse(parser, arguments, io);
    if (parsed >= 0)
        return parsed;
    if (parser.isSet(csv) && parser.isSet(json)) {
        io.err << "kelvo-tool: log export takes --csv or --json, not both\n";
        return UsageError;
    }
    QDateTime from;
    if (parser.isSet(since)) {
        from = sinceFrom(parser.value(since));
        if (!from.isValid()) {
            io.err << "kelvo-tool: --since takes a date such as 2026-12-18, not \""
                   << parser.value(since) << "\"\n";
            return UsageError;
        }
    }
    QVector<TraceRecord> records;
    QString error;
    if (!TraceLog::read(from, records, error)) {
        io.err << "kelvo-tool: " << error << '\n';
        return Failure;
    }
    io.out.flush();
    const QByteArray bytes = parser.isSet(json)
                                 ? recordsJson(records).toJson(QJsonDocument::Indented)
                                 : recordsCsv(records);
    io.out << QString::fromUtf8(bytes);
    tellSpooled(io);
    return Success;
}

int logStats(const QStringList &arguments, Console &io)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Counts the records per local day and model: operations done, failed\n"
                       "and refused (refused: stopped by a check before the programmer was\n"
                       "asked). One line per day and model, oldest day first.") +
        QLatin1String(ExitCodes) + QLatin1String(Database));
    const int parsed = parse(parser, arguments, io);
    if (parsed >= 0)
        return parsed;
    QVector<TraceStat> rows;
    QString error;
    if (!TraceLog::stats(rows, error)) {
        io.err << "kelvo-tool: " << error << '\n';
        return Failure;
    }
    // day + model -> counts by outcome, in the order the query gave.
    QVector<QPair<QString, QString>> keys;
    QMap<QPair<QString, QString>, QMap<QString, int>> counts;
    int modelWidth = 5;
    for (const TraceStat &row : rows) {
        const QPair<QString, QString> key(row.day.toString(Qt::ISODate), row.model);
        if (!counts.contains(key))
            keys << key;
        counts[key][row.outcome] += row.count;
        modelWidth = qMax(modelWidth, row.model.size());
    }
    io.out << QStringLiteral("%1  %2  %3  %4  %5\n")
                  .arg(QStringLiteral("day"), -10)
                  .arg(QStringLiteral("model"), -modelWidth)
                  .arg(QStringLiteral("done"), 6)
                  .arg(QStringLiteral("failed"), 6)
                  .arg(QStringLiteral("refused"), 7);
    for (const auto &key : keys) {
        const QMap<QString, int> &c = counts[key];
        io.out << QStringLiteral("%1  %2  %3  %4  %5\n")
                      .arg(key.first, -10)
                      .arg(key.second.isEmpty() ? QStringLiteral("-") : key.second, -modelWidth)
                      .arg(c.value(QStringLiteral("done")), 6)
                      .arg(c.value(QStringLiteral("failed")), 6)
                      .arg(c.value(QStringLiteral("refused")), 7);
    }
    tellSpooled(io);
    return Success;
}

int logCheck(const QStringList &arguments, Console &io)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Checks the records: the database's own integrity check, the records\n"
                       "waiting in the spool, and gaps in the record numbers (a record\n"
                       "removed); with the line's server, also the records it has not got\n"
                       "yet (unforwarded: run log sync). One \"key: value\" line each.\n\n"
                       "Exit codes: 0 all is well, 1 a fault found or the database cannot be\n"
                       "read, 2 bad usage.\n") +
        QLatin1String(Database));
    const int parsed = parse(parser, arguments, io);
    if (parsed >= 0)
        return parsed;
    TraceCheck check;
    QString error;
    io.out << "database: " << QDir::toNativeSeparators(TraceLog::databasePath()) << '\n';
    const QString server = TraceLog::serverUrl();
    if (!server.isEmpty())
        io.out << "server: " << server << '\n';
    if (!TraceLog::check(check, error)) {
        io.out.flush();
        io.err << "kelvo-tool: " << error << '\n';
        return Failure;
    }
    io.out << "integrity: " << (check.exists ? check.integrity : QStringLiteral("no database yet"))
           << '\n';
    io.out << "records: " << check.records << '\n';
    QStringList gaps;
    for (const auto &gap : check.gaps)
        gaps << (gap.first == gap.second ? QString::number(gap.first)
                                         : QStringLiteral("%1-%2").arg(gap.first).arg(gap.second));
    io.out << "missing ids: " << (gaps.isEmpty() ? QStringLiteral("none") : gaps.join(", "))
           << '\n';
    io.out << "spooled: " << check.spooled << '\n';
    if (check.spoolBad > 0)
        io.out << "spool lines not readable: " << check.spoolBad << '\n';
    io.out << "spool: " << QDir::toNativeSeparators(TraceLog::spoolPath()) << '\n';
    if (!server.isEmpty())
        io.out << "unforwarded: " << check.unforwarded << '\n';
    io.out << "result: " << (check.ok() ? "ok" : "fault") << '\n';
    return check.ok() ? Success : Failure;
}

int logSync(const QStringList &arguments, Console &io)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Forwards the records of the local file that the line's server has not\n"
                       "got yet, oldest first, now (the programs do it by themselves after each\n"
                       "record). A record forwarded twice is kept once. Prints forwarded and\n"
                       "unforwarded.\n\n"
                       "Exit codes: 0 all forwarded (or no server set), 1 some are left (the\n"
                       "reason on stderr), 2 bad usage.\n") +
        QLatin1String(Database));
    const int parsed = parse(parser, arguments, io);
    if (parsed >= 0)
        return parsed;
    const QString server = TraceLog::serverUrl();
    if (server.isEmpty()) {
        io.out << "server: none\n";
        return Success;
    }
    io.out << "database: " << QDir::toNativeSeparators(TraceLog::databasePath()) << '\n';
    io.out << "server: " << server << '\n';
    qint64 forwarded = 0;
    QString error;
    const bool ok = TraceLog::sync(forwarded, error);
    io.out << "forwarded: " << forwarded << '\n';
    TraceCheck check;
    QString unread;
    if (ok)
        io.out << "unforwarded: 0\n";
    else if (TraceLog::check(check, unread))
        io.out << "unforwarded: " << check.unforwarded << '\n';
    if (!ok) {
        io.out.flush();
        io.err << "kelvo-tool: " << error << '\n';
        return Failure;
    }
    return Success;
}

} // namespace KelvoTool
