// The emulated Zelko's own reading of the serial protocol: command lines,
// block frames, the header block and how the byte stream splits into
// requests. It deliberately shares no code with the tool's Zelko side, so a
// mistake in either shows up against the other.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <optional>

namespace emu::zelko {

constexpr uint8_t BlockStart = 0xA6;
constexpr uint8_t Ack = 0x06;
constexpr uint8_t AskForBlock = 0x43; // 'C'
constexpr uint8_t Eot = 0x04;
constexpr uint8_t Nak = 0x15;

enum class Operation { Erase, Download, Checksum, RollingCode, Version, EepromWrite, EepromRead };

// One command line: "1822_" + six-character code + "_" + model code + CR LF.
struct Command
{
    Operation operation = Operation::Version;
    QByteArray text;       // the line without CR LF
    QByteArray code;       // the six characters after "1822_"
    QByteArray model;      // five characters, "410X " … "4X659"
    int eraseSteps = 0;    // of the model
    int blockLength = 256; // data bytes of each block a transfer sends
    bool offline = false;  // a download kept for stand-alone production
    // Bytes of production options in the header, -1 when the command does not
    // say (offline IAP); the burn count comes first when both are there.
    int optionsLength = 0;
    bool burnCountOption = false;
    bool rollingCodeOption = false;
};

// Nothing when the line is not one the PC sends (unknown code or model).
std::optional<Command> parseCommand(const QByteArray &line);

struct Block
{
    int number = 0;
    QByteArray data;
};

// A whole frame: start, n, 255 - n, data, CRC-16/XMODEM of the data high
// byte first. Nothing when the start, complement or CRC is wrong.
std::optional<Block> checkBlock(const QByteArray &frame);

// What the header block (block 0 of a download) says.
struct Header
{
    int nameLength = 0;
    QByteArray name;
    uint16_t size = 0; // low 16 bits of the image size
    uint16_t crc = 0;
    int optionsOffset = 0; // n + 8
};

// Nothing when the name is over 16 bytes or a separator is not 0.
std::optional<Header> readHeader(const QByteArray &block);

uint16_t be16(const QByteArray &bytes, int offset);
uint32_t be32(const QByteArray &bytes, int offset);

struct Request
{
    enum Kind { Line, Frame, Eot, Noise };
    Kind kind = Noise;
    QByteArray bytes;
};

// Splits the received bytes into requests. A frame is only taken while the
// programmer awaits one, since its length is known only from the command.
class RequestReader
{
public:
    void append(const QByteArray &bytes) { held += bytes; }
    // The next whole request at the front, given the data length of the
    // awaited block (0: none awaited).
    std::optional<Request> next(int frameLength);
    bool isEmpty() const { return held.isEmpty(); }
    // Whatever is held, as noise: for when the line goes quiet on a part.
    Request takeHeld();

private:
    QByteArray held;
    bool noise = false;
};

} // namespace emu::zelko
