/*
 * Cuts a received byte stream into requests and decodes what they hold. RequestReader gathers
 * bytes and yields lines, frames and EOTs; parseCommand looks a line up in two tables, checkBlock
 * unpacks a frame, and readHeader reads the data of block 0. A frame carries no length, so the
 * caller passes next() the block length that came from the command. Only the reader keeps state:
 * once it has marked its bytes as noise, next() yields nothing until takeHeld() clears them.
 */
#include "zelkowire.h"

#include "vireowire.h"

#include <algorithm>
#include <iterator>

namespace emu::zelko {

namespace {

const QByteArray LinePrefix = "1822_";
constexpr int LineLength = 17; // "1822_" + code + "_" + model, before CR LF

// Longest line worth waiting for; anything longer is noise.
constexpr int MaxLine = 64;

// In a pattern, '?' stands for a flag digit, 0 or 1; every other character
// must be there as it is.
struct CommandForm
{
    // Six characters, as long as the code it is compared with.
    const char *pattern;
    Operation operation;
    bool offline;
    // 0 where no block follows the command.
    int blockLength;
};

// No code fits two rows, because "x" is not a flag digit: "20xx01" fits only the first download
// form and "20xxxx" only the second.
constexpr CommandForm Forms[] = {
    {"1xxx??", Operation::Erase, false, 0},
    {"20xx??", Operation::Download, false, 256}, // standard
    {"20xxxx", Operation::Download, false, 256}, // IAP with a boot program
    {"21xxxx", Operation::Download, false, 64},  // IAP, MCU firmware only
    {"30????", Operation::Download, true, 256},  // standard: B C R E
    {"30xxxx", Operation::Download, true, 256},
    {"31xxxx", Operation::Download, true, 64},
    {"4xxx?x", Operation::Checksum, false, 0},
    {"5xxx?x", Operation::RollingCode, false, 0},
    {"6xxxxx", Operation::Version, false, 0},
    {"7xxx?1", Operation::EepromWrite, false, 256},
    {"9xxx?x", Operation::EepromRead, false, 0},
};

struct Model
{
    // Padded with a space to the five characters that parseCommand cuts out, so "5207 " and
    // "5207B" stay apart.
    const char *code;
    // An erase is answered with one ACK for each step.
    int eraseSteps;
};

// 4X659 has four times the flash of the 16 KiB parts: 256 steps.
constexpr Model Models[] = {
    {"410X ", 16}, {"5207 ", 63}, {"4362 ", 31}, {"41275", 63},  {"5207B", 63},
    {"41093", 16}, {"41658", 63}, {"4X687", 63}, {"4X659", 256},
};

bool matches(const QByteArray &code, const char *pattern)
{
    for (int i = 0; i < code.size(); ++i) {
        const char want = pattern[i];
        const char got = code[i];
        if (want == '?' ? (got != '0' && got != '1') : got != want)
            return false;
    }
    return true;
}

// Production options of a standard offline download, named by its B and C flags.
void setOptions(Command &command)
{
    if (command.operation != Operation::Download)
        return;
    if (!command.offline) {
        command.optionsLength = 0; // the PC refuses options online
        return;
    }
    if (!matches(command.code, "30????")) {
        // These codes have no flags to tell where the byte sum lies in the header, and -1 makes
        // finishDownload skip that check.
        command.optionsLength = -1;
        return;
    }
    command.burnCountOption = command.code[2] == '1';
    command.rollingCodeOption = command.code[3] == '1';
    // Code "301100" sets both flags and gives 5 + 9 = 14, so the byte sum is read 14 bytes after
    // optionsOffset.
    command.optionsLength = (command.burnCountOption ? 5 : 0) + (command.rollingCodeOption ? 9 : 0);
}

} // namespace

std::optional<Command> parseCommand(const QByteArray &line)
{
    // The size test comes first and keeps the fixed offsets below in range. "1822_20xx01_410X "
    // plus CR LF is 19 bytes, with the code at 5, "_" at 11 and the model, space included, at 12.
    if (line.size() != LineLength + 2 || !line.startsWith(LinePrefix) || !line.endsWith("\r\n") ||
        line[11] != '_')
        return std::nullopt;
    Command command;
    command.text = line.left(LineLength);
    command.code = line.mid(5, 6);
    command.model = line.mid(12, 5);
    const auto model = std::find_if(std::begin(Models), std::end(Models),
                                    [&](const Model &m) { return command.model == m.code; });
    const auto form = std::find_if(std::begin(Forms), std::end(Forms), [&](const CommandForm &f) {
        return matches(command.code, f.pattern);
    });
    // Both searches must succeed before either iterator is read.
    if (model == std::end(Models) || form == std::end(Forms))
        return std::nullopt;
    command.eraseSteps = model->eraseSteps;
    command.operation = form->operation;
    command.offline = form->offline;
    command.blockLength = form->blockLength;
    setOptions(command);
    return command;
}

uint16_t be16(const QByteArray &bytes, int offset)
{
    // The caller must ensure that offset + 1 is in range. Without the uint8_t casts a signed char
    // of 0x80 or more would spread its sign into the high byte.
    return uint16_t(uint8_t(bytes[offset]) << 8 | uint8_t(bytes[offset + 1]));
}

uint32_t be32(const QByteArray &bytes, int offset)
{
    // Widened before the shift, as a 16-bit value would be promoted to int and its top bit would
    // not fit.
    return uint32_t(be16(bytes, offset)) << 16 | be16(bytes, offset + 2);
}

std::optional<Block> checkBlock(const QByteArray &frame)
{
    // Start, number, complement and two CRC bytes make 5, so a frame with no data passes this
    // test.
    if (frame.size() < 5 || uint8_t(frame[0]) != BlockStart)
        return std::nullopt;
    const int number = uint8_t(frame[1]);
    const QByteArray data = frame.mid(3, frame.size() - 5);
    // The CRC covers the data alone; the complement guards the number, so block 1 must carry 0xFE.
    if (uint8_t(frame[2]) != 255 - number || be16(frame, frame.size() - 2) != crc16Xmodem(data))
        return std::nullopt;
    return Block{number, data};
}

std::optional<Header> readHeader(const QByteArray &block)
{
    if (block.isEmpty())
        return std::nullopt;
    const int n = uint8_t(block[0]);
    if (n > 16 || block.size() < n + 8)
        return std::nullopt;
    // For n = 4 the zeros lie at 5, 8 and 11, the size at 6, the CRC at 9 and the options from 12.
    if (block[n + 1] != 0 || block[n + 4] != 0 || block[n + 7] != 0)
        return std::nullopt;
    return Header{n, block.mid(1, n), be16(block, n + 2), be16(block, n + 5), n + 8};
}

std::optional<Request> RequestReader::next(int frameLength)
{
    if (held.isEmpty() || noise)
        return std::nullopt;
    const auto take = [this](Request::Kind kind, int size) {
        Request request{kind, held.left(size)};
        held.remove(0, size);
        return request;
    };
    const uint8_t first = uint8_t(held[0]);
    // An EOT byte inside a block is not met here, because the frame is removed whole.
    if (first == Eot)
        return take(Request::Eot, 1);
    if (first == BlockStart && frameLength > 0) {
        // 256 data bytes make a frame of 261, and 64 make 69. A shorter run stays held until the
        // rest comes.
        const int size = 3 + frameLength + 2;
        if (held.size() < size)
            return std::nullopt;
        return take(Request::Frame, size);
    }
    const int end = held.indexOf("\r\n");
    const QByteArray start = held.left(LinePrefix.size());
    // Compares only as much as has arrived: "18" may still become a line and waits, while "19" is
    // noise at once. So is a block start when no block is awaited.
    if (!LinePrefix.startsWith(start) || (end < 0 && held.size() >= MaxLine)) {
        // Not a line: hold on to it until the line goes quiet, then answer once.
        noise = true;
        return std::nullopt;
    }
    if (end < 0)
        return std::nullopt;
    // Takes the CR LF too, which parseCommand requires.
    return take(Request::Line, end + 2);
}

Request RequestReader::takeHeld()
{
    // Copied before the clear, and a half-received line or frame goes with it.
    Request request{Request::Noise, held};
    held.clear();
    noise = false;
    return request;
}

} // namespace emu::zelko
