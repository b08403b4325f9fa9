// kelvo-tool: the programmer window's work from the command line. One table
// lists every command: its words, its synopsis for the usage text, and the
// function that runs it. A group given without its subcommand lists them.
#include "commands.h"
#include "logcommands.h"
#include "seriescommands.h"
#include "signcommands.h"
#include "update/appversion.h"
#include "vireocommands.h"
#include "zelkocommands.h"

#include "platform/language.h"
#include "station/tracelog.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdio>

#ifdef KELVO_DEMO
#include "update/updatesettings.h"
#endif

namespace {

using Handler = int (*)(const QStringList &, KelvoTool::Console &);

// A row's words serve both to find the command and to print its usage line, so an edit here
// changes what users must type and what they read, together.
struct Command
{
    // Split at each single space and compared word by word, so exactly one space may stand between
    // words. More than two words work too: "vireo eeprom read" sits in the group "vireo eeprom",
    // itself inside "vireo".
    const char *words;    // "blx create": the group, then the subcommand
    // Empty when nothing follows the words, but not null: groupUsage reads its first character.
    const char *synopsis; // the rest of the usage line
    const char *summary;
    // Gets the whole argument list, program name at 0 and the command's words after it, with a
    // leading --db already taken out. Its return value becomes the exit code.
    Handler run;
};

// Row order is the order of the listings, and the last row of a group becomes the example in that
// group's usage. No row's words may be the beginning of another's: main runs the shortest full
// match, so a row "zelko list" would not be reached behind "zelko".
const Command Commands[] = {
    {"hex2bin", "FILE.hex", "Intel HEX to binary, .bin written beside", KelvoTool::hex2bin},
    {"merge", "--model NAME BOOT APP -o OUT", "boot/app merge for an IAP model", KelvoTool::merge},
    {"blx create", "--sn HEX|--series NAME --count N IN.bin -o DIR", "pack a BLX file",
     KelvoTool::blxCreate},
    {"blx info", "FILE.blx", "show a BLX file's header and image", KelvoTool::blxInfo},
    {"crc", "FILE", "CRC-16/XMODEM of a file", KelvoTool::crc},
    {"pkg pack", "--ini F --bin F --txt F -o OUT.pkg", "pack a configuration package",
     KelvoTool::pkgPack},
    {"pkg unpack", "IN.pkg -d DIR", "write vireo.ini, DEMO.bin, eeprom.txt into DIR",
     KelvoTool::pkgUnpack},
    {"vireo list", "[--json]", "the attached Vireo programmers", KelvoTool::vireoList},
    {"vireo program", "IMAGE --model M [options] [--device PATH | --serial SN | --all]",
     "program the chip (online download)", KelvoTool::vireoOperation},
    {"vireo store", "IMAGE --model M [options]", "store image and options for offline burning",
     KelvoTool::vireoOperation},
    {"vireo blank", "--model M", "blank check", KelvoTool::vireoOperation},
    {"vireo erase", "--model M", "erase the chip", KelvoTool::vireoOperation},
    {"vireo checksum", "--model M", "read the checksum", KelvoTool::vireoOperation},
    {"vireo rolling-code", "--model M", "read the rolling code", KelvoTool::vireoOperation},
    {"vireo sn", "", "read the serial number", KelvoTool::vireoOperation},
    {"vireo eeprom read", "--model M", "read the EEPROM", KelvoTool::vireoOperation},
    {"vireo eeprom write", "FILE --model M", "write the EEPROM", KelvoTool::vireoOperation},
    {"vireo version", "", "the programmer's firmware version", KelvoTool::vireoOperation},
    {"vireo iap", "APP --model M [--offline]", "IAP upgrade of the MCU through its bootloader",
     KelvoTool::vireoOperation},
    {"vireo read-flash", "--model M [--out FILE]", "read the chip's flash",
     KelvoTool::vireoOperation},
    {"vireo firmware-update", "FILE", "the programmer's firmware (FILE.sig beside it)",
     KelvoTool::vireoOperation},
    {"zelko", "OPERATION [options] --device PATH",
     "list, program, store, erase, read back (see its --help)", KelvoTool::zelko},
    {"log export", "[--since DATE] [--csv|--json]", "write the traceability records",
     KelvoTool::logExport},
    {"log stats", "[--by KEY]... [--since DATE] [--json]",
     "count the outcomes per day and model, or per --by KEY; chips and read-backs apart",
     KelvoTool::logStats},
    {"log check", "", "integrity, spooled records and gaps of the records", KelvoTool::logCheck},
    {"log sync", "", "forward the records the line's server lacks", KelvoTool::logSync},
    {"series create", "NAME --first HEX --step HEX --last HEX [--kind rolling|sn]",
     "make a series of rolling codes or SNs", KelvoTool::seriesCreate},
    {"series list", "[--json]", "the code series and how many codes are left",
     KelvoTool::seriesList},
    {"series show", "NAME [--json]", "a series and where each lease of it went",
     KelvoTool::seriesShow},
    {"keygen", "[-o NAME]", "make a key pair for signing updates", KelvoTool::keygen},
    {"sign", "--key PRIVATE.pem FILE", "write FILE.sig for the update server", KelvoTool::sign},
};

QStringList wordsOf(const Command &command)
{
    return QString::fromLatin1(command.words).split(QLatin1Char(' '));
}

// Asked only about the first word and the word after an incomplete group. In "crc --help" the row
// matches first, and the handler receives --help itself.
bool isHelp(const QString &word)
{
    return word == QLatin1String("--help") || word == QLatin1String("-h");
}

// The lines of the commands under prefix, without the prefix's words.
QString commandLines(const QStringList &prefix)
{
    QString lines;
    // An empty prefix matches every row, which gives the full list. A row shorter than the prefix
    // yields fewer words from mid() and so compares unequal, without reading past its end.
    for (const Command &command : Commands) {
        const QStringList words = wordsOf(command);
        if (words.mid(0, prefix.size()) != prefix)
            continue;
        // Under the prefix "vireo" the row "vireo eeprom read" is listed as "eeprom read".
        lines +=
            KelvoTool::usageLine(words.mid(prefix.size()).join(QLatin1Char(' ')),
                                 QLatin1String(command.synopsis), QLatin1String(command.summary));
    }
    return lines;
}

const char ExitCodes[] = "Exit codes: 0 done, 1 refused or failed, 2 bad usage, 3 no programmer,\n"
                         "4 no permission to open the programmer, 5 programmer busy (driven by\n"
                         "another program), 6 a traceability record lost; 128 + N when ended\n"
                         "by signal N.\n";

const char DbHelp[] =
    "\nGlobal option, before the command:\n"
    "  --db URL|PATH  the record store for this run, in place of KELVO_TRACE_DB and\n"
    "                 /trace/database: a SQLite file, or the line's PostgreSQL server\n"
    "                 postgresql://user@host:port/dbname (?host=/socket/dir allowed;\n"
    "                 no password: ~/.pgpass, peer or certificate authentication).\n"
    "                 With a server, records go to the local file first and are\n"
    "                 forwarded from there.\n";

// --db URL|PATH or --db=URL|PATH before the command: taken out of the
// arguments into KELVO_TRACE_DB, which every record and reading command
// follows. False after a usage error.
bool takeDatabase(QStringList &arguments, KelvoTool::Console &io)
{
    // value(1) gives an empty string when there is no argument, which falls through to the last
    // branch. Only this position is looked at; a --db after the command stays in the list for the
    // command's handler.
    const QString first = arguments.value(1);
    QString value;
    if (first == QLatin1String("--db")) {
        // The size is tested first, so at(2) is in range when it is read.
        if (arguments.size() < 3 || arguments.at(2).isEmpty()) {
            io.err << "kelvo-tool: --db takes a file path or a postgresql:// URL\n";
            return false;
        }
        value = arguments.at(2);
        // Removes indexes 1 and 2, the end being exclusive: "kelvo-tool --db a.db log stats"
        // becomes "kelvo-tool log stats", and the command is at index 1 again.
        arguments.erase(arguments.begin() + 1, arguments.begin() + 3);
    } else if (first.startsWith(QLatin1String("--db="))) {
        // 5 is the length of "--db=".
        value = first.mid(5);
        arguments.removeAt(1);
    } else {
        return true;
    }
    // An empty answer means the value is accepted. Asking before qputenv leaves the environment as
    // it was when the value is refused.
    const QString refused = TraceLog::urlRefusal(value);
    if (!refused.isEmpty()) {
        io.err << "kelvo-tool: --db: " << refused << '\n';
        return false;
    }
    // Changes the environment of this process, not of the calling shell, and must happen before a
    // handler runs.
    qputenv("KELVO_TRACE_DB", QFile::encodeName(value));
    return true;
}

QString usage()
{
    return QStringLiteral(
               "Usage: kelvo-tool [--db URL|PATH] COMMAND [options] ...\n\nCommands:\n") +
           commandLines({}) + QLatin1String(DbHelp) +
           QStringLiteral("\nEach command takes --help. Results are \"key: value\" lines on "
                          "stdout;\nerrors go to stderr. ") +
           QLatin1String(ExitCodes);
}

// Expects a group that begins at least one row, as main passes it; otherwise the list and the
// example come out empty.
QString groupUsage(const QStringList &group)
{
    const QString name = group.join(QLatin1Char(' '));
    // Overwritten by each matching row, so the last one stays: for "log" the example is "log
    // sync", for "series" it is "series show NAME [--json]". An empty synopsis adds no trailing
    // space.
    QString last;
    for (const Command &command : Commands)
        if (wordsOf(command).mid(0, group.size()) == group)
            last = QLatin1String(command.words) +
                   (*command.synopsis ? QStringLiteral(" ") + QLatin1String(command.synopsis)
                                      : QString());
    // The programmers' groups read as kelvo-tool zelko --help does.
    const bool programmer = group == QStringList{QStringLiteral("vireo")};
    // Only the group "vireo" alone counts as the programmer's; "vireo eeprom" gets the SUBCOMMAND
    // wording. The lower-case form is used again in the closing sentence.
    const QString kind = programmer ? QStringLiteral("OPERATION") : QStringLiteral("SUBCOMMAND");
    // Each arg() applies to its own literal only, so a percent sign in the command lines would not
    // be taken for a placeholder.
    QString text =
        QStringLiteral("Usage: kelvo-tool %1 %2 [options] ...\n\n%3:\n")
            .arg(name, kind,
                 programmer ? QStringLiteral("Operations") : QStringLiteral("Subcommands")) +
        commandLines(group) +
        QStringLiteral("\nEach %1 takes --help, and names its exit codes there.\n"
                       "Example: kelvo-tool %2\n")
            .arg(kind.toLower(), last);
    if (programmer)
        text += QLatin1Char('\n') + KelvoTool::vireoGroupHelp();
    return text;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelvo-tool"));
    QCoreApplication::setApplicationVersion(AppVersion::text());

    // Both streams buffer and write out the rest when main returns and destroys them, so a handler
    // should return its code rather than call exit().
    QTextStream out(stdout);
    QTextStream err(stderr);
    // Without a fixed codec Qt 5 takes the locale's, and under a plain C locale Chinese text would
    // be lost.
    out.setCodec("UTF-8");
    err.setCodec("UTF-8");
    // Refers to the two streams, which cannot be copied, so it must not outlive them.
    KelvoTool::Console io{out, err};
    // A script sees the texts in the language its environment asks for.
    if (!Language::apply(Language::fromLocale()))
        err << "kelvo-tool: the English texts could not be loaded, texts stay in Chinese\n";
#ifdef KELVO_DEMO
    // Emulated chips are not production: their records go to a file of their own.
    TraceLog::useDemoDatabase();
    // A firmware signed with the demo key, which only the demo programs
    // trust, for their own run only.
    QFile demoKey(QStringLiteral(KELVO_DEMO_UPDATE_ROOT "/keys/DEMO-ONLY-public-key.txt"));
    // At most 64 bytes are read, and trimmed() drops a line end among them. When the file does not
    // open, the trust settings are left alone.
    if (demoKey.open(QIODevice::ReadOnly))
        UpdateSettings::setTrustForThisRun(QString::fromLatin1(demoKey.read(64).trimmed()),
                                           QString());
#endif

    // A copy of the list that takeDatabase edits in place; everything below counts its positions
    // after that.
    QStringList arguments = QCoreApplication::arguments();
    // Comes before help and version, so a refused --db ends the run even when --help follows it.
    if (!takeDatabase(arguments, io))
        return KelvoTool::UsageError;
    const QString command = arguments.value(1);
    // Also true for an empty string given as the command. Usage shown for want of a command goes
    // to stderr with an error code, while usage asked for goes to stdout with success.
    if (command.isEmpty()) {
        err << usage();
        return KelvoTool::UsageError;
    }
    if (isHelp(command)) {
        out << usage();
        return KelvoTool::Success;
    }
    if (command == QLatin1String("--version")) {
        out << "kelvo-tool " << AppVersion::text() << '\n';
        return KelvoTool::Success;
    }

    // The longest group of words that names commands, then the command
    // those words name in full.
    QStringList group;
    // Tries one word more each round, from index 1 to pass over the program name. "vireo eeprom
    // write F" matches groups at n = 1 and n = 2 and runs at n = 3. "log foo" leaves the group
    // "log" and stops at n = 2.
    for (int n = 1; n < arguments.size(); ++n) {
        const QStringList words = arguments.mid(1, n);
        bool names = false;
        for (const Command &c : Commands) {
            const QStringList commandWords = wordsOf(c);
            if (commandWords == words)
                return c.run(arguments, io);
            // Collected over all rows instead of stopping at the first, since a later row may
            // still be the full match.
            names = names || commandWords.mid(0, n) == words;
        }
        // When no row begins with these words, none can begin with more of them.
        if (!names)
            break;
        group = words;
    }
    // Empty only when the very first word begins no row, so there is no group to describe and the
    // whole usage is shown.
    if (group.isEmpty()) {
        err << "kelvo-tool: unknown command \"" << command << "\"\n\n" << usage();
        return KelvoTool::UsageError;
    }
    // One is added for the program name at index 0. The result is empty when the group was the end
    // of the line, as in a bare "log"; then the group's usage appears without a complaint about an
    // unknown word.
    const QString next = arguments.value(group.size() + 1);
    if (isHelp(next)) {
        out << groupUsage(group);
        return KelvoTool::Success;
    }
    if (!next.isEmpty())
        err << "kelvo-tool: unknown command \"" << group.join(QLatin1Char(' ')) << ' ' << next
            << "\"\n\n";
    err << groupUsage(group);
    return KelvoTool::UsageError;
}
