#include "zelkocommands.h"

#include "interrupts.h"
#include "options.h"
#include "platform/programmerlock.h"
#include "platform/serialports.h"
#include "production/models.h"
#include "results.h"
#include "station/zelkosession.h"
#include "update/updatesettings.h"

#include <QCommandLineParser>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSerialPortInfo>
#include <unistd.h>

namespace KelvoTool {

namespace {

// One operation as the command line names it: its words, the file it
// takes, what it does, and the options that go with it besides those of
// every operation (--device, --serial, --model, --reset-run, --json).
struct Verb
{
    const char *words;     // "eeprom write"
    const char *operation; // as the record names it
    const char *file;      // "IMAGE", "FILE", or nullptr
    const char *summary;
    const char *description;
    bool download; // --iap, --boot, --eeprom
    bool store;    // --count, --rolling, --verify
    bool erase;    // --erase-eeprom
};

const Verb Verbs[] = {
    {"program", "program", "IMAGE", "program the chip (online download)",
     "Programs the chip (the window's \"在线烧录/IAP升级\"): --iap [--boot FILE] for\n"
     "an IAP upgrade; --eeprom FILE writes the EEPROM after it. --verify is not\n"
     "possible: what the programmer's checksum covers is known for the image it\n"
     "stores, not for a chip programmed online.",
     true, false, false},
    {"store", "store", "IMAGE", "store image and options for offline burning",
     "Stores the image and the production options (--count, --rolling) in the\n"
     "programmer (the window's \"更新离线数据\"); --verify reads its checksum back\n"
     "and compares it with the image's CRC-16/XMODEM (a mismatch fails; not in\n"
     "IAP mode, which has no checksum read).",
     true, true, false},
    {"erase", "erase", nullptr, "erase the chip",
     "Erases the chip (--erase-eeprom: the EEPROM too). A model whose step count\n"
     "is not known ends done when the programmer goes quiet after a step;\n"
     "erase_steps says how many came.",
     false, false, true},
    {"checksum", "checksum", nullptr, "read the checksum",
     "Reads the programmer's checksum (2 bytes, shown as sent).", false, false, false},
    {"rolling-code", "rolling-code", nullptr, "read the rolling code", "Reads the rolling code.",
     false, false, false},
    {"eeprom read", "eeprom-read", nullptr, "read the EEPROM", "Reads the 128 EEPROM bytes.", false,
     false, false},
    {"eeprom write", "eeprom-write", "FILE", "write the EEPROM",
     "Writes the EEPROM from a text file of hex bytes (the window's \"更新EEPROM\").", false, false,
     false},
    {"version", "version", nullptr, "the programmer's firmware version",
     "Reads the programmer's firmware version.", false, false, false},
};

const char Behaviour[] =
    "The window's checks and texts, and a traceability record. The window's\n"
    "texts for refusals and failures also go to stderr, with the programmer's\n"
    "own reply when it sent one. On a terminal a progress bar goes to stderr.\n"
    "SIGINT, SIGTERM or SIGHUP end the running operation as failed (and\n"
    "recorded) and exit with 128 + signal.";

const char ExitCodes[] =
    "Exit codes: 0 done, 1 refused or failed, 2 bad usage, 3 no programmer (the\n"
    "port does not exist, or no port has that serial number), 4 no permission to\n"
    "open the port, 5 the programmer is in use by another program, 6 the\n"
    "traceability record was lost.";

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
    QCommandLineOption verify = Option::verify();

    void addTo(QCommandLineParser &parser, const Verb *verb) const
    {
        parser.addOptions({device, serial, model, resetRun, json});
        if (!verb || verb->download)
            parser.addOptions({iap, boot, eeprom});
        if (!verb || verb->store)
            parser.addOptions({count, rolling, verify});
        if (!verb || verb->erase)
            parser.addOption(eraseEeprom);
    }
};

// "Usage: kelvo-tool [options] zelko ..." names the program as started.
QString helpOf(QCommandLineParser &parser, const QString &program)
{
    QString text = parser.helpText();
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
    for (const Verb &verb : Verbs)
        text += usageLine(QLatin1String(verb.words),
                          verb.file ? QLatin1String(verb.file) + QStringLiteral(" [options]")
                                    : QStringLiteral("[options]"),
                          QLatin1String(verb.summary));
    QCommandLineParser parser;
    const Verb common{"", "", nullptr, "", "", false, false, false};
    Options().addTo(parser, &common);
    parser.addHelpOption();
    QString options = helpOf(parser, program);
    options = options.mid(options.indexOf(QLatin1String("Options:")));
    return text +
           QStringLiteral("\nEach operation takes --help, and names its exit codes there.\n"
                          "Example: kelvo-tool zelko --device /dev/ttyUSB0 program fw.hex "
                          "--model KM2A41275\n\n") +
           Option::targetHelp(QStringLiteral("kelvo-tool zelko list")) + QStringLiteral("\n\n") +
           options + QLatin1Char('\n') + QLatin1String(ExitCodes) + QLatin1Char('\n');
}

QString verbHelp(const Verb &verb, const QString &program)
{
    QCommandLineParser parser;
    const QString words = QStringLiteral("zelko ") + QLatin1String(verb.words);
    parser.setApplicationDescription(QString::fromUtf8(verb.description) + QStringLiteral("\n\n") +
                                     QLatin1String(Behaviour) + QStringLiteral("\n\n") +
                                     Option::targetHelp(QStringLiteral("kelvo-tool zelko list")));
    parser.addPositionalArgument(words, QStringLiteral("(this command)"), words);
    if (verb.file)
        parser.addPositionalArgument(QLatin1String(verb.file),
                                     verb.download ? QStringLiteral("Firmware image.")
                                                   : QStringLiteral("EEPROM text file."));
    Options().addTo(parser, &verb);
    parser.addHelpOption();
    return helpOf(parser, program) + QLatin1Char('\n') + QLatin1String(ExitCodes) +
           QLatin1Char('\n');
}

struct Parsed
{
    QString operation; // as the record names it
    Station::Job job;
    bool json = false;
    QString port;
    QString serial;   // --serial, as given
    QString notFound; // why no port was found for --serial
};

int usage(Console &io, const QString &text)
{
    io.err << "kelvo-tool: zelko: " << text << '\n';
    return UsageError;
}

// The port of the USB serial adapter with that serial number; empty when
// none is attached.
QString portWithSerial(const QString &serial)
{
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        if (!serial.isEmpty() && info.serialNumber() == serial)
            return info.systemLocation();
    return QString();
}

QString serialOfPort(const QString &port)
{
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
    o.addTo(parser, nullptr);
    const QCommandLineOption help = parser.addHelpOption();
    if (!parser.parse(arguments))
        return usage(io, parser.errorText());

    QStringList words = parser.positionalArguments().mid(1);
    if (words.value(0) == QLatin1String("list")) {
        parsed.operation = words.first();
        return -1;
    }
    const Verb *verb = nullptr;
    for (const Verb &v : Verbs) {
        const QStringList named = QString::fromLatin1(v.words).split(QLatin1Char(' '));
        if (words.mid(0, named.size()) == named) {
            verb = &v;
            words = words.mid(named.size());
            break;
        }
    }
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
    parsed.operation = QLatin1String(verb->operation);
    const int files = verb->file ? 1 : 0;
    if (words.size() != files || (files && words.first().isEmpty()))
        return usage(io, QStringLiteral("%1 takes %2; see --help")
                             .arg(QLatin1String(verb->words),
                                  files ? QStringLiteral("one file") : QStringLiteral("no file")));
    Station::Job &job = parsed.job;
    if (verb->download)
        job.imagePath = words.value(0);
    if (parsed.operation == QLatin1String("eeprom-write")) {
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
    Station::operationNamed(parsed.operation, &job.operation);
    job.model = &Production::boxModel(Production::ModelBox::Zelko, 0);
    if (parser.isSet(o.model)) {
        job.model = Production::modelAt(
            Production::ModelBox::Zelko,
            Production::boxIndexOf(Production::ModelBox::Zelko, parser.value(o.model)));
        if (!job.model)
            return usage(io, QStringLiteral("unknown model \"%1\"").arg(parser.value(o.model)));
    }
    if ((parser.isSet(o.iap) || parser.isSet(o.boot)) && !verb->download)
        return usage(io, QStringLiteral("--iap and --boot go with program and store"));
    if ((parser.isSet(o.count) || parser.isSet(o.rolling)) && !verb->store)
        return usage(io, QStringLiteral("--count and --rolling go with store"));
    if (parser.isSet(o.eeprom) && !verb->download)
        return usage(io, QStringLiteral("--eeprom goes with program and store"));
    if (parser.isSet(o.eraseEeprom) && !verb->erase)
        return usage(io, QStringLiteral("--erase-eeprom goes with erase"));
    if (parser.isSet(o.boot) && !parser.isSet(o.iap))
        return usage(io, QStringLiteral("--boot needs --iap"));
    if (parser.isSet(o.verify) && !verb->store)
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
    if (parser.isSet(o.rolling)) {
        const QStringList parts = parser.value(o.rolling).split(QLatin1Char(','));
        if (parts.size() != 2)
            return usage(io, QStringLiteral("--rolling takes INIT,STEP"));
        job.rollingCode = true;
        job.rollingInit = parts.at(0);
        job.rollingStep = parts.at(1);
    }
    job.verify = parser.isSet(o.verify);
    parsed.json = parser.isSet(o.json);
    return -1;
}

QString interruptedText(int signalNumber)
{
    return QStringLiteral("kelvo-tool 被信号 %1 中断，当前操作未完成！").arg(signalNumber);
}

void progressBar(Console &io, int percent)
{
    const int filled = qBound(0, percent, 100) * 30 / 100;
    io.err << '\r' << '[' << QString(filled, QLatin1Char('#'))
           << QString(30 - filled, QLatin1Char(' ')) << "] " << percent << '%';
    io.err.flush();
}

} // namespace

int zelko(const QStringList &arguments, Console &io)
{
    Parsed p;
    const int parsed = parse(arguments, p, io);
    if (parsed >= 0)
        return parsed;
    if (p.operation == QLatin1String("list"))
        return zelkoList(arguments, io);
    const bool terminal = ::isatty(STDERR_FILENO) == 1 && !p.json;

    ShownResult shown;
    shown.device = p.port;
    shown.serial = p.serial.isEmpty() ? serialOfPort(p.port) : p.serial;
    shown.operation = p.operation;
    shown.model = QString::fromLatin1(p.job.model->name);
    QString lastLine; // the last message line shown on a terminal
    const auto report = [&](const QString &result, const QString &failure, int code) {
        shown.result = result;
        shown.failure = failure;
        if (p.json) {
            io.out << QString::fromUtf8(
                          QJsonDocument(resultJson(shown)).toJson(QJsonDocument::Compact))
                   << '\n';
        } else {
            printResult(shown, io.out);
            if (!failure.isEmpty() && failure != lastLine) // a terminal has it
                io.err << failure << '\n';
        }
        return code;
    };
    if (!p.notFound.isEmpty())
        return report(QStringLiteral("no-programmer"), p.notFound, NoProgrammer);

    ZelkoSession session;
    bool progressShown = false;
    QObject::connect(&session, &ZelkoSession::traceNotice,
                     [&](const QString &text) { io.err << text << '\n'; });
    QObject::connect(&session, &ZelkoSession::progress, [&](int percent) {
        if (terminal && (progressShown || percent > 0)) {
            progressShown = true;
            progressBar(io, percent);
        }
    });
    QObject::connect(&session, &ZelkoSession::messageLine, [&](const QString &line, bool) {
        if (!terminal)
            return;
        io.err << (progressShown ? "\n" : "") << line << '\n';
        lastLine = line;
    });

    PortOpenFailure why = PortOpenFailure::Busy;
    if (!session.open(p.port, &why)) {
        if (!session.lockRefusal().isEmpty())
            return report(QStringLiteral("busy"), session.lockRefusal(), ProgrammerBusy);
        if (why == PortOpenFailure::Gone) {
            // Taken as a path; a serial number given by mistake is named.
            const QString meant = portWithSerial(p.port);
            return report(QStringLiteral("no-programmer"),
                          ZelkoSession::portFailureText(why) +
                              (meant.isEmpty() ? QString()
                                               : QStringLiteral(" (%1 is the serial number of "
                                                                "%2: use --serial %1)")
                                                     .arg(p.port, meant)),
                          NoProgrammer);
        }
        if (why == PortOpenFailure::NoPermission)
            return report(QStringLiteral("no-permission"), ZelkoSession::portFailureText(why),
                          NoPermission);
        return report(QStringLiteral("failed"), ZelkoSession::portFailureText(why), Failure);
    }

    // Every operation, started or refused, ends once, after its record.
    QEventLoop loop;
    Station::Result result;
    bool ended = false;
    QObject::connect(&session, &ZelkoSession::ended, [&](const Station::Result &r) {
        result = r;
        ended = true;
        loop.quit();
    });
    Interrupts interrupts;
    QObject::connect(&interrupts, &Interrupts::interrupted, [&](int signalNumber) {
        // A refusal's end is on its way already.
        if (session.operationRunning())
            session.abandon(interruptedText(signalNumber));
    });
    const bool started = session.start(p.job);
    if (!ended)
        loop.exec();
    if (progressShown)
        io.err << '\n';
    if (ended)
        shown.recorded = TraceWrite::name(result.recorded);
    // A record kept nowhere outweighs the chip's own outcome, as for the Vireo.
    const bool lost = ended && result.recorded == TraceWrite::Where::Lost;
    if (lost)
        io.err << "kelvo-tool: " << p.port
               << ": the traceability record of this operation was lost (neither the "
                  "database nor its spool could be written)\n";
    const auto orLost = [&](int code) {
        return lost && !interrupts.caught() ? int(RecordLost) : code;
    };
    shown.ran = true;
    shown.durationMs = result.durationMs;
    if (!started)
        return report(QStringLiteral("refused"), result.failure, orLost(Failure));

    if (result.imageSize > 0) {
        shown.imageCrc = result.imageCrc;
        shown.imageSize = result.imageSize;
    }
    if (!result.ok()) {
        const int code = interrupts.caught() ? interrupts.exitCode() : int(Failure);
        return report(QStringLiteral("failed"), result.failure, orLost(code));
    }
    shown.value = result.value;
    if (p.operation == QLatin1String("version"))
        shown.firmware = result.value;
    return report(QStringLiteral("done"), QString(), orLost(Success));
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
    bool denied = false;
    for (int i = 0; i < names.size(); ++i) {
        const QString path = names.at(i).startsWith(QLatin1Char('/'))
                                 ? names.at(i)
                                 : QStringLiteral("/dev/") + names.at(i);
        const QSerialPortInfo info(names.at(i));
        const bool exists = QFileInfo::exists(path);
        const bool noAccess = exists && portOpenFailure(path, 0) == PortOpenFailure::NoPermission;
        ProgrammerLock lock(ZelkoSession::lockName(path));
        const bool busy = exists && !noAccess && !lock.tryLock() && lock.heldByOther();
        const QString holder = busy ? lock.busyText() : QString();
        lock.unlock();
        denied = denied || noAccess;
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
    io.out.flush();
    if (denied) {
        io.err << "kelvo-tool: " << ZelkoSession::portFailureText(PortOpenFailure::NoPermission)
               << '\n';
        return NoPermission;
    }
    return Success;
}

} // namespace KelvoTool
