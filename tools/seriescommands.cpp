/*
 * Parses the series subcommands, calls the TraceSeries store and prints what comes back, as text
 * or, with --json, as compact JSON. The three commands take the same path: a parser is filled and
 * handed to parseCommand, whose answer of 0 or more ends the command at once; then the store is
 * called, and a store error goes through failed to stderr. seriesJson serves all three, and
 * printSeries the two that show a single series, so a series reads the same whichever command
 * printed it. Nothing is kept between calls.
 */
#include "seriescommands.h"

#include "station/tracelog.h"
#include "station/traceseries.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace KelvoTool {

namespace {

using TraceSeries::Kind;
using TraceSeries::Lease;
using TraceSeries::Series;

// Ends the help text of all three commands; the two leading newlines set it off as a paragraph of
// its own.
const char Location[] =
    "\n\nThe series live with the records: on the line's server when one is set,\n"
    "else in the local record database (KELVO_TRACE_DB, else /trace/database in\n"
    "updataFlag/updata.inf, else ~/.local/share/KelvoProgrammer/trace.sqlite;\n"
    "trace-demo.sqlite for kelvo-tool-demo).";

// Fills the middle of the exit-code line, so that each command names only its own reasons for 1
// while 0 and 2 read the same everywhere.
QString exitCodes(const char *failure)
{
    return QStringLiteral("Exit codes: 0 done, 1 %1, 2 bad usage.").arg(QLatin1String(failure));
}

// The time is converted to UTC first because the Z in the format is plain text and converts
// nothing: 10:00 at two hours ahead of UTC becomes 08:00:00.000Z. An invalid time gives an empty
// string.
QString timeText(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

// The codes go out as text, since an 8-byte serial number can exceed what a JSON number keeps
// exactly. seriesShow adds its leases to the object made here, so a key added here appears in all
// three commands.
QJsonObject seriesJson(const Series &s)
{
    QJsonObject o;
    o.insert(QStringLiteral("name"), s.name);
    o.insert(QStringLiteral("kind"), TraceSeries::kindName(s.kind));
    o.insert(QStringLiteral("first"), TraceSeries::valueText(s.kind, s.first));
    o.insert(QStringLiteral("step"), TraceSeries::valueText(s.kind, s.step));
    o.insert(QStringLiteral("last"), TraceSeries::valueText(s.kind, s.last));
    // A used-up series has no next code: the key stays, with null, so a script can tell this from
    // a code. The text output says "none" instead.
    o.insert(QStringLiteral("next"),
             s.exhausted ? QJsonValue() : QJsonValue(TraceSeries::valueText(s.kind, s.next)));
    // A count above 2^53 does not survive a JSON number: decimal text.
    o.insert(QStringLiteral("remaining"), QString::number(s.remaining()));
    o.insert(QStringLiteral("created_utc"), timeText(s.createdUtc));
    return o;
}

void printSeries(const Series &s, QTextStream &out)
{
    out << "name: " << s.name << '\n';
    out << "kind: " << TraceSeries::kindName(s.kind) << '\n';
    out << "first: " << TraceSeries::valueText(s.kind, s.first) << '\n';
    out << "step: " << TraceSeries::valueText(s.kind, s.step) << '\n';
    out << "last: " << TraceSeries::valueText(s.kind, s.last) << '\n';
    out << "next: "
        << (s.exhausted ? QStringLiteral("none") : TraceSeries::valueText(s.kind, s.next)) << '\n';
    out << "remaining: " << s.remaining() << '\n';
    out << "created: " << timeText(s.createdUtc) << '\n';
}

// Returns the exit code as well as printing, so that a caller can end with one return statement.
// The message goes to stderr and leaves stdout to the data.
int failed(Console &io, const QString &error)
{
    io.err << "kelvo-tool: " << error << '\n';
    return Failure;
}

} // namespace

// Checks kind and codes, stores the series, then reads it back and prints the stored one. Any
// usage error returns before the store is called.
int seriesCreate(const QStringList &arguments, Console &io)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Makes a code series: the codes FIRST, FIRST+STEP, ... up to LAST, in hex.\n"
                       "A rolling-code series (the default) holds 4-byte codes, an SN series\n"
                       "8-byte serial numbers. NAME: 1 to 32 letters, digits, '-' and '_', with\n"
                       "a '-' or '_' not first (so that the windows' rolling-code and SN fields\n"
                       "tell a series name from a value typed). Prints the series as \"key: value\"\n"
                       "lines.") +
        QLatin1String(Location));
    parser.addPositionalArgument(QStringLiteral("series create"), QStringLiteral("(this command)"),
                                 QStringLiteral("series create"));
    parser.addPositionalArgument(QStringLiteral("NAME"), QStringLiteral("The series' name."));
    const QCommandLineOption first(QStringLiteral("first"), QStringLiteral("The first code (hex)."),
                                   QStringLiteral("HEX"));
    const QCommandLineOption step(QStringLiteral("step"),
                                  QStringLiteral("From one code to the next (hex, at least 1)."),
                                  QStringLiteral("HEX"));
    const QCommandLineOption last(QStringLiteral("last"),
                                  QStringLiteral("The last code the series may give (hex)."),
                                  QStringLiteral("HEX"));
    const QCommandLineOption kind(QStringLiteral("kind"),
                                  QStringLiteral("rolling (the default) or sn."),
                                  QStringLiteral("rolling|sn"), QStringLiteral("rolling"));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("One JSON object."));
    parser.addOptions({first, step, last, kind, json});
    QStringList names;
    // The 2 stands for the two words "series create", which come before the one NAME required. A
    // result below 0 means go on, and then names holds exactly that one entry, so names.first()
    // below is valid.
    const int parsed = parseCommand(parser, arguments, 2, 1, 1, names, io,
                                    exitCodes("refused, or the store cannot be written"));
    if (parsed >= 0)
        return parsed;
    Series s;
    s.name = names.first();
    // The kind must be known before the codes are read, because parseValue needs it to decide how
    // many digits a code may have.
    if (!TraceSeries::kindNamed(parser.value(kind), &s.kind)) {
        io.err << "kelvo-tool: --kind takes rolling or sn, not \"" << parser.value(kind) << "\"\n";
        return UsageError;
    }
    // Ties each required option to the field it fills, so that one loop can check all three. The
    // entries refer to the options and to s, which must outlive the loop.
    const struct
    {
        const QCommandLineOption &option;
        quint64 *value;
    } values[] = {{first, &s.first}, {step, &s.step}, {last, &s.last}};
    // Stops at the first option that is missing or malformed, in the order first, step, last. The
    // digit limits follow from the code sizes: 4 bytes are 8 hex digits for rolling, 8 bytes are
    // 16 for sn. How the three values relate to one another is not compared here.
    for (const auto &v : values) {
        const QString name = v.option.names().first();
        if (!parser.isSet(v.option)) {
            io.err << "kelvo-tool: series create needs --" << name << "; see --help\n";
            return UsageError;
        }
        if (!TraceSeries::parseValue(s.kind, parser.value(v.option), v.value)) {
            io.err << "kelvo-tool: --" << name << " takes up to " << (s.kind == Kind::Sn ? 16 : 8)
                   << " hex digits, not \"" << parser.value(v.option) << "\"\n";
            return UsageError;
        }
    }
    QString error;
    if (!TraceSeries::create(s, error))
        return failed(io, error);
    // Read back because the command line never supplied the next code or the creation time, which
    // the output needs. If this read fails the exit code is 1, although create has already
    // succeeded. The leases are required by the call but not printed.
    QVector<Lease> leases;
    if (!TraceSeries::show(s.name, s, leases, error))
        return failed(io, error);
    if (parser.isSet(json))
        io.out << QJsonDocument(seriesJson(s)).toJson(QJsonDocument::Compact) << '\n';
    else
        printSeries(s, io.out);
    return Success;
}

// Reads every series at once and prints a table or JSON lines. With no series the table is its
// heading alone and the JSON output is empty; both end with Success.
int seriesList(const QStringList &arguments, Console &io)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Lists the code series by name, one line each: name, kind, first,\n"
                       "step, last, the next code (\"none\" when used up) and how many are left.\n"
                       "--json prints one JSON object per series and line.") +
        QLatin1String(Location));
    parser.addPositionalArgument(QStringLiteral("series list"), QStringLiteral("(this command)"),
                                 QStringLiteral("series list"));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("One JSON object per series."));
    parser.addOption(json);
    QStringList none;
    const int parsed =
        parseCommand(parser, arguments, 2, 0, 0, none, io, exitCodes("the store cannot be read"));
    if (parsed >= 0)
        return parsed;
    QVector<Series> all;
    QString error;
    if (!TraceSeries::list(all, error))
        return failed(io, error);
    if (parser.isSet(json)) {
        // Compact JSON contains no line breaks, which is what makes one object per line hold for a
        // script reading line by line.
        for (const Series &s : all)
            io.out << QJsonDocument(seriesJson(s)).toJson(QJsonDocument::Compact) << '\n';
        return Success;
    }
    // Starts at 4, the length of the heading "name", and grows to the longest name: with names of
    // 3 and 12 characters the column is 12 wide.
    int width = 4;
    for (const Series &s : all)
        width = qMax(width, s.name.size());
    // Negative widths align to the left. 7 fits "rolling" and 16 fits an 8-byte code in hex; the
    // last column needs no padding. The rows below repeat these widths, so a change to one must be
    // made in the other.
    io.out << QStringLiteral("%1  %2  %3  %4  %5  %6  %7\n")
                  .arg(QStringLiteral("name"), -width)
                  .arg(QStringLiteral("kind"), -7)
                  .arg(QStringLiteral("first"), -16)
                  .arg(QStringLiteral("step"), -16)
                  .arg(QStringLiteral("last"), -16)
                  .arg(QStringLiteral("next"), -16)
                  .arg(QStringLiteral("remaining"));
    for (const Series &s : all)
        io.out << QStringLiteral("%1  %2  %3  %4  %5  %6  %7\n")
                      .arg(s.name, -width)
                      .arg(TraceSeries::kindName(s.kind), -7)
                      .arg(TraceSeries::valueText(s.kind, s.first), -16)
                      .arg(TraceSeries::valueText(s.kind, s.step), -16)
                      .arg(TraceSeries::valueText(s.kind, s.last), -16)
                      .arg(s.exhausted ? QStringLiteral("none")
                                       : TraceSeries::valueText(s.kind, s.next),
                           -16)
                      .arg(s.remaining());
    return Success;
}

// Fetches the series together with its leases in one store call and prints the series first, then
// the leases in the order the store gave them.
int seriesShow(const QStringList &arguments, Console &io)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Shows a code series and every lease taken from it, oldest first: when,\n"
                       "which station and programmer, the codes (FIRST-LAST), how many, and\n"
                       "what for (store, program, blx; \"/unused\" when the operation failed\n"
                       "or was refused and the codes went to no chip).") +
        QLatin1String(Location));
    parser.addPositionalArgument(QStringLiteral("series show"), QStringLiteral("(this command)"),
                                 QStringLiteral("series show"));
    parser.addPositionalArgument(QStringLiteral("NAME"), QStringLiteral("The series' name."));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("One JSON object, its leases in \"leases\"."));
    parser.addOption(json);
    QStringList names;
    const int parsed = parseCommand(parser, arguments, 2, 1, 1, names, io,
                                    exitCodes("no such series, or the store cannot be read"));
    if (parsed >= 0)
        return parsed;
    Series s;
    QVector<Lease> leases;
    QString error;
    if (!TraceSeries::show(names.first(), s, leases, error))
        return failed(io, error);
    if (parser.isSet(json)) {
        QJsonObject o = seriesJson(s);
        QJsonArray rows;
        // Each lease formats its codes with its own kind, and its count is decimal text for the
        // same reason as "remaining". The uid appears only here, not in the text lines.
        for (const Lease &l : leases) {
            QJsonObject row;
            row.insert(QStringLiteral("time_utc"), timeText(l.timeUtc));
            row.insert(QStringLiteral("station"), l.station);
            row.insert(QStringLiteral("programmer_serial"), l.programmerSerial);
            row.insert(QStringLiteral("first"), TraceSeries::valueText(l.kind, l.first));
            row.insert(QStringLiteral("last"), TraceSeries::valueText(l.kind, l.last));
            row.insert(QStringLiteral("count"), QString::number(l.count));
            row.insert(QStringLiteral("purpose"), l.purpose);
            row.insert(QStringLiteral("uid"), l.uid);
            rows.append(row);
        }
        o.insert(QStringLiteral("leases"), rows);
        io.out << QJsonDocument(o).toJson(QJsonDocument::Compact) << '\n';
        return Success;
    }
    printSeries(s, io.out);
    io.out << "leases: " << leases.size() << '\n';
    // The fields are separated by single spaces, so an empty station or programmer is written as
    // "-"; left blank, it would shift the later fields for a script that splits the line.
    for (const Lease &l : leases)
        io.out << "lease: " << timeText(l.timeUtc) << ' '
               << (l.station.isEmpty() ? QStringLiteral("-") : l.station) << ' '
               << (l.programmerSerial.isEmpty() ? QStringLiteral("-") : l.programmerSerial) << ' '
               << TraceSeries::valueText(l.kind, l.first) << '-'
               << TraceSeries::valueText(l.kind, l.last) << ' ' << l.count << ' ' << l.purpose
               << '\n';
    return Success;
}

} // namespace KelvoTool
