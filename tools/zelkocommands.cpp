#include "zelkocommands.h"

#include "interrupts.h"
#include "production/models.h"
#include "station/zelkosession.h"

#include <QCommandLineParser>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <unistd.h>

namespace KelvoTool {

namespace {

const char Description[] =
    "Runs one operation of the Zelko window on the programmer at --port, with the\n"
    "window's checks and texts, and writes a traceability record.\n"
    "\n"
    "Operations:\n"
    "  program IMAGE      online download (--iap [--boot FILE] for an IAP upgrade;\n"
    "                     --eeprom FILE writes the EEPROM after it)\n"
    "  store IMAGE        offline download: image and production options\n"
    "                     (--burn-count, --rolling) stored in the programmer;\n"
    "                     --verify reads its checksum back and compares it with\n"
    "                     the image's CRC-16/XMODEM (a mismatch fails)\n"
    "  erase              erase the chip (--erase-eeprom: the EEPROM too)\n"
    "  checksum           read the programmer's checksum (2 bytes, shown as sent)\n"
    "  rolling-code       read the rolling code\n"
    "  eeprom read        read the 128 EEPROM bytes\n"
    "  eeprom write FILE  write the EEPROM from a text file of hex bytes\n"
    "  version            read the programmer's firmware version\n"
    "\n"
    "--verify goes with a standard store only: what the programmer's checksum\n"
    "covers is known for the image it stores, not for a chip programmed online,\n"
    "so an online download is never compared against it (nor an IAP store: IAP\n"
    "mode has no checksum read).\n"
    "\n"
    "Prints \"key: value\" lines (or one JSON object with --json) on stdout; the\n"
    "window's texts for refusals and failures on stderr, with the programmer's own\n"
    "reply when it sent one. \"recorded\" says where the traceability record went:\n"
    "database, spool (kept beside it until the database can be written) or lost.\n"
    "On a terminal a progress bar goes to stderr. SIGINT, SIGTERM or SIGHUP end\n"
    "the running operation as failed (and recorded) and exit with 128 + signal.\n"
    "\n"
    "Exit codes: 0 done, 1 refused or failed, 2 bad usage, 3 no programmer (the\n"
    "port does not exist), 4 no permission to open the port, 5 the programmer is\n"
    "in use by another program.";

struct Parsed
{
    QString operation; // as the record names it
    Station::Job job;
    bool json = false;
    QString port;
};

int usage(Console &io, const QString &text)
{
    io.err << "kelvo-tool: zelko: " << text << '\n';
    return UsageError;
}

// Fills parsed from the options and words; -1 to go on, else the exit code.
int parse(const QStringList &arguments, Parsed &parsed, Console &io)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QLatin1String(Description));
    parser.addPositionalArgument(QStringLiteral("zelko"), QStringLiteral("(this command)"),
                                 QStringLiteral("zelko --port PATH"));
    parser.addPositionalArgument(QStringLiteral("OPERATION"), QStringLiteral("See above."),
                                 QStringLiteral("OPERATION [FILE]"));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("The programmer's serial port."),
                                  QStringLiteral("PATH"));
    const QCommandLineOption model(
        QStringLiteral("model"),
        QStringLiteral("MCU model: %1 (default %2).")
            .arg(Production::boxNames(Production::ModelBox::Zelko).join(QLatin1String(", ")),
                 Production::boxNames(Production::ModelBox::Zelko).value(0)),
        QStringLiteral("NAME"));
    const QCommandLineOption resetRun(QStringLiteral("reset-run"),
                                      QStringLiteral("Run the chip after programming."));
    const QCommandLineOption eeprom(QStringLiteral("eeprom"),
                                    QStringLiteral("EEPROM file written after a download."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption eraseEeprom(QStringLiteral("erase-eeprom"),
                                         QStringLiteral("erase: the EEPROM as well."));
    const QCommandLineOption iap(QStringLiteral("iap"), QStringLiteral("IAP download."));
    const QCommandLineOption boot(QStringLiteral("boot"),
                                  QStringLiteral("IAP: boot program joined before IMAGE."),
                                  QStringLiteral("FILE"));
    const QCommandLineOption burnCount(QStringLiteral("burn-count"),
                                       QStringLiteral("store: burn-count limit, 1..9999999."),
                                       QStringLiteral("N"));
    const QCommandLineOption rolling(QStringLiteral("rolling"),
                                     QStringLiteral("store: rolling code, hex INIT,STEP."),
                                     QStringLiteral("INIT,STEP"));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("One JSON object with the result on stdout."));
    const QCommandLineOption verify(
        QStringLiteral("verify"),
        QStringLiteral("store: read the checksum back and compare it with the image's."));
    parser.addOptions(
        {port, model, resetRun, eeprom, eraseEeprom, iap, boot, burnCount, rolling, json, verify});
    const QCommandLineOption help = parser.addHelpOption();
    if (!parser.parse(arguments))
        return usage(io, parser.errorText());
    if (parser.isSet(help)) {
        QString text = parser.helpText();
        const int program = text.indexOf(arguments.first());
        if (program >= 0)
            text.replace(program, arguments.first().size(), QStringLiteral("kelvo-tool"));
        io.out << text;
        return Success;
    }

    QStringList words = parser.positionalArguments().mid(1);
    const QString first = words.value(0);
    const QString second = words.value(1);
    Station::Job &job = parsed.job;
    int files = 0;
    if (first == QLatin1String("program") || first == QLatin1String("store")) {
        parsed.operation = first;
        job.imagePath = second;
        files = 1;
    } else if (first == QLatin1String("eeprom") && second == QLatin1String("read")) {
        parsed.operation = QStringLiteral("eeprom-read");
        words.removeFirst();
    } else if (first == QLatin1String("eeprom") && second == QLatin1String("write")) {
        parsed.operation = QStringLiteral("eeprom-write");
        words.removeFirst();
        job.eeprom = true;
        job.eepromPath = words.value(1);
        files = 1;
    } else if (first == QLatin1String("erase") || first == QLatin1String("checksum") ||
               first == QLatin1String("rolling-code") || first == QLatin1String("version")) {
        parsed.operation = first;
    } else if (first.isEmpty()) {
        // The group alone lists its operations, like the other groups.
        io.err << "Usage: kelvo-tool zelko --port PATH OPERATION [options] ...\n\n"
               << Description << '\n';
        return UsageError;
    } else {
        return usage(io, QStringLiteral("unknown operation \"%1\"; see --help")
                             .arg(words.join(QLatin1Char(' '))));
    }
    if (words.size() != 1 + files || (files && words.value(1).isEmpty()))
        return usage(io, QStringLiteral("%1 takes %2; see --help")
                             .arg(parsed.operation,
                                  files ? QStringLiteral("one file") : QStringLiteral("no file")));
    parsed.port = parser.value(port);
    if (parsed.port.isEmpty())
        return usage(io, QStringLiteral("--port PATH is needed"));
    Station::operationNamed(parsed.operation, &job.operation);
    job.model = &Production::boxModel(Production::ModelBox::Zelko, 0);
    if (parser.isSet(model)) {
        job.model = Production::modelAt(
            Production::ModelBox::Zelko,
            Production::boxIndexOf(Production::ModelBox::Zelko, parser.value(model)));
        if (!job.model)
            return usage(io, QStringLiteral("unknown model \"%1\"").arg(parser.value(model)));
    }
    const bool download =
        parsed.operation == QLatin1String("program") || parsed.operation == QLatin1String("store");
    if ((parser.isSet(iap) || parser.isSet(boot)) && !download)
        return usage(io, QStringLiteral("--iap and --boot go with program and store"));
    if ((parser.isSet(burnCount) || parser.isSet(rolling)) && !download)
        return usage(io, QStringLiteral("--burn-count and --rolling go with store"));
    if (parser.isSet(eeprom) && !download)
        return usage(io, QStringLiteral("--eeprom goes with program and store"));
    if (parser.isSet(eraseEeprom) && parsed.operation != QLatin1String("erase"))
        return usage(io, QStringLiteral("--erase-eeprom goes with erase"));
    if (parser.isSet(boot) && !parser.isSet(iap))
        return usage(io, QStringLiteral("--boot needs --iap"));
    if (parser.isSet(verify) && parsed.operation != QLatin1String("store"))
        return usage(io, QStringLiteral("--verify goes with store: the programmer's checksum "
                                        "covers the stored image, not an online download"));
    if (parser.isSet(verify) && parser.isSet(iap))
        return usage(io, QStringLiteral("--verify goes with a standard store: IAP mode has no "
                                        "checksum read"));

    job.resetRun = parser.isSet(resetRun);
    job.iap = parser.isSet(iap);
    job.boot = parser.isSet(boot);
    job.bootPath = parser.value(boot);
    if (parser.isSet(eeprom)) {
        job.eeprom = true;
        job.eepromPath = parser.value(eeprom);
    }
    job.eraseEeprom = parser.isSet(eraseEeprom);
    job.burnLimit = parser.isSet(burnCount);
    job.burnCount = parser.value(burnCount);
    if (parser.isSet(rolling)) {
        const QStringList parts = parser.value(rolling).split(QLatin1Char(','));
        if (parts.size() != 2)
            return usage(io, QStringLiteral("--rolling takes INIT,STEP"));
        job.rollingCode = true;
        job.rollingInit = parts.at(0);
        job.rollingStep = parts.at(1);
    }
    job.verify = parser.isSet(verify);
    parsed.json = parser.isSet(json);
    return -1;
}

// The key the value read back goes under.
QString valueKey(const QString &operation)
{
    if (operation == QLatin1String("eeprom-read"))
        return QStringLiteral("eeprom");
    if (operation == QLatin1String("rolling-code"))
        return QStringLiteral("rolling_code");
    if (operation == QLatin1String("store")) // --verify: the checksum read back
        return QStringLiteral("checksum");
    if (operation == QLatin1String("erase")) // a model whose step count is not known
        return QStringLiteral("erase_steps");
    return operation;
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
    const bool terminal = ::isatty(STDERR_FILENO) == 1 && !p.json;
    const QString model = QString::fromLatin1(p.job.model->name);

    // "recorded" stays null until an operation has a record, as for the Vireo.
    QJsonObject json{{QStringLiteral("port"), p.port},
                     {QStringLiteral("operation"), p.operation},
                     {QStringLiteral("model"), model},
                     {QStringLiteral("recorded"), QJsonValue()}};
    QString lastLine; // the last message line shown on a terminal
    const auto report = [&](const QString &outcome, const QString &result, int code) {
        json.insert(QStringLiteral("ok"), outcome == QLatin1String("done"));
        json.insert(QStringLiteral("outcome"), outcome);
        json.insert(QStringLiteral("result"), result);
        if (p.json)
            io.out << QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)) << '\n';
        else if (outcome != QLatin1String("done") && result != lastLine) // a terminal has it
            io.err << result << '\n';
        return code;
    };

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
            return report(QStringLiteral("failed"), session.lockRefusal(), ProgrammerBusy);
        int code = Failure;
        if (why == PortOpenFailure::Gone)
            code = NoProgrammer;
        else if (why == PortOpenFailure::NoPermission)
            code = NoPermission;
        return report(QStringLiteral("failed"), ZelkoSession::portFailureText(why), code);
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
    json.insert(QStringLiteral("recorded"), TraceWrite::name(result.recorded));
    // A record kept nowhere outweighs the chip's own outcome, as for the Vireo.
    const bool lost = ended && result.recorded == TraceWrite::Where::Lost;
    if (lost)
        io.err << "kelvo-tool: " << p.port
               << ": the traceability record of this operation was lost (neither the "
                  "database nor its spool could be written)\n";
    const auto orLost = [&](int code) {
        return lost && !interrupts.caught() ? int(RecordLost) : code;
    };
    if (!started)
        return report(QStringLiteral("refused"), result.failure, orLost(Failure));

    json.insert(QStringLiteral("duration_ms"), result.durationMs);
    if (result.imageSize > 0) {
        json.insert(QStringLiteral("image_crc"), result.imageCrc);
        json.insert(QStringLiteral("image_size"), result.imageSize);
    }
    if (!result.value.isEmpty())
        json.insert(valueKey(p.operation), result.value);
    if (!result.ok()) {
        const int code = interrupts.caught() ? interrupts.exitCode() : int(Failure);
        return report(QStringLiteral("failed"), result.failure, orLost(code));
    }
    if (!p.json) {
        io.out << "result: done\n";
        if (result.imageSize > 0)
            io.out << "image_crc: " << result.imageCrc << '\n'
                   << "image_size: " << result.imageSize << '\n';
        if (!result.value.isEmpty())
            io.out << valueKey(p.operation) << ": " << result.value << '\n';
        io.out << "duration_ms: " << result.durationMs << '\n';
        io.out << "recorded: " << TraceWrite::name(result.recorded) << '\n';
    }
    return report(QStringLiteral("done"), QStringLiteral("done"), orLost(Success));
}

} // namespace KelvoTool
