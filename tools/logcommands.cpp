/*
 * Exports, counts, checks and forwards the traceability records that TraceLog keeps. The export
 * walks the records one at a time and turns each into a CSV row or a JSON element through one
 * shared column table, so both forms carry the same fields. The counts come from TraceLog already
 * grouped and are laid out as a text table or as JSON. Checking prints what TraceLog found, and
 * syncing pushes records on to a server. Results go to the output stream, errors and notes to the
 * error stream, so the output can be piped.
 */
#include "logcommands.h"

#include "station/tracelog.h"

#include <QCommandLineParser>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>
#include <functional>

namespace KelvoTool {

namespace {

// One exported field: the key heads its CSV column and names it in JSON. The value is a QVariant
// so that each field can keep its own type for JSON, while CSV takes its text.
struct Column
{
    const char *key;
    std::function<QVariant(const TraceRecord &)> value;
};

// The columns of both export forms, in the database's order.
const QVector<Column> &columns()
{
    // Built once, on first use, and returned by reference. CSV follows this order; QJsonObject
    // sorts by key, so JSON does not. A field added here appears in both forms, and moving one
    // shifts the columns that readers of the CSV see.
    static const QVector<Column> all = {
        {"time_utc",
         [](const TraceRecord &r) {
             // The Z is only a letter in the format, so the time must be turned into UTC first:
             // 09:30:17.125 at UTC+1 becomes 08:30:17.125Z.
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
        // Inner quotes are doubled before the outer pair is added, or that pair would be doubled
        // too. The text a"b becomes "a""b".
        field.replace('"', "\"\"");
        field = '"' + field + '"';
    }
    return field;
}

// The export forms, one header or key set for both, written a record at a
// time: CSV after RFC 4180 (CRLF lines, a field quoted when it holds a
// comma, quote or line break, quotes doubled) and a JSON array of objects,
// laid out byte for byte as QJsonDocument::Indented lays out the whole array.
QByteArray csvHeader()
{
    // The keys skip csvField: they are made of small letters and underscores, so none needs
    // quoting. A new key must keep to that.
    QByteArrayList header;
    for (const Column &column : columns())
        header << column.key;
    return header.join(',') + "\r\n";
}

// Walks the same table as the header, so each field stands under its key; a value without text
// still takes its place as an empty field.
QByteArray csvRow(const TraceRecord &record)
{
    QByteArrayList fields;
    for (const Column &column : columns())
        fields << csvField(column.value(record).toString());
    return fields.join(',') + "\r\n";
}

// One element of the array, without the comma and line end after it.
QByteArray jsonElement(const TraceRecord &record)
{
    QJsonObject object;
    for (const Column &column : columns())
        object.insert(QLatin1String(column.key), QJsonValue::fromVariant(column.value(record)));
    QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Indented);
    // The indented form ends in a line break, which is cut off here: the caller sets the comma and
    // the line end.
    text.chop(1);
    // Strings hold no raw line break (it is escaped): every one here ends
    // a line of the layout.
    text.replace('\n', "\n    ");
    // The replacement indents what follows a line break; the first line has none before it and
    // gets its four spaces here.
    return "    " + text;
}

// "2026-12-18" is local midnight; a date and time is taken as written (local
// unless it carries Z or an offset).
QDateTime sinceFrom(const QString &text)
{
    // The length test is needed because reading an ISO date can succeed on a text with a time
    // behind it, and the time would be lost. 2026-12-18 has 10 characters and becomes midnight;
    // 2026-12-18T08:00:00Z has 20 and goes on to the second form. Nonsense ends as an invalid
    // QDateTime, which sinceOption reports.
    const QDate day = QDate::fromString(text, Qt::ISODate);
    if (day.isValid() && text.size() == 10)
        return QDateTime(day, QTime(0, 0));
    return QDateTime::fromString(text, Qt::ISODate);
}

// --since, when given, into from; false (and told) when it is no date.
bool sinceOption(const QCommandLineParser &parser, const QCommandLineOption &since,
                 QDateTime &from, Console &io)
{
    if (!parser.isSet(since))
        return true;
    from = sinceFrom(parser.value(since));
    if (from.isValid())
        return true;
    io.err << "kelvo-tool: --since takes a date such as 2026-12-18, not \"" << parser.value(since)
           << "\"\n";
    return false;
}

// Parses arguments (program, "log", the sub-command, options). Returns -1 to
// go on, otherwise the exit code after help or a usage error.
int parse(QCommandLineParser &parser, const QStringList &arguments, Console &io)
{
    // The command words, such as "log export", are read from the arguments, so one function serves
    // all the log commands. Callers have to add their options before the call, since parsing
    // happens here.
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
    // The two command words are positional arguments themselves: "log stats" gives 2 and passes,
    // "log stats x" gives 3 and is refused.
    if (parser.positionalArguments().size() != 2) {
        io.err << "kelvo-tool: " << arguments.mid(1, 2).join(QLatin1Char(' '))
               << " takes no file; see --help\n";
        return UsageError;
    }
    return -1;
}

// What log stats --by takes; width: the column's least width, so that the
// header stands as wide as the values it heads.
struct GroupKey
{
    const char *name;
    TraceBy by;
    int width;
};

// Returns a pointer into a static table, so callers may keep it for as long as the program runs;
// null for an unknown name. The comparison is case-sensitive: Day is not day.
const GroupKey *groupKey(const QString &name)
{
    static const GroupKey all[] = {
        {"day", TraceBy::Day, 10},        {"hour", TraceBy::Hour, 16},
        {"station", TraceBy::Station, 0}, {"programmer", TraceBy::Programmer, 0},
        {"model", TraceBy::Model, 0},
    };
    for (const GroupKey &key : all)
        if (name == QLatin1String(key.name))
            return &key;
    return nullptr;
}

const char Database[] = "The database: --db before the command, else KELVO_TRACE_DB, else\n"
                        "/trace/database in updataFlag/updata.inf, else\n"
                        "~/.local/share/KelvoProgrammer/trace.sqlite (trace-demo.sqlite for\n"
                        "kelvo-tool-demo). Records that could not be written wait in the spool\n"
                        "beside it (<database>.spool) until the next record is written. When it\n"
                        "names the line's server (postgresql://...), records go to the default\n"
                        "local file first and are forwarded from there; export and stats read the\n"
                        "server.";
// Starts with a line break to stand apart from the description before it. logCheck and logSync
// word their own codes, since 0 and 1 mean something else there.
const char ExitCodes[] = "\nExit codes: 0 done, 1 the records cannot be read, 2 bad usage.\n";

// The count columns of log stats, after the keys: every operation by
// outcome, then the chips (programming operations) good and failed with
// their yield, and the read-backs, counted apart from the chips.
const QStringList CountHeader = {QStringLiteral("  done"),       QStringLiteral("failed"),
                                 QStringLiteral("refused"),      QStringLiteral("chips_good"),
                                 QStringLiteral("chips_failed"), QStringLiteral(" yield"),
                                 QStringLiteral("read_backs")};

// "98.5%": good chips of those that ran.
QString yieldText(double percent)
{
    // One decimal, rounded: 98.46 gives 98.5%, and 99.97 already shows as 100.0%.
    return QString::number(percent, 'f', 1) + QLatin1Char('%');
}

QJsonObject countsJson(const TraceGroup &g)
{
    double percent = 0;
    // When yield returns false there is no percentage to show, and the JSON value becomes null
    // instead of a 0 that would read as all chips failed.
    const bool any = g.tally.yield(percent);
    return {{QStringLiteral("done"), g.done},
            {QStringLiteral("failed"), g.failed},
            {QStringLiteral("refused"), g.refused},
            {QStringLiteral("chips_good"), g.tally.good},
            {QStringLiteral("chips_failed"), g.tally.failed},
            {QStringLiteral("chips_refused"), g.tally.refused},
            {QStringLiteral("yield"), any ? QJsonValue(qRound(percent * 10) / 10.0) : QJsonValue()},
            {QStringLiteral("read_backs"), g.tally.readBacks},
            {QStringLiteral("read_backs_failed"), g.tally.readBacksFailed}};
}

QByteArray statsJson(const QVector<const GroupKey *> &keys, const QVector<TraceGroup> &groups)
{
    QJsonArray lines;
    TraceGroup total;
    for (const TraceGroup &g : groups) {
        // Counts and key values share one flat object. An empty key value stays an empty string
        // here, where the text table shows a dash.
        QJsonObject line = countsJson(g);
        for (int k = 0; k < keys.size(); ++k)
            line.insert(QLatin1String(keys[k]->name), g.key[k]);
        lines.append(line);
        total.done += g.done;
        total.failed += g.failed;
        total.refused += g.refused;
        // Summing the tallies lets the total yield be worked out over all chips. Groups with 9
        // good of 10 and 50 good of 100 give 59 of 110, 53.6%, not the 70% that averaging their
        // yields would give.
        total.tally.add(g.tally);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("groups"), lines},
                                     {QStringLiteral("total"), countsJson(total)}})
        .toJson(QJsonDocument::Indented);
}

// Records only in the spool are not in an export or the counts: say so.
void tellSpooled(Console &io)
{
    // The note goes to err, so data that a script reads from out stays free of it.
    const int waiting = TraceLog::spooled().size();
    if (waiting > 0)
        io.err << "kelvo-tool: " << waiting << " record(s) wait in "
               << QDir::toNativeSeparators(TraceLog::spoolPath())
               << " and are not included; they go into the database with the next record "
                  "written\n";
}

} // namespace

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
    if (!sinceOption(parser, since, from, io))
        return UsageError;
    const bool asJson = parser.isSet(json);
    // The header waits for the database to answer: one that cannot be read
    // writes nothing.
    bool started = false;
    // Called for each record and once more after a good read, yet writes the opening only once.
    // The last call gives an empty result its CSV header or its opening bracket.
    auto start = [&] {
        if (!started)
            io.out << (asJson ? QStringLiteral("[\n") : QString::fromUtf8(csvHeader()));
        started = true;
    };
    qint64 written = 0;
    QString error;
    const bool read = TraceLog::forEach(
        from,
        [&](const TraceRecord &record) {
            start();
            // For JSON the comma goes before each element but the first, since it is not known
            // here whether another record follows.
            if (!asJson)
                io.out << QString::fromUtf8(csvRow(record));
            else
                io.out << (written > 0 ? QStringLiteral(",\n") : QString())
                       << QString::fromUtf8(jsonElement(record));
            ++written;
            // A closed or full output ends the export rather than reading on.
            return io.out.status() == QTextStream::Ok;
        },
        error);
    if (read) {
        start();
        // The last element has no line end yet, so the bracket brings one along. Without records
        // the opening already ended its line, and "[" and "]" stand on two lines.
        if (asJson)
            io.out << (written > 0 ? QStringLiteral("\n]\n") : QStringLiteral("]\n"));
    }
    // QTextStream buffers, so a failed write may show in status() only after this. It also puts
    // the records out ahead of any error message.
    io.out.flush();
    if (!read) {
        io.err << "kelvo-tool: " << error
               << (started ? QStringLiteral("; the records written above are not all") : QString())
               << '\n';
        return Failure;
    }
    if (io.out.status() != QTextStream::Ok) {
        io.err << "kelvo-tool: the records could not be written to the output\n";
        return Failure;
    }
    tellSpooled(io);
    return Success;
}

// The keys chosen rule all that follows: their order is the sort order, the column order and the
// index into each group's key list. Without --by they are day and model.
int logStats(const QStringList &arguments, Console &io)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Counts the records per local day and model: operations done, failed\n"
                       "and refused (refused: stopped by a check before the programmer was\n"
                       "asked). One line per day and model, oldest day first; with --by, one\n"
                       "line per value of the keys named, sorted by them. After those three\n"
                       "counts of every operation, the chips (program, iap) apart:\n"
                       "chips_good, chips_failed and yield (good of good and failed; refused\n"
                       "are not in it), then read_backs (checksum, SN, EEPROM read, ...).") +
        QLatin1String(ExitCodes) + QLatin1String(Database));
    const QCommandLineOption by(
        QStringLiteral("by"),
        QStringLiteral("Count per KEY instead: day or hour (local), station, programmer (its "
                       "serial number, else its path) or model. Several, in the order given: "
                       "--by station --by model, or --by station,model."),
        QStringLiteral("KEY"));
    const QCommandLineOption since(QStringLiteral("since"),
                                   QStringLiteral("Only records from DATE on, as for log export."),
                                   QStringLiteral("DATE"));
    const QCommandLineOption json(
        QStringLiteral("json"),
        QStringLiteral("JSON: {\"groups\": [...], \"total\": {...}}, each group with its keys and "
                       "the counts under the text's column names."));
    parser.addOptions({by, since, json});
    const int parsed = parse(parser, arguments, io);
    if (parsed >= 0)
        return parsed;
    QVector<const GroupKey *> keys;
    // --by station --by model and --by station,model both give station, then model. Spaces around
    // a name are dropped; a name left empty, as in "day,,model", is an unknown key and so a usage
    // error.
    for (const QString &value : parser.values(by))
        for (const QString &name : value.split(QLatin1Char(','))) {
            const GroupKey *key = groupKey(name.trimmed());
            if (!key) {
                io.err << "kelvo-tool: --by takes day, hour, station, programmer or model, not \""
                       << name << "\"\n";
                return UsageError;
            }
            keys << key;
        }
    if (keys.isEmpty())
        keys = {groupKey(QStringLiteral("day")), groupKey(QStringLiteral("model"))};
    QDateTime from;
    if (!sinceOption(parser, since, from, io))
        return UsageError;
    // Kept in step with keys, so that g.key[k] later belongs to keys[k].
    QVector<TraceBy> grouping;
    for (const GroupKey *key : keys)
        grouping << key->by;
    QVector<TraceGroup> groups;
    QString error;
    if (!TraceLog::stats(grouping, from, groups, error)) {
        io.err << "kelvo-tool: " << error << '\n';
        return Failure;
    }
    // JSON returns before the table code below, which overwrites empty key values with a dash.
    if (parser.isSet(json)) {
        io.out << QString::fromUtf8(statsJson(keys, groups));
        tellSpooled(io);
        return Success;
    }
    // A key's column is as wide as its longest value; an empty value shows
    // as "-".
    QVector<int> widths;
    // Starting widths: day takes its 10, more than the 3 letters of its name; model has 0 and so
    // starts at 5.
    for (const GroupKey *key : keys)
        widths << qMax<int>(key->width, int(qstrlen(key->name)));
    for (TraceGroup &g : groups)
        for (int k = 0; k < keys.size(); ++k) {
            if (g.key[k].isEmpty())
                g.key[k] = QStringLiteral("-");
            widths[k] = qMax(widths[k], g.key[k].size());
        }
    // The counts of every operation first, as scripts have read them; the
    // chips and read-backs after them.
    auto line = [&](const QStringList &key, const QStringList &counts) {
        for (int k = 0; k < keys.size(); ++k)
            io.out << key[k].leftJustified(widths[k]) << "  ";
        // The spaces that lead some names in CountHeader set the width: "  done" makes a column of
        // 6. A longer number is not cut; it pushes the rest of its line to the right.
        for (int c = 0; c < counts.size(); ++c)
            io.out << (c > 0 ? "  " : "") << counts[c].rightJustified(CountHeader[c].size());
        io.out << '\n';
    };
    QStringList header;
    for (const GroupKey *key : keys)
        header << QLatin1String(key->name);
    QStringList counts;
    for (const QString &name : CountHeader)
        counts << name;
    line(header, counts);
    for (const TraceGroup &g : groups) {
        double percent = 0;
        // percent holds a result only when yield returned true, so it is read in that branch
        // alone.
        line(g.key, {QString::number(g.done), QString::number(g.failed), QString::number(g.refused),
                     QString::number(g.tally.good), QString::number(g.tally.failed),
                     g.tally.yield(percent) ? yieldText(percent) : QStringLiteral("-"),
                     QString::number(g.tally.readBacks)});
    }
    tellSpooled(io);
    return Success;
}

namespace {

QString breakText(const TraceChainBreak &b)
{
    using Kind = TraceChainBreak::Kind;
    // The kind decides the wording only. Rehashed gives two possible causes, because a next record
    // that does not follow can come from a new hash here or from a record missing in between.
    switch (b.kind) {
    case Kind::NoHash:
        return QStringLiteral("it has no hash: not written by this program");
    case Kind::Changed:
        return QStringLiteral("its content was changed after it was written");
    case Kind::Rehashed:
        return QStringLiteral("the next record does not follow it: it was changed and its hash "
                              "recomputed, or the record after it was removed");
    case Kind::Removed:
        return QStringLiteral("the record before it was removed");
    case Kind::Inserted:
        return QStringLiteral("it was inserted after the records around it were written");
    case Kind::Unlinked:
        return QStringLiteral("it does not follow the record before it");
    case Kind::EndRemoved:
        return QStringLiteral("the records after it were removed (forwarded up to record %1)")
            .arg(b.forwarded);
    }
    return QString();
}

// "chain: broken at record 17 (2026-12-18T08:30:17.125Z, uid ...): what".
QString chainLine(const TraceChainBreak &b)
{
    const QString where = b.source.isEmpty() ? QStringLiteral("chain")
                                             : QStringLiteral("chain of source %1").arg(b.source);
    // An id of 0 means there is no record left to point at, so this line carries no time or uid.
    if (b.id == 0)
        return QStringLiteral("%1: broken: every record was removed (forwarded up to record %2)")
            .arg(where)
            .arg(b.forwarded);
    // The last three texts go in with one arg call, which fills them in together: a % sign in the
    // time or uid is not mistaken for the next placeholder.
    return QStringLiteral("%1: broken at record %2 (%3, uid %4): %5")
        .arg(where)
        .arg(b.id)
        .arg(b.time, b.uid, breakText(b));
}

} // namespace

// Prints the findings line by line and then one verdict. Lines about a server's address and the
// unforwarded records appear only when a server is set.
int logCheck(const QStringList &arguments, Console &io)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Checks the records: the database's own integrity check, the records\n"
                       "waiting in the spool, gaps in the record numbers (a record removed),\n"
                       "the hash chain that links each record to the one before it: the\n"
                       "first record where it breaks is named (a record changed, removed or\n"
                       "inserted since it was written); with the line's server, also the\n"
                       "records it has not got yet (unforwarded: run log sync). One\n"
                       "\"key: value\" line each.\n\n"
                       "Exit codes: 0 all is well, 1 a fault found or the database cannot be\n"
                       "read, 2 bad usage.\n") +
        QLatin1String(Database));
    const int parsed = parse(parser, arguments, io);
    if (parsed >= 0)
        return parsed;
    TraceCheck check;
    QString error;
    // Printed before the check, so the path is known even when the database cannot be read.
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
    // Each pair is the first and last missing number: 7 and 7 print as 7, 7 and 9 as 7-9.
    for (const auto &gap : check.gaps)
        gaps << (gap.first == gap.second ? QString::number(gap.first)
                                         : QStringLiteral("%1-%2").arg(gap.first).arg(gap.second));
    io.out << "missing ids: " << (gaps.isEmpty() ? QStringLiteral("none") : gaps.join(", "))
           << '\n';
    // Three outcomes: records without a chain, no breaks, or a list of breaks; for the last the
    // loop below writes one line per break instead.
    if (check.exists && check.records > 0 && !check.chained)
        io.out << "chain: none yet (an older file: chained when next written)\n";
    else if (check.breaks.isEmpty())
        io.out << "chain: ok\n";
    for (const TraceChainBreak &b : check.breaks)
        io.out << chainLine(b) << '\n';
    if (!check.serverUnchecked.isEmpty())
        io.out << "server chain: not checked: " << check.serverUnchecked << '\n';
    io.out << "spooled: " << check.spooled << '\n';
    if (check.spoolBad > 0)
        io.out << "spool lines not readable: " << check.spoolBad << '\n';
    io.out << "spool: " << QDir::toNativeSeparators(TraceLog::spoolPath()) << '\n';
    if (!server.isEmpty())
        io.out << "unforwarded: " << check.unforwarded << '\n';
    // The same test gives the printed result and the exit code, so a script may go by either.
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
    // Without a server there is nothing to forward, which counts as success.
    if (server.isEmpty()) {
        io.out << "server: none\n";
        return Success;
    }
    io.out << "database: " << QDir::toNativeSeparators(TraceLog::databasePath()) << '\n';
    io.out << "server: " << server << '\n';
    qint64 forwarded = 0;
    QString error;
    const bool ok = TraceLog::sync(forwarded, error);
    // Printed after a failure too, so a run that stopped midway still shows the count it reached.
    io.out << "forwarded: " << forwarded << '\n';
    TraceCheck check;
    QString unread;
    // Success means none are left, so 0 needs no query. After a failure the rest is looked up with
    // a check; if that fails as well, the line is left out and its error dropped, since the reason
    // from sync is the one reported below.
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
