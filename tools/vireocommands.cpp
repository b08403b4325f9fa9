/*
 * Carries out the Vireo commands of kelvo-tool: one operation on chosen programmers, the list of
 * attached ones, and the group's help. vireoOperation goes through fixed steps: parseVireo fills a
 * Parsed with the job, choose turns the wanted programmers into Parts, drive runs them, saveFlash
 * may write a flash read to a file, and report prints. vireoList uses the same choose and drive
 * with a version job but prints its own shorter form. A programmer that cannot be reached stays in
 * the list as a Part with a result and no session, so it does not stop the others.
 */
#include "vireocommands.h"

#include "images/imagefile.h"
#include "interrupts.h"
#include "operationtable.h"
#include "options.h"
#include "platform/programmerlock.h"
#include "platform/safefile.h"
#include "platform/translate.h"
#include "production/models.h"
#include "runner.h"
#include "station/headlessvireo.h"
#include "station/imagejobs.h"
#include "station/stationtexts.h"
#include "update/signature.h"
#include "update/updatesettings.h"
#include "update/updatetexts.h"
#include "vireo/hiddevice.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace KelvoTool {

using namespace Production;
using Station::HeadlessVireo;
using Station::Job;
using Station::Operation;

namespace {

// The order told at the end must match the ranks in exitCodeOf in tools/runner.cpp, which picks
// the code.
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

// What names a programmer across processes: the window takes the same lock.
QString lockName(const HidDeviceInfo &info)
{
    // The serial number comes first because it stays the same when the programmer is plugged in
    // elsewhere; the path stands in for a programmer that has none.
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
std::vector<Part> choose(const QStringList &devices, const QStringList &serials, bool all)
{
    const QList<HidDeviceInfo> attached = HidDevice::enumerate();
    QList<HidDeviceInfo> wanted;
    QStringList missing; // per wanted: why it is not attached; empty when it is
    // wanted and missing grow together, so one index fits both. The first loop drops an exact
    // repeat, a missing programmer named twice included. The second drops an attached programmer
    // that shares a serial number with one in the list, though the paths differ. An empty serial
    // number proves nothing, so two programmers without one both stay.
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
                // Taking the whole attached entry fills in the serial number too. That is how
                // --device P and --serial S for the same programmer become equal entries, and want
                // keeps one.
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
        // Reached when nothing was named. With nothing attached either, the list stays empty,
        // which is how the callers learn to report no programmer; a named programmer that is
        // missing still gives a Part.
        want(attached.first(), QString());
    }
    std::vector<Part> parts;
    for (int i = 0; i < wanted.size(); ++i) {
        const HidDeviceInfo &info = wanted.at(i);
        Part part;
        part.path = QString::fromLocal8Bit(info.path);
        part.serial = info.serial;
        const bool listed = missing.at(i).isEmpty();
        if (listed) {
            part.lock = std::make_unique<ProgrammerLock>(lockName(info));
            if (!part.lock->tryLock()) {
                if (part.lock->heldByOther()) {
                    part.result = QStringLiteral("busy");
                    part.failure = part.lock->busyText();
                    part.failureCode = Station::Failure::Busy;
                    part.lock.reset();
                    parts.push_back(std::move(part));
                    continue;
                }
                // A lock that cannot be made at all must not stop production.
                QTextStream(stderr) << "kelvo-tool: " << part.lock->busyText() << '\n';
            }
        }
        // NotFound is the value a programmer that is not attached keeps, as openPath is not called
        // for it; it then gets the message from missing.
        HidOpenFailure failure = HidOpenFailure::NotFound;
        const HidHandle handle = listed ? HidDevice::openPath(info.path, &failure) : nullptr;
        if (!handle) {
            // The lock is dropped at once, so other programs can use the programmer while this
            // command serves the rest.
            part.lock.reset();
            // Two failures share "no-programmer" here: not found and failed to open. The texts and
            // failureCode below keep them apart, while the exit code does not.
            part.result = failure == HidOpenFailure::NoPermission ? QStringLiteral("no-permission")
                                                                  : QStringLiteral("no-programmer");
            part.failure = failure == HidOpenFailure::NoPermission
                               ? QStringLiteral("this user may not open the programmer")
                           : failure == HidOpenFailure::Failed
                               ? QStringLiteral("the programmer could not be opened")
                           : listed ? Station::noProgrammerText()
                                    : missing.at(i);
            part.failureCode = failure == HidOpenFailure::NoPermission
                                   ? Station::Failure::NoPermission
                               : failure == HidOpenFailure::Failed ? Station::Failure::OpenFailed
                                                                   : Station::Failure::NoProgrammer;
            parts.push_back(std::move(part));
            continue;
        }
        auto session = std::make_unique<HeadlessVireo>(handle);
#ifdef KELVO_DEMO
        // The demo's programmers can be made to answer late: a shorter wait
        // shows it without waiting the real time-out.
        const int replyMs = qEnvironmentVariableIntValue("KELVO_DEMO_VIREO_REPLY_MS");
        if (replyMs > 0) {
            // The timing is read, changed and written back whole, so its other waits stay as they
            // were.
            RWthread::Timing timing = session->worker().timing();
            timing.reply = replyMs;
            session->worker().setTiming(timing);
        }
#endif
        // Set last: drive takes a session as the sign that the part can run. The lock stays in the
        // part beside it until drive lets both go.
        part.session = std::move(session);
        parts.push_back(std::move(part));
    }
    return parts;
}

// The programmers' options and the job's, parsed; -1 to go on.
struct Parsed
{
    Job job;
    QStringList devices;
    QStringList serials;
    bool all = false;
    bool json = false;
    QString out;     // read-flash --out
    // A refusal is not a usage error: parseVireo still returns -1, vireoOperation copies it into
    // the parts, and drive records it without starting the job.
    QString refusal; // a check of the command line refused the job
    Station::Failure refusalCode = Station::Failure::None;
    // The files a --package job names, kept until it has run.
    std::shared_ptr<QTemporaryDir> packageFiles;
};

// A firmware file is taken as the window takes a downloaded one: only with
// its detached signature under the update publisher's key.
bool signedFirmware(const QString &path)
{
    QFile signatureFile;
    if (!SafeFile::openRegular(signatureFile, path + QStringLiteral(".sig")))
        return false;
    // One byte more than a signature is asked for, so that a file too long shows as too long and
    // is not cut to a fitting size.
    const QByteArray signature = signatureFile.read(Signature::SignatureSize + 1);
    return Signature::verifyFile(UpdateSettings::publicKey(), path, signature);
}

// The flash read, written whole to path; a write that fails fails the part.
void saveFlash(Part &part, const QString &path)
{
    // A failed or refused part leaves path untouched, so an older dump there is kept.
    if (!part.ran || !part.run.ok())
        return;
    QString text;
    const QString &hex = part.run.value;
    // Two hex digits make a byte, sixteen bytes a line. With 17 bytes the break comes after the
    // 16th, and the 17th is followed by a space that the step below turns into a line end.
    for (int i = 0, n = 1; i + 1 < hex.size(); i += 2, ++n)
        text += hex.mid(i, 2) + (n % 16 == 0 ? QStringLiteral("\n") : QStringLiteral(" "));
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
        text.back() = QLatin1Char('\n');
    part.run.value.clear(); // in the file, not on stdout
    const QString error = SafeFile::saveFile(path, text.toLatin1());
    if (error.isEmpty())
        return;
    // The flash was read, so run keeps its ok outcome and its record; result is what exitCode
    // reads, and that makes the command fail.
    part.result = QStringLiteral("failed");
    part.failure = StationText::saveFailed(error);
    part.failureCode = Station::Failure::SaveFailed;
}

// Returns -1 with p filled when the command may go on, or else the exit code to end with. Usage
// errors are told on stderr and return before a programmer is looked for; a rejected signature or
// package goes into p.refusal instead.
int parseVireo(const QStringList &arguments, const ToolOperation &row, Parsed &p, Console &io)
{
    // Counts "vireo" and the words of the row: a row of one word gives 2, a row of two words 3.
    // mid(1, words) below then skips the program's name.
    const int words = 1 + QString::fromLatin1(row.words).count(QLatin1Char(' ')) + 1;
    const unsigned takes = row.vireo;
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(row.vireoHelp) + QStringLiteral("\n\n") +
                                     QLatin1String(TargetHelp) + QLatin1Char('\n') +
                                     Option::targetHelp(QStringLiteral("kelvo-tool vireo list")));
    const QString command = arguments.mid(1, words).join(QLatin1Char(' '));
    parser.addPositionalArgument(command, QStringLiteral("(this command)"), command);
    const bool image = row.operation == Operation::Program || row.operation == Operation::Store;
    const bool eepromFile = row.operation == Operation::EepromWrite;
    const ModelBox box = row.operation == Operation::Iap ? ModelBox::VireoIap : ModelBox::VireoBurn;
    if (row.file)
        parser.addPositionalArgument(
            QLatin1String(row.file),
            image        ? QStringLiteral("Firmware image: .hex, .bin or .blx.")
            : eepromFile ? QStringLiteral("EEPROM text file (hex digits).")
            : row.operation == Operation::FirmwareUpdate
                ? QStringLiteral("The programmer's firmware, FILE.sig beside it.")
                : QStringLiteral("MCU application: .hex or .bin."));
    const QCommandLineOption model = Option::model(boxNames(box));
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
    const QCommandLineOption series = Option::series();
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
    const QCommandLineOption offline(QStringLiteral("offline"),
                                     QStringLiteral("Store the application for offline IAP."));
    const QCommandLineOption out(QStringLiteral("out"),
                                 QStringLiteral("Write the flash to FILE instead of stdout."),
                                 QStringLiteral("FILE"));
    const QCommandLineOption package = Option::package();
    // An option is added where the operation takes it; the parser turns down the others as
    // unknown. Later code tests the operation before it asks for such an option, because Qt warns
    // when asked about one that was not added.
    if (image)
        parser.addOption(package);
    if (takes & Model)
        parser.addOption(model);
    parser.addOption(rate);
    if (takes & Production)
        parser.addOptions(
            {erase, eeprom, eraseEeprom, count, rolling, series, power, autoBurn, verify});
    if (takes & Offline)
        parser.addOption(offline);
    if (takes & Out)
        parser.addOption(out);
    parser.addOptions({device, serial, all, json});

    QStringList files;
    const int fileCount = row.file ? 1 : 0;
    // An image command may come without a file, since --package can take its place, so the lower
    // limit is 0 there and the exact rule is checked below.
    const int parsed = parseCommand(parser, arguments, words, image ? 0 : fileCount, fileCount,
                                    files, io, QLatin1String(ExitCodes));
    if (parsed >= 0)
        return parsed;
    const auto usage = [&io](const QString &text) {
        io.err << "kelvo-tool: " << text << '\n';
        return int(UsageError);
    };

    Job &job = p.job;
    const bool fromPackage = image && parser.isSet(package);
    if (image && !fromPackage && files.isEmpty())
        return usage(command + QStringLiteral(" takes 1 file (IMAGE) or --package FILE.pkg; "
                                              "see --help"));
    if (fromPackage) {
        if (!files.isEmpty())
            return usage(QStringLiteral("--package takes the place of IMAGE: give one of them"));
        // An option left unread here would be ignored in silence, as the block that reads the
        // production options is skipped for a package. --verify and --rate are absent from the
        // list because they still apply to a package's job.
        for (const QCommandLineOption *carried :
             {&model, &eeprom, &eraseEeprom, &erase, &count, &rolling, &series, &power, &autoBurn})
            if (parser.isSet(*carried))
                return usage(QStringLiteral("--%1 does not go with --package: the package "
                                            "carries the model, the production options and "
                                            "the EEPROM")
                                 .arg(carried->names().first()));
        Station::PackageJob packaged = Station::jobFromPackage(parser.value(package), row.operation,
                                                               Station::Programmer::Vireo);
        // This replaces the whole job, so it must come before the fields set below: rate,
        // operation, offline and verify are put on top of the package's job.
        job = packaged.job;
        p.refusal = packaged.refusal;
        p.refusalCode = packaged.refusalCode;
        // The job names files in this directory, and QTemporaryDir deletes it when the last shared
        // pointer goes, so p must live until drive has returned.
        p.packageFiles = packaged.files;
    }
    const QString modelName = (takes & Model) && !fromPackage ? parser.value(model) : QString();
    if ((takes & Model) && !fromPackage && modelName.isEmpty())
        return usage(command + QStringLiteral(" needs --model; see --help"));
    if (!modelName.isEmpty()) {
        if (boxIndexOf(box, modelName) < 0)
            return usage(QStringLiteral("unknown model \"%1\"; one of: %2")
                             .arg(modelName, boxNames(box).join(QLatin1String(", "))));
        job.model = modelNamed(modelName);
    }
    // Small letters, spaces around and a missing K are accepted: "200" and "200k" both become
    // "200K". An empty value becomes "K" and is turned down below.
    QString rateText = parser.value(rate).trimmed().toUpper();
    if (!rateText.endsWith(QLatin1Char('K')))
        rateText += QLatin1Char('K');
    static const QStringList rates = {QStringLiteral("400K"), QStringLiteral("200K"),
                                      QStringLiteral("100K"), QStringLiteral("50K")};
    if (!rates.contains(rateText))
        return usage(QStringLiteral("unknown rate \"%1\"; one of: 400K, 200K, 100K, 50K")
                         .arg(parser.value(rate)));
    // Written after the package's job is in place, so --rate, or its default 400K, decides the
    // clock for a package too.
    job.rate = rateText;
    job.operation = row.operation;
    if (row.file && !eepromFile && !fromPackage)
        job.imagePath = files.first();
    if (eepromFile) {
        job.eeprom = true;
        job.eepromPath = files.first();
    }
    job.offline = (takes & Offline) && parser.isSet(offline);
    if (takes & Out)
        p.out = parser.value(out);
    // The signature is checked before a programmer is chosen. A bad one is a refusal and not a
    // usage error, so the attempt reaches the record of each programmer that could be opened.
    if (row.operation == Operation::FirmwareUpdate && !signedFirmware(job.imagePath)) {
        p.refusal = UpdateTexts::signatureRejectedFileKept();
        p.refusalCode = Station::Failure::BadSignature;
    }
    if (takes & Production) {
        // The option is known to the parser for the whole production group, so the operations that
        // cannot verify turn it down here with the reason.
        if (parser.isSet(verify) && !(takes & Verify))
            return usage(QStringLiteral(
                "--verify is not possible with program: the programmer's checksum covers "
                "its stored offline image, not the chip just programmed (use store --verify)"));
        job.verify = parser.isSet(verify);
    }
    // For a package these fields came with the job; reading the unset options would write false
    // over them.
    if ((takes & Production) && !fromPackage) {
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
        QString error;
        if (!Option::rollingInto(parser, job, error))
            return usage(error);
    }
    p.devices = parser.values(device);
    p.serials = parser.values(serial);
    p.all = parser.isSet(all);
    p.json = parser.isSet(json);
    return -1;
}

} // namespace

int vireoOperation(const QStringList &arguments, Console &io)
{
    const ToolOperation *row = toolOperationOf(arguments.mid(2));
    if (!row || !(row->vireo & Offered))
        return UsageError; // main's table names only what the table offers
    Parsed p;
    const int parsed = parseVireo(arguments, *row, p, io);
    if (parsed >= 0)
        return parsed;
    Interrupts interrupts;
    std::vector<Part> parts = choose(p.devices, p.serials, p.all);
    if (parts.empty()) {
        io.err << "kelvo-tool: " << Station::noProgrammerText() << '\n';
        return NoProgrammer;
    }
    // Two programmers would write to the same file. The check needs the real count, since --all or
    // a repeated --device may still come down to one programmer, and it stands before drive so
    // that nothing has been started.
    if (!p.out.isEmpty() && parts.size() > 1) {
        io.err << "kelvo-tool: --out takes one programmer's flash: name one with --device or "
                  "--serial\n";
        return UsageError;
    }
    // The refusal goes to the parts, not to the command, so that drive submits a refused record
    // for each part with a session.
    for (Part &part : parts) {
        part.refusal = p.refusal;
        part.refusalCode = p.refusalCode;
    }
    const Voice voice = vireoVoice();
    // drive and report are called apart, unlike in run, because saveFlash has to stand between
    // them: it may turn the result into failed and it takes the value off stdout.
    drive(parts, p.job, voice, interrupts, io);
    if (!p.out.isEmpty())
        saveFlash(parts.front(), p.out);
    const int code = report(parts, p.job, voice, p.json, io);
    return interrupts.caught() ? interrupts.exitCode() : code;
}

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
    // helpText starts with usage lines that fit a single command, so the text is kept from
    // "Options:" on; the parser exists for this text and parses nothing.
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
    // Busy and locked-out programmers come back as parts without a session; drive passes them by
    // and the loop below still lists them.
    std::vector<Part> parts = choose({}, {}, true);
    if (parts.empty()) {
        io.err << "kelvo-tool: " << Station::noProgrammerText() << '\n';
        return NoProgrammer;
    }
    // A version job is run because a session's firmware version reaches the part through ended;
    // with no answer it may be empty and the line is left out.
    Job version;
    version.operation = Operation::Version;
    drive(parts, version, vireoVoice(), interrupts, io);
    // After a signal nothing is listed, since some programmers may not have answered yet.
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
    // Told once after the list, whatever the number of programmers. A busy programmer alone does
    // not change the exit code: it counts as listed.
    if (denied) {
        io.err << "kelvo-tool: " << Station::noPermissionText() << '\n';
        return NoPermission;
    }
    return Success;
}

} // namespace KelvoTool
