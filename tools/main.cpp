// kelvo-tool: the image work of the programmer window from the command line.
#include "commands.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

const char Usage[] =
    "Usage: kelvo-tool COMMAND [options] ...\n"
    "\n"
    "Commands:\n"
    "  hex2bin FILE.hex                  Intel HEX to binary, .bin written beside\n"
    "  merge --model NAME BOOT APP -o OUT  boot/app merge for an IAP model\n"
    "  blx create --sn HEX --count N IN.bin -o DIR  pack a BLX file\n"
    "  blx info FILE.blx                 show a BLX file's header and image\n"
    "  crc FILE                          CRC-16/XMODEM of a file\n"
    "  pkg pack --ini F --bin F --txt F -o OUT.pkg  pack a configuration package\n"
    "  pkg unpack IN.pkg -d DIR          unpack a configuration package into DIR\n"
    "\n"
    "Each command takes --help. Results are \"key: value\" lines on stdout;\n"
    "errors go to stderr. Exit code 0 success, 1 failure, 2 bad usage.\n";

const char PkgUsage[] =
    "Usage: kelvo-tool pkg SUBCOMMAND [options] ...\n"
    "\n"
    "Subcommands:\n"
    "  pack --ini F --bin F --txt F -o OUT.pkg  pack a configuration package\n"
    "  unpack IN.pkg -d DIR              write vireo.ini, DEMO.bin, eeprom.txt into DIR\n"
    "\n"
    "Each subcommand takes --help.\n";

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelvo-tool"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KELVO_VERSION));

    QTextStream out(stdout);
    QTextStream err(stderr);
    out.setCodec("UTF-8");
    err.setCodec("UTF-8");
    KelvoTool::Console io{out, err};

    const QStringList arguments = QCoreApplication::arguments();
    const QString command = arguments.value(1);
    const QString second = arguments.value(2);
    if (command == QLatin1String("hex2bin"))
        return KelvoTool::hex2bin(arguments, io);
    if (command == QLatin1String("merge"))
        return KelvoTool::merge(arguments, io);
    if (command == QLatin1String("crc"))
        return KelvoTool::crc(arguments, io);
    if (command == QLatin1String("blx") && second == QLatin1String("create"))
        return KelvoTool::blxCreate(arguments, io);
    if (command == QLatin1String("blx") && second == QLatin1String("info"))
        return KelvoTool::blxInfo(arguments, io);
    if (command == QLatin1String("pkg") && second == QLatin1String("pack"))
        return KelvoTool::pkgPack(arguments, io);
    if (command == QLatin1String("pkg") && second == QLatin1String("unpack"))
        return KelvoTool::pkgUnpack(arguments, io);
    const auto isHelp = [](const QString &word) {
        return word == QLatin1String("--help") || word == QLatin1String("-h");
    };
    if (command == QLatin1String("pkg")) {
        if (isHelp(second)) {
            out << PkgUsage;
            return KelvoTool::Success;
        }
        if (!second.isEmpty())
            err << "kelvo-tool: unknown command \"pkg " << second << "\"\n\n";
        err << PkgUsage;
        return KelvoTool::UsageError;
    }
    if (isHelp(command) || (command == QLatin1String("blx") && isHelp(second))) {
        out << Usage;
        return KelvoTool::Success;
    }
    if (command == QLatin1String("--version")) {
        out << "kelvo-tool " << KELVO_VERSION << '\n';
        return KelvoTool::Success;
    }
    if (command.isEmpty())
        err << Usage;
    else
        err << "kelvo-tool: unknown command \"" << arguments.mid(1, 2).join(QLatin1Char(' '))
            << "\"\n\n"
            << Usage;
    return KelvoTool::UsageError;
}
