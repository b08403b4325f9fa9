#include "vireocommands.h"

#include "images/imagefile.h"
#include "interrupts.h"
#include "options.h"
#include "platform/programmerlock.h"
#include "platform/translate.h"
#include "production/models.h"
#include "results.h"
#include "station/headlessvireo.h"
#include "vireo/hiddevice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

namespace KelvoTool {

using namespace Production;
using Station::HeadlessVireo;
using Station::Job;
using Station::Operation;
using Station::Result;

namespace {

const char ExitCodes[] =
    "Exit codes: 0 done on every programmer, 1 refused or failed (on any\n"
    "programmer), 2 bad usage, 3 no programmer, 4 a programmer this user may\n"
    "not open, 5 a programmer driven by another program (the window, another\n"
    "kelvo-tool), 6 an operation's traceability record was lost (neither the\n"
    "database nor its spool could be written). With several programmers 6 wins\n"
    "over 1, 1 over 5, 5 over 4, 4 over 3. Ended by SIGINT, SIGTERM or SIGHUP:\n"
    "128 + the signal, the chips cut short recorded as failed.";

const char TargetHelp[] =
    "Without --device, --serial or --all the first attached programmer is used;\n"
    "--device and --serial may be given several times, and a programmer named\n"
    "twice (or also by --all) runs once.";

// What a command takes besides the programmers it runs on.
struct Shape
{
    bool image = false;      // IMAGE
    bool eepromFile = false; // FILE (eeprom write)
    bool model = false;      // --model is required
    bool production = false; // --count, --rolling, --power, --auto, --erase, ...
    bool verify = false;     // --verify reads the checksum back (store)
};

// One programmer's part in a command.
struct Part
{
    QString path;
    QString serial;
    QString firmware;
    QString result; // done, failed, refused, no-programmer, no-permission, busy
    QString failure;
    Result run;
    bool ran = false;

    bool recordLost() const { return run.hasRecord && run.recorded == TraceWrite::Where::Lost; }

    int exitCode() const
    {
        if (recordLost())
            return RecordLost;
        if (result == QLatin1String("done"))
            return Success;
        if (result == QLatin1String("no-programmer"))
            return NoProgrammer;
        if (result == QLatin1String("no-permission"))
            return NoPermission;
        if (result == QLatin1String("busy"))
            return ProgrammerBusy;
        return Failure;
    }
};

// The worst part decides: a lost record, then a failure, then the reasons
// nothing ran.
int exitCodeOf(const std::vector<Part> &parts)
{
    const auto rank = [](int e) {
        switch (e) {
        case RecordLost:
            return 5;
        case Failure:
            return 4;
        case ProgrammerBusy:
            return 3;
        case NoPermission:
            return 2;
        case NoProgrammer:
            return 1;
        default:
            return 0;
        }
    };
    int code = Success;
    for (const Part &part : parts)
        if (rank(part.exitCode()) > rank(code))
            code = part.exitCode();
    return code;
}

QString recordedName(const Part &part)
{
    if (!part.run.hasRecord)
        return QString();
    return TraceWrite::name(part.run.recorded);
}

bool stderrIsTerminal()
{
    return ::isatty(::fileno(stderr)) == 1;
}

// The progress of all programmers on one stderr line.
class ProgressLine
{
public:
    explicit ProgressLine(int programmers) : fractions(size_t(programmers), 0.0) {}
    void set(int index, double fraction)
    {
        fractions[size_t(index)] = qBound(0.0, fraction, 1.0);
        draw();
    }
    void clear() { std::fputs("\r\033[K", stderr); }

private:
    void draw()
    {
        double sum = 0.0;
        for (double f : fractions)
            sum += f;
        const double all = fractions.empty() ? 0.0 : sum / double(fractions.size());
        const int width = 30;
        const int filled = int(all * width + 0.5);
        std::fprintf(stderr, "\r[%s%s] %3d%%", QByteArray(filled, '#').constData(),
                     QByteArray(width - filled, '-').constData(), int(all * 100 + 0.5));
        if (fractions.size() > 1)
            std::fprintf(stderr, " (%d programmers)", int(fractions.size()));
        std::fflush(stderr);
    }
    std::vector<double> fractions;
};

// "0102" -> "01 02", with a line break after every `perLine` bytes.
QString spacedBytes(const QString &hex, int perLine = 0)
{
    QString text;
    for (int i = 0, n = 1; i + 1 < hex.size(); i += 2, ++n) {
        text += hex.mid(i, 2);
        text += perLine > 0 && n % perLine == 0 ? QStringLiteral("\r\n") : QStringLiteral(" ");
    }
    return perLine > 0 ? text : text.trimmed();
}

// The value read back as the operator reads it: bytes spaced, the EEPROM in
// lines of 16, the blank check as yes or no; empty when the operation reads
// nothing back (a store only with --verify).
QString shownValue(Operation operation, const Part &part, bool verified)
{
    if (!part.ran || !part.run.ok())
        return QString();
    const QString &value = part.run.value;
    switch (operation) {
    case Operation::Checksum:
    case Operation::Version:
        return value;
    case Operation::Store: // the checksum a verified store read back
        return verified ? value : QString();
    case Operation::RollingCode:
    case Operation::SerialNumber:
        return spacedBytes(value);
    case Operation::EepromRead:
        return spacedBytes(value, 16);
    case Operation::BlankCheck:
        return value == QLatin1String("blank") ? QStringLiteral("yes") : QStringLiteral("no");
    default:
        return QString();
    }
}

ShownResult shownOf(const Part &part, Operation operation, const QString &model, bool verified)
{
    ShownResult shown;
    shown.device = part.path;
    shown.serial = part.serial;
    shown.firmware = part.firmware;
    shown.operation = Station::operationName(operation);
    shown.model = model;
    shown.result = part.result;
    shown.failure = part.failure;
    shown.imageCrc = part.run.imageCrc;
    shown.imageSize = part.run.imageSize;
    shown.value = shownValue(operation, part, verified);
    shown.ran = part.ran;
    shown.durationMs = part.run.durationMs;
    shown.recorded = recordedName(part);
    return shown;
}

// A programmer the command drives: its handle, and the lock that keeps
// every other process off it meanwhile.
struct Opened
{
    HidHandle handle;
    std::unique_ptr<ProgrammerLock> lock;
};

// What names a programmer across processes: the window takes the same lock.
QString lockName(const HidDeviceInfo &info)
{
    return QStringLiteral("vireo-") +
           (info.serial.isEmpty() ? QString::fromLocal8Bit(info.path) : info.serial);
}

// A --device that names no attached programmer: said to be a path, with
// the programmer it may have meant when it is one's serial number.
QString notAtPath(const QString &path, const QList<HidDeviceInfo> &attached)
{
    for (const HidDeviceInfo &a : attached)
        if (a.serial == path)
            return QStringLiteral("no Vireo programmer at the path %1; %1 is the serial number "
                                  "of %2: use --serial %1")
                .arg(path, QString::fromLocal8Bit(a.path));
    return QStringLiteral("no Vireo programmer at the path %1 (the paths are those vireo list "
                          "prints)")
        .arg(path);
}

// The programmers a command runs on: those asked for by path and by serial
// number and, with --all, every attached one (or else the first), each
// once; which of them could be locked and opened.
std::vector<Part> choose(const QStringList &devices, const QStringList &serials, bool all,
                         std::vector<Opened> &opened)
{
    const QList<HidDeviceInfo> attached = HidDevice::enumerate();
    QList<HidDeviceInfo> wanted;
    QStringList missing; // per wanted: why it is not attached; empty when it is
    const auto want = [&](const HidDeviceInfo &info, const QString &why) {
        for (const HidDeviceInfo &w : wanted)
            if (w.path == info.path && w.serial == info.serial)
                return;
        for (const HidDeviceInfo &w : wanted)
            if (why.isEmpty() && !info.serial.isEmpty() && w.serial == info.serial)
                return;
        wanted << info;
        missing << why;
    };
    for (const QString &path : devices) {
        HidDeviceInfo info;
        info.path = path.toLocal8Bit();
        QString why = notAtPath(path, attached);
        for (const HidDeviceInfo &a : attached)
            if (a.path == info.path) {
                info = a;
                why.clear();
            }
        want(info, why);
    }
    for (const QString &serial : serials) {
        HidDeviceInfo info;
        info.serial = serial;
        QString why =
            QStringLiteral("no Vireo programmer with the serial number %1 is attached").arg(serial);
        for (const HidDeviceInfo &a : attached)
            if (a.serial == serial) {
                info = a;
                why.clear();
            }
        want(info, why);
    }
    if (all) {
        for (const HidDeviceInfo &a : attached)
            want(a, QString());
    } else if (devices.isEmpty() && serials.isEmpty() && !attached.isEmpty()) {
        want(attached.first(), QString());
    }
    std::vector<Part> parts;
    for (int i = 0; i < wanted.size(); ++i) {
        const HidDeviceInfo &info = wanted.at(i);
        Part part;
        part.path = QString::fromLocal8Bit(info.path);
        part.serial = info.serial;
        const bool listed = missing.at(i).isEmpty();
        Opened programmer;
        if (listed) {
            programmer.lock = std::make_unique<ProgrammerLock>(lockName(info));
            if (!programmer.lock->tryLock()) {
                if (programmer.lock->heldByOther()) {
                    part.result = QStringLiteral("busy");
                    part.failure = programmer.lock->busyText();
                    opened.push_back(Opened());
                    parts.push_back(part);
                    continue;
                }
                // A lock that cannot be made at all must not stop production.
                QTextStream(stderr) << "kelvo-tool: " << programmer.lock->busyText() << '\n';
            }
        }
        HidOpenFailure failure = HidOpenFailure::NotFound;
        programmer.handle = listed ? HidDevice::openPath(info.path, &failure) : nullptr;
        const HidHandle &handle = programmer.handle;
        if (!handle) {
            part.result = failure == HidOpenFailure::NoPermission ? QStringLiteral("no-permission")
                                                                  : QStringLiteral("no-programmer");
            part.failure = failure == HidOpenFailure::NoPermission
                               ? QStringLiteral("this user may not open the programmer")
                           : failure == HidOpenFailure::Failed
                               ? QStringLiteral("the programmer could not be opened")
                           : listed ? Station::noProgrammerText()
                                    : missing.at(i);
        }
        opened.push_back(std::move(programmer));
        parts.push_back(part);
    }
    return parts;
}

// Runs the operation on every opened programmer at once, one worker each,
// and waits for all of them. A signal abandons those still running: each
// ends failed with its record, and the caller exits with 128 + the signal.
void runAll(Operation operation, const Job &job, std::vector<Part> &parts,
            const std::vector<Opened> &opened, Interrupts &interrupts, Console &io)
{
    std::vector<std::unique_ptr<HeadlessVireo>> runs(parts.size());
    std::unique_ptr<ProgressLine> bar;
    const bool showProgress = stderrIsTerminal() && (operation == Operation::Program ||
                                                     operation == Operation::Store ||
                                                     operation == Operation::Erase);
    if (showProgress)
        bar = std::make_unique<ProgressLine>(int(parts.size()));
    QEventLoop loop;
    int running = 0;
    bool traceTold = false;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!opened[i].handle)
            continue;
        runs[i] = std::make_unique<HeadlessVireo>(opened[i].handle);
        HeadlessVireo *run = runs[i].get();
#ifdef KELVO_DEMO
        // The demo's programmers can be made to answer late: a shorter wait
        // shows it without waiting the real time-out.
        const int replyMs = qEnvironmentVariableIntValue("KELVO_DEMO_VIREO_REPLY_MS");
        if (replyMs > 0) {
            RWthread::Timing timing = run->worker().timing();
            timing.reply = replyMs;
            run->worker().setTiming(timing);
        }
#endif
        ++running;
        if (bar)
            QObject::connect(run, &HeadlessVireo::progress, &loop,
                             [&bar, i](int percent) { bar->set(int(i), percent / 100.0); });
        QObject::connect(run, &Station::Session::traceNotice, &loop, [&](const QString &text) {
            if (!std::exchange(traceTold, true))
                io.err << "kelvo-tool: " << text << '\n';
        });
        QObject::connect(run, &HeadlessVireo::ended, &loop, [&, i, run](const Result &result) {
            Part &part = parts[i];
            part.ran = true;
            part.run = result;
            part.firmware = run->firmware();
            part.result = result.ok()        ? QStringLiteral("done")
                          : result.refused() ? QStringLiteral("refused")
                                             : QStringLiteral("failed");
            if (!result.ok())
                part.failure = result.failure;
            if (bar)
                bar->set(int(i), 1.0);
            if (--running == 0)
                loop.quit();
        });
        Job started = job;
        started.operation = operation;
        run->start(started);
    }
    QObject::connect(&interrupts, &Interrupts::interrupted, &loop, [&](int signalNumber) {
        const QString text = translate("KelvoTool", "操作被中断（信号 %1）").arg(signalNumber);
        for (size_t i = 0; i < parts.size(); ++i)
            if (runs[i] && !parts[i].ran)
                runs[i]->abandon(text);
    });
    if (running > 0)
        loop.exec();
    if (bar)
        bar->clear();
}

int report(Operation operation, const std::vector<Part> &parts, const QString &model,
           bool json, bool verified, Console &io)
{
    if (parts.empty()) {
        io.err << "kelvo-tool: " << Station::noProgrammerText() << '\n';
        return NoProgrammer;
    }
    bool first = true;
    for (const Part &part : parts) {
        if (json) {
            io.out << QJsonDocument(resultJson(shownOf(part, operation, model, verified)))
                          .toJson(QJsonDocument::Compact)
                   << '\n';
        } else {
            if (!first)
                io.out << '\n';
            printResult(shownOf(part, operation, model, verified), io.out);
        }
        first = false;
    }
    for (const Part &part : parts)
        if (part.result == QLatin1String("no-permission")) {
            io.err << "kelvo-tool: " << part.path << ": " << Station::noPermissionText() << '\n';
            break;
        }
    for (const Part &part : parts) {
        if (part.result == QLatin1String("busy"))
            io.err << "kelvo-tool: " << part.failure << '\n';
        if (part.recordLost())
            io.err << "kelvo-tool: " << part.path
                   << ": the traceability record of this operation was lost (neither the "
                      "database nor its spool could be written)\n";
    }
    io.out.flush();
    return exitCodeOf(parts);
}

// The programmers' options and the job's, parsed; -1 to go on.
struct Parsed
{
    Job job;
    QStringList devices;
    QStringList serials;
    bool all = false;
    bool json = false;
};

int parseVireo(const QStringList &arguments, int words, const Shape &shape,
               const QString &description, Parsed &p, Console &io)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(description + QStringLiteral("\n\n") +
                                     QLatin1String(TargetHelp) + QLatin1Char('\n') +
                                     Option::targetHelp(QStringLiteral("kelvo-tool vireo list")));
    const QString command = arguments.mid(1, words).join(QLatin1Char(' '));
    parser.addPositionalArgument(command, QStringLiteral("(this command)"), command);
    if (shape.image)
        parser.addPositionalArgument(QStringLiteral("IMAGE"),
                                     QStringLiteral("Firmware image: .hex, .bin or .blx."));
    if (shape.eepromFile)
        parser.addPositionalArgument(QStringLiteral("FILE"),
                                     QStringLiteral("EEPROM text file (hex digits)."));
    const QCommandLineOption model = Option::model(boxNames(ModelBox::VireoBurn));
    const QCommandLineOption rate(QStringLiteral("rate"),
                                  QStringLiteral("Programming clock: 400K (default), 200K, 100K "
                                                 "or 50K."),
                                  QStringLiteral("R"), QStringLiteral("400K"));
    const QCommandLineOption erase(QStringLiteral("erase"),
                                   QStringLiteral("Erase the flash before programming."));
    const QCommandLineOption eeprom = Option::eeprom();
    const QCommandLineOption eraseEeprom = Option::eraseEeprom();
    const QCommandLineOption count = Option::count();
    const QCommandLineOption rolling = Option::rolling();
    const QCommandLineOption power(
        QStringLiteral("power"),
        QStringLiteral("The programmer powers the target and lets it run after burning."));
    const QCommandLineOption autoBurn(QStringLiteral("auto"),
                                      QStringLiteral("Automatic offline burning."));
    const QCommandLineOption verify = Option::verify();
    const QCommandLineOption device = Option::device();
    const QCommandLineOption serial = Option::serial();
    const QCommandLineOption all(QStringLiteral("all"),
                                 QStringLiteral("Every attached programmer at once."));
    const QCommandLineOption json = Option::json();
    if (shape.model || shape.production || shape.image)
        parser.addOption(model);
    parser.addOption(rate);
    if (shape.production)
        parser.addOptions({erase, eeprom, eraseEeprom, count, rolling, power, autoBurn, verify});
    parser.addOptions({device, serial, all, json});

    QStringList files;
    const int fileCount = (shape.image || shape.eepromFile) ? 1 : 0;
    const int parsed = parseCommand(parser, arguments, words, fileCount, fileCount, files, io,
                                    QLatin1String(ExitCodes));
    if (parsed >= 0)
        return parsed;
    const auto usage = [&io](const QString &text) {
        io.err << "kelvo-tool: " << text << '\n';
        return int(UsageError);
    };

    Job &job = p.job;
    const bool takesModel = shape.model || shape.production || shape.image;
    const QString modelName = takesModel ? parser.value(model) : QString();
    if (shape.model && modelName.isEmpty())
        return usage(command + QStringLiteral(" needs --model; see --help"));
    if (!modelName.isEmpty()) {
        if (boxIndexOf(ModelBox::VireoBurn, modelName) < 0)
            return usage(
                QStringLiteral("unknown model \"%1\"; one of: %2")
                    .arg(modelName, boxNames(ModelBox::VireoBurn).join(QLatin1String(", "))));
        job.model = modelNamed(modelName);
    }
    QString rateText = parser.value(rate).trimmed().toUpper();
    if (!rateText.endsWith(QLatin1Char('K')))
        rateText += QLatin1Char('K');
    static const QStringList rates = {QStringLiteral("400K"), QStringLiteral("200K"),
                                      QStringLiteral("100K"), QStringLiteral("50K")};
    if (!rates.contains(rateText))
        return usage(QStringLiteral("unknown rate \"%1\"; one of: 400K, 200K, 100K, 50K")
                         .arg(parser.value(rate)));
    job.rate = rateText;
    if (shape.image)
        job.imagePath = files.first();
    if (shape.eepromFile) {
        job.eeprom = true;
        job.eepromPath = files.first();
    }
    if (shape.production) {
        if (parser.isSet(verify) && !shape.verify)
            return usage(QStringLiteral(
                "--verify is not possible with program: the programmer's checksum covers "
                "its stored offline image, not the chip just programmed (use store --verify)"));
        job.verify = parser.isSet(verify);
        job.eraseFlash = parser.isSet(erase);
        job.powerTarget = parser.isSet(power);
        job.autoBurn = parser.isSet(autoBurn);
        job.eraseEeprom = parser.isSet(eraseEeprom);
        if (parser.isSet(eeprom)) {
            job.eeprom = true;
            job.eepromPath = parser.value(eeprom);
        }
        if (job.eeprom && job.eraseEeprom)
            return usage(QStringLiteral("--eeprom and --erase-eeprom exclude each other"));
        if (parser.isSet(count) && imageKindOf(job.imagePath) == ImageKind::Blx)
            return usage(QStringLiteral("--count does not go with a BLX image: it carries its "
                                        "own burn count"));
        if (parser.isSet(count)) {
            job.burnLimit = true;
            job.burnCount = parser.value(count);
        }
        if (parser.isSet(rolling)) {
            const QStringList pair = parser.value(rolling).split(QLatin1Char(','));
            if (pair.size() != 2)
                return usage(QStringLiteral("--rolling takes INIT,STEP"));
            job.rollingCode = true;
            job.rollingInit = pair.at(0).trimmed();
            job.rollingStep = pair.at(1).trimmed();
        }
    }
    p.devices = parser.values(device);
    p.serials = parser.values(serial);
    p.all = parser.isSet(all);
    p.json = parser.isSet(json);
    return -1;
}

int runVireo(const QStringList &arguments, int words, Operation operation, const Shape &shape,
             const QString &description, Console &io)
{
    Parsed p;
    const int parsed = parseVireo(arguments, words, shape, description, p, io);
    if (parsed >= 0)
        return parsed;
    Interrupts interrupts;
    std::vector<Opened> opened;
    std::vector<Part> parts = choose(p.devices, p.serials, p.all, opened);
    runAll(operation, p.job, parts, opened, interrupts, io);
    opened.clear();
    const int code = report(operation, parts, p.job.model ? QString::fromLatin1(p.job.model->name) : QString(), p.json, p.job.verify, io);
    return interrupts.caught() ? interrupts.exitCode() : code;
}

} // namespace

QString vireoGroupHelp()
{
    QCommandLineParser parser;
    const QCommandLineOption rate(QStringLiteral("rate"),
                                  QStringLiteral("Programming clock: 400K (default), 200K, 100K "
                                                 "or 50K."),
                                  QStringLiteral("R"));
    const QCommandLineOption all(QStringLiteral("all"),
                                 QStringLiteral("Every attached programmer at once."));
    parser.addOptions({Option::device(), Option::serial(), all, rate, Option::json()});
    parser.addHelpOption();
    QString options = parser.helpText();
    options = options.mid(options.indexOf(QLatin1String("Options:")));
    return QLatin1String(TargetHelp) + QLatin1Char('\n') +
           Option::targetHelp(QStringLiteral("kelvo-tool vireo list")) + QStringLiteral("\n\n") +
           options + QLatin1Char('\n') + QLatin1String(ExitCodes) + QLatin1Char('\n');
}

int vireoList(const QStringList &arguments, Console &io)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Lists the attached Vireo programmers with their firmware version.\n"
                       "Prints, for each:\n"
                       "  device: <path>\n"
                       "  serial: <USB serial number, when it has one>\n"
                       "  firmware: <version, when it answered>\n"
                       "  access: no permission   (when this user may not open it)\n"
                       "  access: busy: <who>     (when another program drives it)\n"
                       "--json prints one JSON object per programmer and line."));
    parser.addPositionalArgument(QStringLiteral("vireo list"), QStringLiteral("(this command)"),
                                 QStringLiteral("vireo list"));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("One JSON object per programmer."));
    parser.addOption(json);
    QStringList files;
    const int parsed = parseCommand(parser, arguments, 2, 0, 0, files, io,
                                    QStringLiteral("Exit codes: 0 listed, 2 bad usage, 3 no "
                                                   "programmer attached, 4 one of them may not "
                                                   "be opened by this user."));
    if (parsed >= 0)
        return parsed;

    Interrupts interrupts;
    std::vector<Opened> opened;
    std::vector<Part> parts = choose({}, {}, true, opened);
    if (parts.empty()) {
        io.err << "kelvo-tool: " << Station::noProgrammerText() << '\n';
        return NoProgrammer;
    }
    runAll(Operation::Version, Job(), parts, opened, interrupts, io);
    opened.clear();
    if (interrupts.caught())
        return interrupts.exitCode();
    bool denied = false;
    for (size_t i = 0; i < parts.size(); ++i) {
        const Part &part = parts[i];
        const bool noAccess = part.result == QLatin1String("no-permission");
        const bool busy = part.result == QLatin1String("busy");
        denied = denied || noAccess;
        if (parser.isSet(json)) {
            QJsonObject o;
            o.insert(QStringLiteral("device"), part.path);
            o.insert(QStringLiteral("serial"), part.serial);
            o.insert(QStringLiteral("firmware"),
                     part.firmware.isEmpty() ? QJsonValue() : QJsonValue(part.firmware));
            o.insert(QStringLiteral("access"), noAccess ? QStringLiteral("no-permission")
                                               : busy   ? QStringLiteral("busy")
                                                        : QStringLiteral("ok"));
            io.out << QJsonDocument(o).toJson(QJsonDocument::Compact) << '\n';
            continue;
        }
        if (i > 0)
            io.out << '\n';
        io.out << "device: " << part.path << '\n';
        if (!part.serial.isEmpty())
            io.out << "serial: " << part.serial << '\n';
        if (!part.firmware.isEmpty())
            io.out << "firmware: " << part.firmware << '\n';
        if (noAccess)
            io.out << "access: no permission\n";
        if (busy)
            io.out << "access: busy: " << part.failure << '\n';
    }
    io.out.flush();
    if (denied) {
        io.err << "kelvo-tool: " << Station::noPermissionText() << '\n';
        return NoPermission;
    }
    return Success;
}

int vireoProgram(const QStringList &arguments, Console &io)
{
    Shape shape;
    shape.image = true;
    shape.model = true;
    shape.production = true;
    return runVireo(
        arguments, 2, Operation::Program, shape,
        QStringLiteral("Programs the chip on each programmer (the window's \"在线烧录\"): "
                       "the image\nwith the production options, the EEPROM after it "
                       "when asked for. A BLX\nimage is refused: it carries its own burn "
                       "count and is only stored\n(vireo store).\nPrints, for each "
                       "programmer: device, serial, result, failure,\nimage_crc and "
                       "image_size (the file's, not read back), duration_ms,\nrecorded."),
        io);
}

int vireoStore(const QStringList &arguments, Console &io)
{
    Shape shape;
    shape.image = true;
    shape.model = true;
    shape.production = true;
    shape.verify = true;
    return runVireo(arguments, 2, Operation::Store, shape,
                    QStringLiteral("Stores the image and the production options in each "
                                   "programmer for\nstand-alone burning (the window's "
                                   "\"更新离线数据\"); --erase makes it erase\nthe flash before "
                                   "each burn. A BLX image brings its own burn count and SN.\n"
                                   "Prints, for each programmer: device, serial, result, "
                                   "failure,\nimage_crc and image_size (the file's), checksum "
                                   "(read back, with\n--verify), duration_ms, recorded."),
                    io);
}

int vireoBlank(const QStringList &arguments, Console &io)
{
    Shape shape;
    shape.model = true;
    return runVireo(arguments, 2, Operation::BlankCheck, shape,
                    QStringLiteral("Checks whether the chip is blank. Prints blank: yes or no."),
                    io);
}

int vireoErase(const QStringList &arguments, Console &io)
{
    Shape shape;
    shape.model = true;
    return runVireo(arguments, 2, Operation::Erase, shape,
                    QStringLiteral("Erases the chip's flash."), io);
}

int vireoChecksum(const QStringList &arguments, Console &io)
{
    Shape shape;
    shape.model = true;
    return runVireo(arguments, 2, Operation::Checksum, shape,
                    QStringLiteral("Reads the checksum. Prints checksum: <4 hex digits>."), io);
}

int vireoRollingCode(const QStringList &arguments, Console &io)
{
    Shape shape;
    shape.model = true;
    return runVireo(arguments, 2, Operation::RollingCode, shape,
                    QStringLiteral("Reads the rolling code. Prints rolling-code: <4 hex pairs>."),
                    io);
}

int vireoSerialNumber(const QStringList &arguments, Console &io)
{
    return runVireo(arguments, 2, Operation::SerialNumber, Shape(),
                    QStringLiteral("Reads the serial number. Prints sn: <8 hex pairs>."), io);
}

int vireoEepromRead(const QStringList &arguments, Console &io)
{
    Shape shape;
    shape.model = true;
    return runVireo(arguments, 3, Operation::EepromRead, shape,
                    QStringLiteral("Reads the EEPROM. Prints eeprom: and 16 values a line."), io);
}

int vireoEepromWrite(const QStringList &arguments, Console &io)
{
    Shape shape;
    shape.model = true;
    shape.eepromFile = true;
    return runVireo(arguments, 3, Operation::EepromWrite, shape,
                    QStringLiteral("Writes an EEPROM text file (the window's \"更新EEPROM\")."),
                    io);
}

int vireoVersion(const QStringList &arguments, Console &io)
{
    return runVireo(arguments, 2, Operation::Version, Shape(),
                    QStringLiteral("Reads the programmer's firmware version. Prints firmware: "
                                   "<version>."),
                    io);
}

} // namespace KelvoTool
