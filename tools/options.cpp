/*
 * Builds the command-line options that commands share, and carries the parsed rolling-code choice
 * into a job. Each builder returns a new option for the caller to add to its own parser; only
 * after that parser has parsed the arguments can rollingInto read it. The option names are the
 * link between the two, since rollingInto looks values up by the same strings. Values remain text
 * here, and limits named in the help are not enforced by these options.
 */
#include "options.h"

namespace KelvoTool::Option {

// The default is only mentioned in the help, not set on the option, so a caller gets an empty
// value when --model is absent and must fill in the default itself. Names A and B with default B
// read "MCU model, one of: A, B (default B)."
QCommandLineOption model(const QStringList &names, const QString &defaultName)
{
    QString help = QStringLiteral("MCU model, one of: ") + names.join(QLatin1String(", "));
    if (!defaultName.isEmpty())
        help += QStringLiteral(" (default %1)").arg(defaultName);
    return QCommandLineOption(QStringLiteral("model"), help + QLatin1Char('.'),
                              QStringLiteral("M"));
}

QCommandLineOption count()
{
    // Two names for one option: the parser answers to either, whichever the user typed. It accepts
    // any text as N, so the range has to be checked where the value is read.
    return QCommandLineOption({QStringLiteral("count"), QStringLiteral("burn-count")},
                              QStringLiteral("Burn-count limit, 1..9999999."), QStringLiteral("N"));
}

QCommandLineOption rolling()
{
    return QCommandLineOption(QStringLiteral("rolling"),
                              QStringLiteral("Rolling code: initial value and step, hex."),
                              QStringLiteral("INIT,STEP"));
}

QCommandLineOption series()
{
    return QCommandLineOption(
        QStringLiteral("series"),
        QStringLiteral("Rolling code leased from the code series NAME (kelvo-tool series) in "
                       "place of --rolling: a store takes --count codes, a Vireo online "
                       "download one a chip."),
        QStringLiteral("NAME"));
}

// False means error is set and job is unchanged. True covers a fixed code, a leased one, and
// neither, where job also stays as it was. An option the caller did not add to the parser counts
// as not set, though Qt prints a warning.
bool rollingInto(const QCommandLineParser &parser, Station::Job &job, QString &error)
{
    const bool fixed = parser.isSet(QStringLiteral("rolling"));
    const bool leased = parser.isSet(QStringLiteral("series"));
    if (fixed && leased) {
        error = QStringLiteral("--rolling and --series exclude each other");
        return false;
    }
    // Only the name is stored; no code is leased here, and rollingInit and rollingStep keep their
    // former contents. Code reading the job must therefore look at series as well as rollingCode.
    if (leased) {
        job.rollingCode = true;
        job.series = parser.value(QStringLiteral("series"));
        return true;
    }
    if (!fixed)
        return true;
    const QStringList pair = parser.value(QStringLiteral("rolling")).split(QLatin1Char(','));
    // "10,2" gives two parts and passes; "10" gives one and "1,2,3" gives three, and both are
    // refused. The hex digits themselves are not parsed here.
    if (pair.size() != 2) {
        error = QStringLiteral("--rolling takes INIT,STEP");
        return false;
    }
    // Set only after the split was accepted, so a refusal leaves no half-filled job. Trimming
    // allows a quoted "10, 2".
    job.rollingCode = true;
    job.rollingInit = pair.at(0).trimmed();
    job.rollingStep = pair.at(1).trimmed();
    return true;
}

QCommandLineOption eeprom()
{
    return QCommandLineOption(QStringLiteral("eeprom"),
                              QStringLiteral("EEPROM data to write after the image."),
                              QStringLiteral("FILE"));
}

QCommandLineOption eraseEeprom()
{
    // Has no value name, which makes it a plain switch: the parser takes no argument for it, and
    // the next word is read on its own.
    return QCommandLineOption(
        QStringLiteral("erase-eeprom"),
        QStringLiteral("Erase the EEPROM as well (after the image, when there is one)."));
}

QCommandLineOption verify()
{
    return QCommandLineOption(
        QStringLiteral("verify"),
        QStringLiteral("After a good store, read the programmer's checksum back and compare it "
                       "with the image's CRC-16/XMODEM; a mismatch fails the store, naming both "
                       "values."));
}

QCommandLineOption package()
{
    return QCommandLineOption(
        QStringLiteral("package"),
        QStringLiteral("Model, production options, image and EEPROM from the configuration "
                       "package FILE.pkg (the burn page's \"导出\"), checked as the window's "
                       "\"导入\" checks it; in place of IMAGE, --model and the options the "
                       "package carries."),
        QStringLiteral("FILE.pkg"));
}

QCommandLineOption json()
{
    return QCommandLineOption(QStringLiteral("json"),
                              QStringLiteral("One JSON object per programmer and line."));
}

QCommandLineOption device(bool withPort)
{
    // "device" is present in both cases, so callers can ask for that name even when the user typed
    // --port.
    QStringList names{QStringLiteral("device")};
    if (withPort)
        names << QStringLiteral("port");
    return QCommandLineOption(names,
                              QStringLiteral("A programmer's path, as the list command prints "
                                             "it (not its serial number: see --serial)."),
                              QStringLiteral("PATH"));
}

QCommandLineOption serial()
{
    return QCommandLineOption(QStringLiteral("serial"),
                              QStringLiteral("A programmer's USB serial number, as the list "
                                             "command prints it."),
                              QStringLiteral("SN"));
}

QString targetHelp(const QString &listCommand)
{
    // Text for a command's help, to be kept in step with the keys the commands print. %1 is the
    // list command as the user would type it.
    return QStringLiteral("--json prints one JSON object per programmer and line, with every key\n"
                          "whatever the outcome (null where there is nothing to say): device,\n"
                          "serial, firmware, operation, model, result (done, failed, refused,\n"
                          "no-programmer, no-permission, busy), ok, failure, failure_code\n"
                          "(why, by a stable name: no-reply, bad-reply, bad-option, ...; null\n"
                          "when done), image_crc, image_size, value (the value read back) and\n"
                          "the same under its own\n"
                          "name, duration_ms, recorded (where the traceability record went:\n"
                          "database, spool or lost; null without one), and the old names port\n"
                          "(device) and outcome (done, failed or refused). Without --json the\n"
                          "same keys as \"key: value\" lines, those without a value left out.\n"
                          "Programmers are named by --device PATH or --serial SN, as\n"
                          "`%1` prints them.")
        .arg(listCommand);
}

} // namespace KelvoTool::Option
