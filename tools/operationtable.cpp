/*
 * Keeps the tool's programmer commands as constant rows and finds a row by the words typed or by
 * the session's operation. toolOperationOf turns the words of a command line into a row,
 * toolOperation goes from an operation to its row, and toolOperations hands out the whole list.
 * Both lookups walk the array from the top and return the first match. The rows are never changed,
 * so there is no order of calls to keep, and the pointers and references handed out stay valid
 * while the program runs.
 */
#include "operationtable.h"

#include <QVector>

namespace KelvoTool {

namespace {

// The initialisers go by position: operation, words, file, summary, the Vireo's Takes, the Zelko's
// Takes, then the two help texts in the same order. Takes bits are or-ed: store has 1+2+4+8 = 15
// for the Vireo and 1+16+32 = 49 for the Zelko. A programmer without the operation has 0 and a
// null help text, as the Zelko has for blank, so test Offered before using the help. The first row
// is also what toolOperation returns when nothing matches, so moving it changes that result.
const ToolOperation Rows[] = {
    {Station::Operation::Program, "program", "IMAGE", "program the chip (online download)",
     Offered | Model | Production, Offered | Download,
     "Programs the chip on each programmer (the window's \"在线烧录\"): the image\n"
     "with the production options, the EEPROM after it when asked for. A BLX\n"
     "image is refused: it carries its own burn count and is only stored\n"
     "(vireo store).\n"
     "Prints, for each programmer: device, serial, result, failure,\n"
     "image_crc and image_size (the file's, not read back), duration_ms,\n"
     "recorded.",
     "Programs the chip (the window's \"在线烧录/IAP升级\"): --iap [--boot FILE] for\n"
     "an IAP upgrade; --eeprom FILE writes the EEPROM after it. --verify is not\n"
     "possible: what the programmer's checksum covers is known for the image it\n"
     "stores, not for a chip programmed online."},
    {Station::Operation::Store, "store", "IMAGE", "store image and options for offline burning",
     Offered | Model | Production | Verify, Offered | Download | Store,
     "Stores the image and the production options in each programmer for\n"
     "stand-alone burning (the window's \"更新离线数据\"); --erase makes it erase\n"
     "the flash before each burn. A BLX image brings its own burn count and SN.\n"
     "Prints, for each programmer: device, serial, result, failure,\n"
     "image_crc and image_size (the file's), checksum (read back, with\n"
     "--verify), duration_ms, recorded.",
     "Stores the image and the production options (--count, --rolling or\n"
     "--series) in the programmer (the window's \"更新离线数据\"); --verify reads its\n"
     "checksum back and compares it with the image's CRC-16/XMODEM (a mismatch\n"
     "fails; not in IAP mode, which has no checksum read)."},
    {Station::Operation::BlankCheck, "blank", nullptr, "blank check", Offered | Model, 0,
     "Checks whether the chip is blank. Prints blank: yes or no.", nullptr},
    {Station::Operation::Erase, "erase", nullptr, "erase the chip", Offered | Model,
     Offered | EraseEeprom, "Erases the chip's flash.",
     "Erases the chip (--erase-eeprom: the EEPROM too). A model whose step count\n"
     "is not known ends done when the programmer goes quiet after a step;\n"
     "erase_steps says how many came."},
    {Station::Operation::Checksum, "checksum", nullptr, "read the checksum", Offered | Model,
     Offered, "Reads the checksum. Prints checksum: <4 hex digits>.",
     "Reads the programmer's checksum (2 bytes, shown as sent)."},
    {Station::Operation::RollingCode, "rolling-code", nullptr, "read the rolling code",
     Offered | Model, Offered, "Reads the rolling code. Prints rolling-code: <4 hex pairs>.",
     "Reads the rolling code."},
    {Station::Operation::SerialNumber, "sn", nullptr, "read the serial number", Offered, 0,
     "Reads the serial number. Prints sn: <8 hex pairs>.", nullptr},
    {Station::Operation::EepromRead, "eeprom read", nullptr, "read the EEPROM", Offered | Model,
     Offered, "Reads the EEPROM. Prints eeprom: and 16 values a line.",
     "Reads the 128 EEPROM bytes."},
    {Station::Operation::EepromWrite, "eeprom write", "FILE", "write the EEPROM", Offered | Model,
     Offered, "Writes an EEPROM text file (the window's \"更新EEPROM\").",
     "Writes the EEPROM from a text file of hex bytes (the window's \"更新EEPROM\")."},
    {Station::Operation::Version, "version", nullptr, "the programmer's firmware version", Offered,
     Offered, "Reads the programmer's firmware version. Prints firmware: <version>.",
     "Reads the programmer's firmware version."},
    {Station::Operation::Iap, "iap", "APP", "IAP upgrade of the MCU through its bootloader",
     Offered | Model | Offline, 0,
     "Upgrades the MCU's application through its bootloader (the window's\n"
     "\"IAP升级\"): APP within the model's application limit, --model of the\n"
     "IAP list; --offline stores it in the programmer for offline IAP.",
     nullptr},
    {Station::Operation::FlashRead, "read-flash", nullptr, "read the chip's flash",
     Offered | Model | Out, 0,
     "Reads the chip's flash (the window's \"读取Flash\"). Prints flash: and 16\n"
     "values a line, or with --out FILE writes those lines to FILE (whole or\n"
     "not at all; one programmer).",
     nullptr},
    {Station::Operation::FirmwareUpdate, "firmware-update", "FILE",
     "update the programmer's own firmware", Offered, 0,
     "Updates the programmer's own firmware from FILE. FILE is taken only with\n"
     "its signature FILE.sig (Ed25519, under the update publisher's key, as\n"
     "kelvo-tool sign writes it), as the window takes only a downloaded\n"
     "firmware whose signature verifies; otherwise it is refused and nothing\n"
     "is sent.",
     nullptr},
};

} // namespace

const QVector<ToolOperation> &toolOperations()
{
    // Built from Rows on the first call and shared afterwards. The elements are copies, so a row's
    // address here differs from the one the lookups return: compare rows by operation, not by
    // pointer.
    static const QVector<ToolOperation> rows(std::begin(Rows), std::end(Rows));
    return rows;
}

const ToolOperation *toolOperationOf(const QStringList &words)
{
    // Whole words are compared, case included, and what follows them is left to the caller: for
    // "eeprom", "write", "a.txt" the row has two words, mid(0, 2) equals them and the row matches.
    // "eeprom" alone, or an empty list, matches no row. No row's words begin another row's, so the
    // order does not decide the match; a new row must keep it so or stand before the shorter one.
    for (const ToolOperation &row : Rows) {
        // Latin-1 is enough for words, which are plain ASCII. The help texts hold Chinese labels
        // and would be garbled by it.
        const QStringList named = QString::fromLatin1(row.words).split(QLatin1Char(' '));
        if (words.mid(0, named.size()) == named)
            return &row;
    }
    return nullptr;
}

const ToolOperation &toolOperation(Station::Operation operation)
{
    for (const ToolOperation &row : Rows)
        if (row.operation == operation)
            return row;
    return Rows[0]; // every operation the tool offers has its row
}

} // namespace KelvoTool
