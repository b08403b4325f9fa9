#include "zelkocommands.h"

#include "operationtable.h"
#include "options.h"
#include "platform/programmerlock.h"
#include "platform/serialports.h"
#include "production/models.h"
#include "runner.h"
#include "station/imagejobs.h"
#include "station/zelkosession.h"
#include "update/updatesettings.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSerialPortInfo>
#include <QTemporaryDir>
#include <unistd.h>

namespace KelvoTool {

namespace {

// Joined into the help of each operation by verbHelp(). The last sentence works out, for example,
// to 130 for SIGINT, which is signal 2.
const char Behaviour[] =
    "The window's checks and texts, and a traceability record. The window's\n"
    "texts for refusals and failures also go to stderr, with the programmer's\n"
    "own reply when it sent one. On a terminal a progress bar goes to stderr.\n"
    "SIGINT, SIGTERM or SIGHUP end the running operation as failed (and\n"
    "recorded) and exit with 128 + signal.";

// Ends both the group help and the help of an operation. zelkoList() hands parseCommand() a text
// of its own, because its codes mean slightly different things.
const char ExitCodes[] =
    "Exit codes: 0 done, 1 refused or failed, 2 bad usage, 3 no programmer (the\n"
    "port does not exist, or no port has that serial number), 4 no permission to\n"
    "open the port, 5 the programmer is in use by another program, 6 the\n"
    "traceability record was lost.";

// The name at index 0 of the model box, or an empty string when the box is empty. parse() falls
// back to index 0 as well when --model is not given; the two must stay the same index for the help
// to tell the truth.
QString defaultModel()
{
    return Production::boxNames(Production::ModelBox::Zelko).value(0);
}

// The options of every operation and those of verb (all of them without one).
struct Options
{
    QCommandLineOption device = Option::device(true);
    QCommandLineOption serial = Option::serial();
    QCommandLineOption model =
        Option::model(Production::boxNames(Production::ModelBox::Zelko), defaultModel());
    QCommandLineOption resetRun{QStringLiteral("reset-run"),
                                QStringLiteral("Run the chip after programming.")};
    QCommandLineOption json = Option::json();
    QCommandLineOption eeprom = Option::eeprom();
    QCommandLineOption eraseEeprom = Option::eraseEeprom();
    QCommandLineOption iap{QStringLiteral("iap"), QStringLiteral("IAP download.")};
    QCommandLineOption boot{QStringLiteral("boot"),
                            QStringLiteral("IAP: boot program joined before IMAGE."),
                            QStringLiteral("FILE")};
    QCommandLineOption count = Option::count();
    QCommandLineOption rolling = Option::rolling();
    QCommandLineOption series = Option::series();
    QCommandLineOption verify = Option::verify();
    QCommandLineOption package = Option::package();

    // takes: the operation's Takes; ~0u for every option.
    void addTo(QCommandLineParser &parser, unsigned takes) const
    {
        parser.addOptions({device, serial, model, resetRun, json});
        if (takes & Download)
            parser.addOptions({iap, boot, eeprom, package});
        if (takes & Store)
            parser.addOptions({count, rolling, series, verify});
        if (takes & EraseEeprom)
            parser.addOption(eraseEeprom);
    }
};

// "Usage: kelvo-tool [options] zelko ..." names the program as started.
QString helpOf(QCommandLineParser &parser, const QString &program)
{
    QString text = parser.helpText();
    // Replaces the first occurrence alone, which is the one in the usage line at the head of the
    // text. Started as /usr/bin/kelvo-tool, the line still reads kelvo-tool. When the name is not
    // found, at is -1 and the text stays as it is.
    const int at = text.indexOf(program);
    if (at >= 0)
        text.replace(at, program.size(), QStringLiteral("kelvo-tool"));
    return text;
}

// kelvo-tool zelko alone, or with --help: the operations, then the
// options they all take, as kelvo-tool vireo lists its subcommands.
QString groupHelp(const QString &program)
{
    QString text = QStringLiteral("Usage: kelvo-tool zelko OPERATION [options] ...\n\n"
                                  "Runs one operation of the Zelko window on the programmer at "
                                  "--device\n(115200 8N1).\n\nOperations:\n");
    text += usageLine(QStringLiteral("list"), QStringLiteral("[--json]"),
                      QStringLiteral("the serial ports"));
    // Rows without the Offered bit are left out here, and parse() treats their words as an unknown
    // operation, so the list and the parser agree.
    for (const ToolOperation &row : toolOperations())
        if (row.zelko & Offered)
            text += usageLine(QLatin1String(row.words),
                              row.file ? QLatin1String(row.file) + QStringLiteral(" [options]")
                                       : QStringLiteral("[options]"),
                              QLatin1String(row.summary));
    // This parser never parses anything; it is there to format the common options in the same
    // layout as the operations' own help.
    QCommandLineParser parser;
    Options().addTo(parser, 0);
    parser.addHelpOption();
    QString options = helpOf(parser, program);
    // Cuts off the usage line that Qt puts before the options, as this text already has one. If
    // the heading were not found, mid(-1) would keep the whole text.
    options = options.mid(options.indexOf(QLatin1String("Options:")));
    // The example takes the fourth model name, index 3; value() gives an empty string if the box
    // has fewer. arg() applies to this literal alone, before the joining, so a percent sign in the
    // texts that follow is left untouched.
    return text +
           QStringLiteral("\nEach operation takes --help, and names its exit codes there.\n"
                          "Example: kelvo-tool zelko --device /dev/ttyUSB0 program fw.hex "
                          "--model %1\n\n")
               .arg(Production::boxNames(Production::ModelBox::Zelko).value(3)) +
           Option::targetHelp(QStringLiteral("kelvo-tool zelko list")) + QStringLiteral("\n\n") +
           options + QLatin1Char('\n') + QLatin1String(ExitCodes) + QLatin1Char('\n');
}

QString verbHelp(const ToolOperation &verb, const QString &program)
{
    QCommandLineParser parser;
    const QString words = QStringLiteral("zelko ") + QLatin1String(verb.words);
    parser.setApplicationDescription(QString::fromUtf8(verb.zelkoHelp) + QStringLiteral("\n\n") +
                                     QLatin1String(Behaviour) + QStringLiteral("\n\n") +
                                     Option::targetHelp(QStringLiteral("kelvo-tool zelko list")));
    // Registered so that the usage line shows the command words in their place before the file.
    // Nothing is parsed with this parser.
    parser.addPositionalArgument(words, QStringLiteral("(this command)"), words);
    if (verb.file)
        parser.addPositionalArgument(QLatin1String(verb.file),
                                     (verb.zelko & Download) ? QStringLiteral("Firmware image.")
                                                             : QStringLiteral("EEPROM text file."));
    // Shows the options this operation takes, while parse() registers them all.
    Options().addTo(parser, verb.zelko);
    parser.addHelpOption();
    return helpOf(parser, program) + QLatin1Char('\n') + QLatin1String(ExitCodes) +
           QLatin1Char('\n');
}

struct Parsed
{
    bool list = false;
    Station::Job job;
    bool json = false;
    QString port;
    QString serial;   // --serial, as given
    QString notFound; // why no port was found for --serial
    QString refusal;  // the package refused: recorded, nothing sent
    Station::Failure refusalCode = Station::Failure::None;
    // The files a --package job names, kept until it has run.
    std::shared_ptr<QTemporaryDir> packageFiles;
};

// Returns the exit code, so that a check in parse() can print its reason and leave in one
// statement.
int usage(Console &io, const QString &text)
{
    io.err << "kelvo-tool: zelko: " << text << '\n';
    return UsageError;
}

// The port of the USB serial adapter with that serial number; empty when
// none is attached.
QString portWithSerial(const QString &serial)
{
    // An empty serial must match nothing: adapters without a serial number report an empty one,
    // and the first of them would be picked. If two ports share a number, the first listed wins.
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        if (!serial.isEmpty() && info.serialNumber() == serial)
            return info.systemLocation();
    return QString();
}

// Looks up the serial number to report when the port was given by path. Empty when the port is not
// listed or its adapter has no number.
QString serialOfPort(const QString &port)
{
    // Resolves links, so a link to /dev/ttyUSB0 finds that adapter; a bare ttyUSB0 matches by port
    // name instead. The result is empty for a file that does not exist, hence the check before it
    // is compared.
    const QString real = QFileInfo(port).canonicalFilePath();
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        if (info.systemLocation() == port || info.portName() == port ||
            (!real.isEmpty() && info.systemLocation() == real))
            return info.serialNumber();
    return QString();
}

// Fills parsed from the options and words; -1 to go on, else the exit code.
int parse(const QStringList &arguments, Parsed &parsed, Console &io)
{
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("zelko"), QString());
    const Options o;
    o.addTo(parser, ~0u);
    const QCommandLineOption help = parser.addHelpOption();
    if (!parser.parse(arguments))
        return usage(io, parser.errorText());

    QStringList words = parser.positionalArguments().mid(1);
    if (words.value(0) == QLatin1String("list")) {
        parsed.list = true;
        return -1;
    }
    const ToolOperation *verb = toolOperationOf(words);
    if (verb && !(verb->zelko & Offered))
        verb = nullptr;
    if (verb)
        words = words.mid(QString::fromLatin1(verb->words).count(QLatin1Char(' ')) + 1);
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        io.out << (verb ? verbHelp(*verb, arguments.first()) : groupHelp(arguments.first()));
        return Success;
    }
    if (!verb && words.isEmpty()) {
        // The group alone lists its operations, like the other groups.
        io.err << groupHelp(arguments.first());
        return UsageError;
    }
    if (!verb)
        return usage(io, QStringLiteral("unknown operation \"%1\"; see --help")
                             .arg(words.join(QLatin1Char(' '))));
    const bool fromPackage = parser.isSet(o.package);
    if (fromPackage && !(verb->zelko & Download))
        return usage(io, QStringLiteral("--package goes with program and store"));
    if (fromPackage && !words.isEmpty())
        return usage(io, QStringLiteral("--package takes the place of IMAGE: give one of them"));
    const int files = verb->file && !fromPackage ? 1 : 0;
    if (words.size() != files || (files && words.first().isEmpty()))
        return usage(io, QStringLiteral("%1 takes %2; see --help")
                             .arg(QLatin1String(verb->words),
                                  files ? QStringLiteral("one file") : QStringLiteral("no file")));
    Station::Job &job = parsed.job;
    job.operation = verb->operation;
    const bool download = verb->zelko & Download;
    const bool store = verb->zelko & Store;
    if (fromPackage) {
        for (const QCommandLineOption *carried : {&o.model, &o.eeprom, &o.eraseEeprom, &o.count,
                                                  &o.rolling, &o.series, &o.iap, &o.boot})
            if (parser.isSet(*carried))
                return usage(io, QStringLiteral("--%1 does not go with --package: the package "
                                                "carries the model, the production options, "
                                                "the EEPROM and the image (a standard "
                                                "download)")
                                     .arg(carried->names().first()));
    }
    if (download)
        job.imagePath = words.value(0);
    if (job.operation == Station::Operation::EepromWrite) {
        job.eeprom = true;
        job.eepromPath = words.value(0);
    }

    // One port a run: --device (or its old name --port; the last one
    // given, as --port always was) or --serial.
    const QStringList ports = parser.values(o.device);
    const QStringList serials = parser.values(o.serial);
    if (serials.size() > 1 || (!serials.isEmpty() && !ports.isEmpty()))
        return usage(io, QStringLiteral("one programmer a run: --device PATH or --serial SN "
                                        "(several ports: one kelvo-tool each)"));
    if (!serials.isEmpty()) {
        parsed.serial = serials.first();
        parsed.port = portWithSerial(parsed.serial);
        if (parsed.port.isEmpty())
            parsed.notFound =
                QStringLiteral("no serial port with the serial number %1 (see zelko list)")
                    .arg(parsed.serial);
    } else {
        parsed.port = ports.value(ports.size() - 1);
        if (parsed.port.isEmpty())
            return usage(io, QStringLiteral("--device PATH (or --serial SN) is needed"));
    }
    if (fromPackage) {
        Station::PackageJob packaged = Station::jobFromPackage(
            parser.value(o.package), verb->operation, Station::Programmer::Zelko);
        job = packaged.job;
        parsed.refusal = packaged.refusal;
        parsed.refusalCode = packaged.refusalCode;
        parsed.packageFiles = packaged.files;
        job.resetRun = parser.isSet(o.resetRun);
        job.verify = parser.isSet(o.verify);
        if (job.verify && !store)
            return usage(io, QStringLiteral("--verify goes with store: the programmer's checksum "
                                            "covers the stored image, not an online download"));
        parsed.json = parser.isSet(o.json);
        return -1;
    }
    job.model = &Production::boxModel(Production::ModelBox::Zelko, 0);
    if (parser.isSet(o.model)) {
        job.model = Production::modelAt(
            Production::ModelBox::Zelko,
            Production::boxIndexOf(Production::ModelBox::Zelko, parser.value(o.model)));
        if (!job.model)
            return usage(io, QStringLiteral("unknown model \"%1\"").arg(parser.value(o.model)));
    }
    if ((parser.isSet(o.iap) || parser.isSet(o.boot)) && !download)
        return usage(io, QStringLiteral("--iap and --boot go with program and store"));
    if ((parser.isSet(o.count) || parser.isSet(o.rolling) || parser.isSet(o.series)) && !store)
        return usage(io, QStringLiteral("--count, --rolling and --series go with store"));
    if (parser.isSet(o.eeprom) && !download)
        return usage(io, QStringLiteral("--eeprom goes with program and store"));
    if (parser.isSet(o.eraseEeprom) && !(verb->zelko & EraseEeprom))
        return usage(io, QStringLiteral("--erase-eeprom goes with erase"));
    if (parser.isSet(o.boot) && !parser.isSet(o.iap))
        return usage(io, QStringLiteral("--boot needs --iap"));
    if (parser.isSet(o.verify) && !store)
        return usage(io, QStringLiteral("--verify goes with store: the programmer's checksum "
                                        "covers the stored image, not an online download"));
    if (parser.isSet(o.verify) && parser.isSet(o.iap))
        return usage(io, QStringLiteral("--verify goes with a standard store: IAP mode has no "
                                        "checksum read"));

    job.resetRun = parser.isSet(o.resetRun);
    job.iap = parser.isSet(o.iap);
    job.boot = parser.isSet(o.boot);
    job.bootPath = parser.value(o.boot);
    if (parser.isSet(o.eeprom)) {
        job.eeprom = true;
        job.eepromPath = parser.value(o.eeprom);
    }
    job.eraseEeprom = parser.isSet(o.eraseEeprom);
    job.burnLimit = parser.isSet(o.count);
    job.burnCount = parser.value(o.count);
    QString error;
    if (!Option::rollingInto(parser, job, error))
        return usage(io, error);
    job.verify = parser.isSet(o.verify);
    parsed.json = parser.isSet(o.json);
    return -1;
}

} // namespace

int zelko(const QStringList &arguments, Console &io)
{
    Parsed p;
    const int parsed = parse(arguments, p, io);
    if (parsed >= 0)
        return parsed;
    if (p.list)
        return zelkoList(arguments, io);

    std::vector<Part> parts(1);
    Part &part = parts.front();
    part.path = p.port;
    part.serial = p.serial.isEmpty() ? serialOfPort(p.port) : p.serial;
    const auto notReached = [&](const char *result, const QString &failure, Station::Failure why) {
        part.result = QLatin1String(result);
        part.failure = failure;
        part.failureCode = why;
        return report(parts, p.job, zelkoVoice(), p.json, io);
    };
    if (!p.notFound.isEmpty())
        return notReached("no-programmer", p.notFound, Station::Failure::NoProgrammer);

    auto session = std::make_unique<ZelkoSession>();
    PortOpenFailure why = PortOpenFailure::Busy;
    if (!session->open(p.port, &why)) {
        if (!session->lockRefusal().isEmpty())
            return notReached("busy", session->lockRefusal(), Station::Failure::Busy);
        if (why == PortOpenFailure::Gone) {
            // Taken as a path; a serial number given by mistake is named.
            const QString meant = portWithSerial(p.port);
            return notReached("no-programmer",
                              ZelkoSession::portFailureText(why) +
                                  (meant.isEmpty() ? QString()
                                                   : QStringLiteral(" (%1 is the serial number "
                                                                    "of %2: use --serial %1)")
                                                         .arg(p.port, meant)),
                              Station::Failure::NoProgrammer);
        }
        if (why == PortOpenFailure::NoPermission)
            return notReached("no-permission", ZelkoSession::portFailureText(why),
                              Station::Failure::NoPermission);
        return notReached("failed", ZelkoSession::portFailureText(why),
                          Station::Failure::OpenFailed);
    }
    // On a terminal the window's message lines go to stderr, above the bar.
    if (::isatty(STDERR_FILENO) == 1 && !p.json)
        QObject::connect(session.get(), &ZelkoSession::messageLine,
                         [&io](const QString &line, bool) {
                             io.err << "\r\033[K" << line << '\n';
                             io.err.flush();
                         });
    part.session = std::move(session);
    part.refusal = p.refusal;
    part.refusalCode = p.refusalCode;
    return run(parts, p.job, zelkoVoice(), p.json, io);
}

int zelkoList(const QStringList &arguments, Console &io)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Lists the serial ports a Zelko may be on: the system's ports by name, then\n"
        "the extra paths the window's settings add (/ports/extra in updata.inf).\n"
        "Prints, for each:\n"
        "  device: <path>\n"
        "  serial: <USB serial number, when it has one>\n"
        "  description: <what the system calls the adapter, when it says>\n"
        "  access: no permission   (when this user may not open it)\n"
        "  access: busy: <who>     (when another program drives it)\n"
        "Nothing is sent to a port: what answers on it is not asked.\n"
        "--json prints one JSON object per port and line."));
    parser.addPositionalArgument(QStringLiteral("zelko list"), QStringLiteral("(this command)"),
                                 QStringLiteral("zelko list"));
    const QCommandLineOption json = Option::json();
    parser.addOption(json);
    QStringList files;
    const int parsed = parseCommand(parser, arguments, 2, 0, 0, files, io,
                                    QStringLiteral("Exit codes: 0 listed, 2 bad usage, 3 no "
                                                   "serial port, 4 one of them may not be "
                                                   "opened by this user."));
    if (parsed >= 0)
        return parsed;

    const QStringList extra = extraPortPaths(
        UpdateSettings::readText(UpdateSettings::appFilePath(), QStringLiteral("/ports/extra")));
    const QStringList names = serialPortNames(extra);
    if (names.isEmpty()) {
        io.err << "kelvo-tool: no serial port\n";
        return NoProgrammer;
    }
    // One denied port does not stop the listing; it is remembered and decides the exit code at the
    // end.
    bool denied = false;
    for (int i = 0; i < names.size(); ++i) {
        // A bare name such as ttyUSB0 becomes /dev/ttyUSB0; a name that is already an absolute
        // path is kept.
        const QString path = names.at(i).startsWith(QLatin1Char('/'))
                                 ? names.at(i)
                                 : QStringLiteral("/dev/") + names.at(i);
        // When the system has no entry for this name, the info is empty: the text form then leaves
        // out serial and description, and JSON carries them as empty strings.
        const QSerialPortInfo info(names.at(i));
        const bool exists = QFileInfo::exists(path);
        const bool noAccess = exists && portOpenFailure(path, 0) == PortOpenFailure::NoPermission;
        ProgrammerLock lock(ZelkoSession::lockName(path));
        // Tries the lock merely to learn whether another program holds it. Ports that are gone or
        // denied are not tried, and a failed attempt with no other holder does not count as busy.
        const bool busy = exists && !noAccess && !lock.tryLock() && lock.heldByOther();
        const QString holder = busy ? lock.busyText() : QString();
        // Gives back at once a lock that tryLock() may have obtained, so that listing does not
        // keep other programs from the port.
        lock.unlock();
        denied = denied || noAccess;
        // At most one of the three conditions is true, since noAccess needs exists, and busy needs
        // exists without noAccess. These are the JSON words; the text form below has its own
        // wording, names the holder, and prints no access line for ok.
        const QString access = !exists    ? QStringLiteral("gone")
                               : noAccess ? QStringLiteral("no-permission")
                               : busy     ? QStringLiteral("busy")
                                          : QStringLiteral("ok");
        if (parser.isSet(json)) {
            QJsonObject o;
            o.insert(QStringLiteral("device"), path);
            o.insert(QStringLiteral("serial"), info.serialNumber());
            o.insert(QStringLiteral("description"), info.description());
            o.insert(QStringLiteral("access"), access);
            io.out << QJsonDocument(o).toJson(QJsonDocument::Compact) << '\n';
            continue;
        }
        // A blank line between two ports, none before the first. JSON output has already moved on
        // to the next port and gets none.
        if (i > 0)
            io.out << '\n';
        io.out << "device: " << path << '\n';
        if (!info.serialNumber().isEmpty())
            io.out << "serial: " << info.serialNumber() << '\n';
        if (!info.description().isEmpty())
            io.out << "description: " << info.description() << '\n';
        if (access == QLatin1String("no-permission"))
            io.out << "access: no permission\n";
        else if (busy)
            io.out << "access: busy: " << holder << '\n';
        else if (!exists)
            io.out << "access: gone\n";
    }
    // Sent out before the error line, so that on a shared terminal the listing comes first.
    io.out.flush();
    // A single denied port is enough for this code, even if the others are fine. Busy or vanished
    // ports do not change the exit code.
    if (denied) {
        io.err << "kelvo-tool: " << ZelkoSession::portFailureText(PortOpenFailure::NoPermission)
               << '\n';
        return NoPermission;
    }
    return Success;
}

} // namespace KelvoTool
