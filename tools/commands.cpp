/*
 * Carries out the image and package subcommands of kelvo-tool: converting HEX files, merging
 * images, making and reading BLX files, checksums, configuration packages. Each subcommand
 * describes itself to a QCommandLineParser, hands the arguments to the shared parsing step and
 * goes on only when that returns a negative number. It then checks its options, leaves the real
 * work to the image, package or station code and prints the result as key: value lines. Nothing is
 * kept between calls; arguments and both output streams come from the caller. Trouble met on the
 * way goes to the error stream with a nonzero exit code.
 */
#include "commands.h"

#include "images/blx.h"
#include "images/filepacker.h"
#include "images/hexconvert.h"
#include "images/imagefile.h"
#include "platform/safefile.h"
#include "production/models.h"
#include "station/imagejobs.h"
#include "station/stationtexts.h"
#include "vireo/frame.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <algorithm>
#include <vector>

namespace KelvoTool {

using namespace Production;

// Uses parse(), not process(), so errors come back to the caller and go to io instead of ending
// the program. It adds the help option itself, so callers register their own options and arguments
// beforehand and leave help out. Help is answered before the file count is tested, so asking for
// it works without the files a command needs.
int parseCommand(QCommandLineParser &parser, const QStringList &arguments, int commandWords,
                 int minFiles, int maxFiles, QStringList &files, Console &io,
                 const QString &exitCodes)
{
    // Taken from the raw arguments for the file count message, so the command words must follow
    // the program name directly.
    const QStringList words = arguments.mid(1, commandWords);
    const QCommandLineOption help = parser.addHelpOption();
    const bool parsed = parser.parse(arguments);
    // addHelpOption returns only the -h/--help option; --help-all is a separate one and has to be
    // asked for by name.
    if (parsed && (parser.isSet(help) || parser.isSet(QStringLiteral("help-all")))) {
        // The usage line names the program as it was started; show its name.
        QString helpText = parser.helpText();
        const int program = helpText.indexOf(arguments.first());
        if (program >= 0)
            helpText.replace(program, arguments.first().size(), QStringLiteral("kelvo-tool"));
        io.out << helpText << '\n' << exitCodes << '\n';
        return Success;
    }
    if (!parsed) {
        io.err << "kelvo-tool: " << parser.errorText() << '\n';
        return UsageError;
    }
    // The command words count as positional arguments too: for "blx info a.blx" the list is blx,
    // info, a.blx, and dropping commandWords = 2 leaves a.blx.
    files = parser.positionalArguments().mid(commandWords);
    if (files.size() < minFiles || files.size() > maxFiles) {
        io.err << "kelvo-tool: " << words.join(QLatin1Char(' ')) << " takes ";
        if (minFiles == maxFiles)
            io.err << minFiles << (minFiles == 1 ? " file" : " files");
        else
            io.err << minFiles << " to " << maxFiles << " files";
        io.err << "; see --help\n";
        return UsageError;
    }
    // No ExitCode is negative, so callers can test for >= 0 and return the value unchanged.
    return -1;
}

QString usageLine(const QString &words, const QString &synopsis, const QString &summary)
{
    QString line = QStringLiteral("  ") + words;
    if (!synopsis.isEmpty())
        line += QLatin1Char(' ') + synopsis;
    // leftJustified pads but does not cut. "  crc FILE" has 10 characters, gets 26 spaces and then
    // the 2 below, so its summary starts after 38; a line that is too long breaks and indents the
    // summary by the same 38.
    line = line.leftJustified(36);
    if (line.size() > 36)
        line += QStringLiteral("\n") + QString(38, QLatin1Char(' '));
    else
        line += QStringLiteral("  ");
    return line + summary + QLatin1Char('\n');
}

namespace {

constexpr qint64 CrcFileLimit = 64 * 1024 * 1024;

QString crcText(const uint8_t *data, size_t length)
{
    // Padding with zeros keeps four digits: 0x2F prints as 002F.
    return QString::asprintf("%04X", unsigned(frame::crc16Xmodem(data, length)));
}

QString modelList(ModelBox box)
{
    return boxNames(box).join(QLatin1String(", "));
}

// Where a merge puts the application: "0x700 (0x740 for A and B)", the
// first IAP model's offset, then each other offset with its models.
QString mergeOffsets()
{
    // Needs at least one IAP model, and modelNamed must know each name of the box, because the
    // results are dereferenced directly.
    const QStringList names = boxNames(ModelBox::VireoIap);
    // QMap keeps its keys sorted, so the other offsets come out in ascending order, and models
    // sharing one keep the box's order.
    QMap<quint32, QStringList> byOffset;
    for (const QString &name : names)
        byOffset[modelNamed(name)->bootLimit] << name;
    const quint32 usual = modelNamed(names.first())->bootLimit;
    QStringList others;
    for (auto it = byOffset.cbegin(); it != byOffset.cend(); ++it)
        if (it.key() != usual)
            others << QStringLiteral("0x%1 for %2")
                          .arg(QString::number(it.key(), 16).toUpper(),
                               it.value().join(QLatin1String(" and ")));
    const QString first = QStringLiteral("0x") + QString::number(usual, 16).toUpper();
    return others.isEmpty() ? first
                            : first + QStringLiteral(" (%1)").arg(others.join(QLatin1String("; ")));
}

// The command words lead the usage line and the positional arguments.
void describe(QCommandLineParser &parser, const QString &command, const QString &description)
{
    parser.setApplicationDescription(description);
    // Help lists positional arguments in the order they are registered, so this has to run before
    // a command adds its own.
    parser.addPositionalArgument(command, QStringLiteral("(this command)"), command);
}

int parse(QCommandLineParser &parser, const QStringList &arguments, int commandWords, int fileCount,
          QStringList &files, Console &io)
{
    return parseCommand(parser, arguments, commandWords, fileCount, fileCount, files, io,
                        QStringLiteral("Exit codes: 0 done, 1 failed, 2 bad usage."));
}

// For trouble with files or their content, exit code 1. The message goes out without the program's
// name in front, unlike the usage errors.
int fail(Console &io, const QString &message)
{
    io.err << message << '\n';
    return Failure;
}

} // namespace

// The conversion itself writes the .bin copy; this command checks the name first and reports
// afterwards. The image is converted into a work area in memory, and the length that comes back
// says how much of it is filled.
int hex2bin(const QStringList &arguments, Console &io)
{
    QCommandLineParser parser;
    describe(
        parser, QStringLiteral("hex2bin"),
        QStringLiteral(
            "Converts an Intel HEX file as the programmer window loads it and writes\n"
            "the .bin copy beside it (last \".hex\" of the path, any case, becomes \".bin\").\n"
            "Prints:\n"
            "  length: <image bytes>\n"
            "  crc: <CRC-16/XMODEM of the image, 4 hex digits>\n"
            "  bin: <path of the .bin copy>\n"
            "Data of different extended segments (type 02/04 records) on the same\n"
            "16-bit offsets are no image of these chips: refused, nothing written."));
    parser.addPositionalArgument(QStringLiteral("FILE.hex"), QStringLiteral("Intel HEX file."));
    QStringList files;
    const int parsed = parse(parser, arguments, 1, 1, files, io);
    if (parsed >= 0)
        return parsed;

    const QString &path = files.first();
    // An unchanged path means there was no ".hex" to replace. Going on would aim the .bin copy at
    // the input file itself, so this has to come before the conversion.
    if (binPathFor(path) == path)
        return fail(io, QStringLiteral("%1: the name holds no \".hex\"").arg(path));
    std::vector<uint8_t> image(HexWorkAreaSize);
    const HexConversion converted =
        convertHexFile(path, image.data(), image.size(), {}, HexOverlaps::Refuse);
    // A length of 0 stands for a failure and for a file without data alike; an empty message marks
    // the second, which gets its own text here.
    if (converted.length == 0)
        return fail(io, converted.message.isEmpty()
                            ? QStringLiteral("%1: no data records").arg(path)
                            : converted.message);
    // The checksum covers the converted length only, not the rest of the work area.
    io.out << "length: " << converted.length << '\n'
           << "crc: " << crcText(image.data(), converted.length) << '\n'
           << "bin: " << binPathFor(path) << '\n';
    return Success;
}

// Runs in a fixed order: model, checks that no written file hits an input, boot half, application
// half, merge. The path checks come before the loads because loading a HEX input already writes
// its .bin copy.
int merge(const QStringList &arguments, Console &io)
{
    QCommandLineParser parser;
    describe(parser, QStringLiteral("merge"),
             QStringLiteral("Joins a boot and an application image (each .bin or .hex) for an IAP\n"
                            "model: boot at 0, zeros, then the application at the model's offset,\n"
                            "%1. Without -o the file gets the\n"
                            "window's time-stamped name in the application's folder.\n"
                            "Prints:\n"
                            "  length: <merged bytes>\n"
                            "  crc: <CRC-16/XMODEM, 4 hex digits>\n"
                            "  path: <merged file>")
                 .arg(mergeOffsets()));
    const QCommandLineOption model(
        QStringLiteral("model"), QStringLiteral("Model, one of: ") + modelList(ModelBox::VireoIap),
        QStringLiteral("NAME"));
    const QCommandLineOption output(QStringLiteral("o"), QStringLiteral("Merged file to write."),
                                    QStringLiteral("OUT"));
    parser.addOption(model);
    parser.addOption(output);
    parser.addPositionalArgument(QStringLiteral("BOOT"), QStringLiteral("Boot image."));
    parser.addPositionalArgument(QStringLiteral("APP"), QStringLiteral("Application image."));
    QStringList files;
    const int parsed = parse(parser, arguments, 1, 2, files, io);
    if (parsed >= 0)
        return parsed;

    // A name that is not in the IAP box yields a null model. A left-out --model takes the same way
    // with an empty name, so the option is in effect required.
    const Model *iapModel =
        modelAt(ModelBox::VireoIap, boxIndexOf(ModelBox::VireoIap, parser.value(model)));
    if (!iapModel) {
        io.err << "kelvo-tool: --model must be one of: " << modelList(ModelBox::VireoIap) << '\n';
        return UsageError;
    }

    // No file this command writes may replace one it reads: the .bin copy of
    // a HEX input, nor the merged file.
    const QStringList inputs{files[0], files[1]};
    for (const QString &input : inputs) {
        if (imageKindOf(input) != ImageKind::Hex)
            continue;
        // With fw.hex as BOOT and fw.bin as APP, the copy of the first would be fw.bin and
        // overwrite the second. The plain comparison skips the input itself, also when one path is
        // given twice.
        for (const QString &other : inputs)
            if (other != input && SafeFile::sameFile(binPathFor(input), other))
                return fail(io, QStringLiteral("%1: its .bin copy %2 would replace the input %3")
                                    .arg(input, binPathFor(input), other));
    }
    // parser.value is empty both for a missing -o and for an empty one; isSet tells them apart.
    const bool named = parser.isSet(output);
    const QString outPath = parser.value(output);
    // An empty -o (an unset variable in a script) is no request for the
    // time-stamped name.
    if (named && outPath.isEmpty()) {
        io.err << "kelvo-tool: -o needs a file name\n";
        return UsageError;
    }
    for (const QString &input : inputs)
        if (named && SafeFile::sameFile(outPath, input))
            return fail(io, QStringLiteral("%1: the merged file would replace the input %2")
                                .arg(outPath, input));

    const Station::MergeHalf boot = Station::loadMergeBoot(files[0], *iapModel, inputs);
    // ok alone decides. A failed load may come without a refusal text, and the general load
    // message then stands in for it.
    if (!boot.ok)
        return fail(io, boot.refusal.isEmpty() ? StationText::loadFiles() : boot.refusal);
    const Station::MergeHalf app = Station::loadMergeApp(files[1], *iapModel, inputs);
    if (!app.ok)
        return fail(io, app.refusal.isEmpty() ? StationText::loadFiles() : app.refusal);

    Station::MergeJob job;
    job.boot = boot.image;
    job.app = app.image;
    job.model = iapModel;
    job.appPath = files[1];
    // An empty path asks mergeImages for the time-stamped name.
    job.outputPath = named ? outPath : QString();
    job.inputs = inputs;
    const Station::MergeResult merged = Station::mergeImages(job);
    if (!merged.ok())
        return fail(io, merged.message);
    io.out << "length: " << merged.image.size() << '\n'
           << "crc: "
           << crcText(reinterpret_cast<const uint8_t *>(merged.image.constData()),
                      size_t(merged.image.size()))
           << '\n'
           << "path: " << merged.path << '\n';
    return Success;
}

// Loads the source image under the model's size limit, then collects the options into a job for
// createBlx. The SN is the one typed or is leased from a series; the burn count is passed on as
// the text typed.
int blxCreate(const QStringList &arguments, Console &io)
{
    QCommandLineParser parser;
    describe(
        parser, QStringLiteral("blx create"),
        QStringLiteral("Packs a binary image with a burn count and an SN code into a BLX file\n"
                       "named BLX_CNT_<count>_<time>_boot_app.blx in DIR. Without --model the\n"
                       "largest model limit applies.\n"
                       "Prints:\n"
                       "  path: <BLX file>\n"
                       "  sn: <the SN leased, with --series>"));
    const QCommandLineOption sn(QStringLiteral("sn"), QStringLiteral("SN code, 16 hex digits."),
                                QStringLiteral("HEX"));
    const QCommandLineOption count(QStringLiteral("count"),
                                   QStringLiteral("Burn count, 1-9999999."), QStringLiteral("N"));
    const QCommandLineOption model(QStringLiteral("model"),
                                   QStringLiteral("Model whose size limit applies, one of: ") +
                                       modelList(ModelBox::VireoBlx),
                                   QStringLiteral("NAME"));
    const QCommandLineOption output(QStringLiteral("o"), QStringLiteral("Folder to write into."),
                                    QStringLiteral("DIR"));
    const QCommandLineOption series(
        QStringLiteral("series"),
        QStringLiteral("Lease the SN from the SN series NAME (kelvo-tool series) instead."),
        QStringLiteral("NAME"));
    parser.addOptions({sn, series, count, model, output});
    parser.addPositionalArgument(QStringLiteral("IN.bin"), QStringLiteral("Binary image."));
    QStringList files;
    const int parsed = parse(parser, arguments, 2, 1, files, io);
    if (parsed >= 0)
        return parsed;

    const Model *blxModel = nullptr; // the largest limit
    if (parser.isSet(model)) {
        blxModel = modelNamed(parser.value(model));
        // modelNamed looks a name up without being told the box, so the box index is asked as
        // well: a model of another box is refused too.
        if (boxIndexOf(ModelBox::VireoBlx, parser.value(model)) < 0 || !blxModel) {
            io.err << "kelvo-tool: --model must be one of: " << modelList(ModelBox::VireoBlx)
                   << '\n';
            return UsageError;
        }
    }
    // Both set would leave two sources for one SN. Ruled out before the source is loaded or a code
    // leased.
    if (parser.isSet(sn) && parser.isSet(series)) {
        io.err << "kelvo-tool: --sn and --series exclude each other\n";
        return UsageError;
    }
    const QString &sourcePath = files.first();
    const Station::BlxSource source = Station::loadBlxSource(sourcePath, blxModel);
    if (source.notBin)
        return fail(io, QStringLiteral("%1: not a .bin file").arg(sourcePath));
    if (!source.refusal.isEmpty())
        return fail(io, source.refusal);

    Station::BlxJob job;
    job.image = source.image;
    job.sourcePath = sourcePath;
    job.snCode = parser.value(sn);
    job.series = parser.value(series);
    job.burnCount = parser.value(count);
    // "out//blx/" becomes "out/blx"; a left-out -o stays empty.
    job.folder = parser.value(output).isEmpty() ? QString() : QDir::cleanPath(parser.value(output));
    const Station::BlxResult created = Station::createBlx(job);
    // Tested before ok(), so that a folder problem ends with exit code 2 and not 1.
    if (created.noFolder) {
        io.err << created.message << '\n';
        return UsageError;
    }
    if (!created.ok())
        return fail(io, created.message);
    io.out << "path: " << created.path << '\n';
    // The sn line appears only for a leased code; one given with --sn is not repeated.
    if (created.lease.count > 0)
        io.out << "sn: " << created.lease.codeText() << '\n';
    return Success;
}

// Reads header and image in one call, into a buffer as large as the largest model limit. The size
// returned can be more than fits there, so it has to pass both tests below before the buffer is
// used for the checksum.
int blxInfo(const QStringList &arguments, Console &io)
{
    QCommandLineParser parser;
    describe(parser, QStringLiteral("blx info"),
             QStringLiteral("Shows the header and image of a BLX file.\n"
                            "Prints:\n"
                            "  count: <burn count, decimal>\n"
                            "  sn: <SN code, 8 hex pairs>\n"
                            "  length: <image bytes>\n"
                            "  crc: <CRC-16/XMODEM of the image, 4 hex digits>"));
    parser.addPositionalArgument(QStringLiteral("FILE.blx"), QStringLiteral("BLX file."));
    QStringList files;
    const int parsed = parse(parser, arguments, 2, 1, files, io);
    if (parsed >= 0)
        return parsed;

    const QString &path = files.first();
    const quint32 limit = largestFirmwareLimit();
    std::vector<uint8_t> image(limit);
    BlxHeader header;
    QString message;
    const quint32 size = readBlxFile(path, header, image.data(), image.size(), &message);
    // A size of 0 without a message is no read error; it falls through to the next test and is
    // reported as 0 bytes.
    if (size == 0 && !message.isEmpty())
        return fail(io, message);
    // Also keeps the unsigned subtraction below from wrapping: a size of 12 is refused, 13 leaves
    // an image of 1 byte.
    if (size <= BlxHeaderSize)
        return fail(
            io,
            QStringLiteral("%1: %2 bytes, no image after the 12-byte header").arg(path).arg(size));
    const quint32 length = size - quint32(BlxHeaderSize);
    // The buffer holds limit bytes; without this stop crcText would read past its end.
    if (length > limit)
        return fail(io, QStringLiteral("%1: image of %2 bytes, over every model's limit (%3)")
                            .arg(path)
                            .arg(length)
                            .arg(limit));

    QStringList pairs;
    for (const uint8_t byte : header.snCode)
        pairs << QString::asprintf("%02X", unsigned(byte));
    io.out << "count: " << blxBurnCountValue(header) << '\n'
           << "sn: " << pairs.join(QLatin1Char(' ')) << '\n'
           << "length: " << length << '\n'
           << "crc: " << crcText(image.data(), length) << '\n';
    return Success;
}

// Reads the file in one piece and checks its size twice, before and after reading. An empty file
// is not refused here and reports length 0.
int crc(const QStringList &arguments, Console &io)
{
    QCommandLineParser parser;
    describe(parser, QStringLiteral("crc"),
             QStringLiteral("CRC-16/XMODEM of a whole file (up to 64 MiB), as the window shows an\n"
                            "image's checksum.\n"
                            "Prints:\n"
                            "  length: <file bytes>\n"
                            "  crc: <4 hex digits>"));
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Any file."));
    QStringList files;
    const int parsed = parse(parser, arguments, 1, 1, files, io);
    if (parsed >= 0)
        return parsed;

    QFile file;
    if (!SafeFile::openRegular(file, files.first()))
        return fail(io, QStringLiteral("%1: not a readable regular file").arg(files.first()));
    if (file.size() > CrcFileLimit)
        return fail(io, QStringLiteral("%1: over 64 MiB").arg(files.first()));
    // One byte more than allowed is asked for, so a file that grew since the size check is
    // noticed: 67108864 bytes pass, 67108865 do not.
    const QByteArray bytes = file.read(CrcFileLimit + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > CrcFileLimit)
        return fail(io, QStringLiteral("%1: %2").arg(files.first(), file.errorString()));
    io.out << "length: " << bytes.size() << '\n'
           << "crc: "
           << crcText(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()))
           << '\n';
    return Success;
}

// The inputs come through options, so no positional file is accepted. All four options are
// required, although the parser itself treats them as optional.
int pkgPack(const QStringList &arguments, Console &io)
{
    QCommandLineParser parser;
    describe(parser, QStringLiteral("pkg pack"),
             QStringLiteral("Packs a parameter file, a firmware image and an EEPROM text into a\n"
                            "configuration package, as the window's export does. Each file must\n"
                            "be a non-empty regular file of at most 1 MiB; the package is written\n"
                            "whole or not at all, and never over one of the three.\n"
                            "Prints:\n"
                            "  path: <package>\n"
                            "  length: <package bytes>"));
    const QCommandLineOption ini(QStringLiteral("ini"), QStringLiteral("Parameter file (INI)."),
                                 QStringLiteral("F"));
    const QCommandLineOption bin(QStringLiteral("bin"), QStringLiteral("Firmware image (binary)."),
                                 QStringLiteral("F"));
    const QCommandLineOption txt(QStringLiteral("txt"), QStringLiteral("EEPROM text file."),
                                 QStringLiteral("F"));
    const QCommandLineOption output(QStringLiteral("o"), QStringLiteral("Package to write."),
                                    QStringLiteral("OUT.pkg"));
    parser.addOptions({ini, bin, txt, output});
    QStringList files;
    const int parsed = parse(parser, arguments, 2, 0, files, io);
    if (parsed >= 0)
        return parsed;
    for (const QCommandLineOption *option : {&ini, &bin, &txt, &output}) {
        if (parser.value(*option).isEmpty()) {
            io.err << "kelvo-tool: pkg pack needs --ini, --bin, --txt and -o; see --help\n";
            return UsageError;
        }
    }

    const QString outPath = parser.value(output);
    // The packer's own messages (which file, why) are on stderr already.
    if (!FilePacker().packFiles(outPath, parser.value(ini), parser.value(bin), parser.value(txt)))
        return fail(io, QStringLiteral("%1: no package written").arg(outPath));
    // The length is taken from the finished file on disk, not from the packer.
    io.out << "path: " << outPath << '\n' << "length: " << QFileInfo(outPath).size() << '\n';
    return Success;
}

int pkgUnpack(const QStringList &arguments, Console &io)
{
    QCommandLineParser parser;
    describe(parser, QStringLiteral("pkg unpack"),
             QStringLiteral("Unpacks a configuration package into DIR as vireo.ini, DEMO.bin and\n"
                            "eeprom.txt (replacing files of those names) after the checks of the\n"
                            "window's import. All or nothing: a package they refuse, or a\n"
                            "failure on the way, leaves DIR as it was.\n"
                            "Prints:\n"
                            "  ini: <path>\n"
                            "  bin: <path>\n"
                            "  txt: <path>"));
    const QCommandLineOption folder(QStringLiteral("d"), QStringLiteral("Folder to write into."),
                                    QStringLiteral("DIR"));
    parser.addOption(folder);
    parser.addPositionalArgument(QStringLiteral("IN.pkg"), QStringLiteral("Package file."));
    QStringList files;
    const int parsed = parse(parser, arguments, 2, 1, files, io);
    if (parsed >= 0)
        return parsed;
    if (parser.value(folder).isEmpty()) {
        io.err << "kelvo-tool: pkg unpack needs -d DIR; see --help\n";
        return UsageError;
    }

    const QString dir = QDir::cleanPath(parser.value(folder));
    // The folder is not created here; a path that names a plain file fails as well.
    if (!QFileInfo(dir).isDir())
        return fail(io, QStringLiteral("%1: not a folder").arg(dir));
    const QString &package = files.first();
    const Station::PackageImport imported = Station::importPackage({package, dir, false});
    if (!imported.ok())
        return fail(io, QStringLiteral("%1: %2").arg(package, imported.refusal));
    io.out << "ini: " << imported.files.iniPath << '\n'
           << "bin: " << imported.files.binPath << '\n'
           << "txt: " << imported.files.txtPath << '\n';
    return Success;
}

} // namespace KelvoTool
