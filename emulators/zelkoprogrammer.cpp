#include "zelkoprogrammer.h"

#include "vireowire.h"

namespace emu {

using zelko::Request;

namespace {

const QByteArray AckByte(1, char(zelko::Ack));

// Text answers end in "!", as the PC's reply collector expects.
const QByteArray ErrorText = "ERROR!\r\n";
const QByteArray HeaderErrorText = "HEADER ERROR!\r\n";
const QByteArray SizeErrorText = "SIZE ERROR!\r\n";
const QByteArray CrcErrorText = "CRC ERROR!\r\n";
const QByteArray SumErrorText = "SUM ERROR!\r\n";

// Far above any image the PC may send; a sender that never stops is refused.
constexpr int MaxImage = 1 << 20;

constexpr int EepromDumpLength = 128;
constexpr int EepromDumpChunk = 16;

bool allZero(const QByteArray &bytes)
{
    return bytes.count('\0') == bytes.size();
}

uint16_t byteSum(const QByteArray &bytes)
{
    uint16_t sum = 0;
    for (char c : bytes)
        sum = uint16_t(sum + uint8_t(c));
    return sum;
}

} // namespace

int ZelkoProgrammer::frameLength() const
{
    return awaiting == Awaiting::Command ? 0 : transfer.blockLength;
}

QList<QByteArray> ZelkoProgrammer::answer(const Request &request)
{
    switch (request.kind) {
    case Request::Line:
        return onLine(request.bytes);
    case Request::Frame:
        return onFrame(request.bytes);
    case Request::Eot:
        return onEot();
    case Request::Noise:
        break;
    }
    return refuse();
}

QList<QByteArray> ZelkoProgrammer::onLine(const QByteArray &line)
{
    lastCommand = line.endsWith("\r\n") ? line.chopped(2) : line;
    awaiting = Awaiting::Command; // a new command ends whatever ran
    const auto command = zelko::parseCommand(line);
    if (!command)
        return {ErrorText};

    QList<QByteArray> writes;
    switch (command->operation) {
    case zelko::Operation::Erase:
        for (int i = 0; i < command->eraseSteps; ++i)
            writes.append(AckByte);
        return writes;
    case zelko::Operation::Download:
        awaiting = Awaiting::Header;
        transfer = *command;
        header.clear();
        data.clear();
        return {QByteArray(1, char(zelko::AskForBlock))};
    case zelko::Operation::EepromWrite:
        awaiting = Awaiting::EepromBlock;
        transfer = *command;
        return {QByteArray(1, char(zelko::AskForBlock))};
    case zelko::Operation::Checksum: {
        // CRC-16/XMODEM of the stored image, high byte first like the blocks' CRC.
        const uint16_t crc = crc16Xmodem(memory.image);
        return {QByteArray(1, char(crc >> 8)) + char(crc & 0xFF)};
    }
    case zelko::Operation::RollingCode:
        // One byte a write: the PC takes each chunk of one byte as a digit pair.
        for (int shift = 24; shift >= 0; shift -= 8)
            writes.append(QByteArray(1, char((memory.rollingCode >> shift) & 0xFF)));
        return writes;
    case zelko::Operation::Version:
        return {memory.versionText};
    case zelko::Operation::EepromRead:
        for (int i = 0; i < EepromDumpLength; i += EepromDumpChunk)
            writes.append(memory.eeprom.mid(i, EepromDumpChunk));
        return writes;
    }
    return {ErrorText};
}

QList<QByteArray> ZelkoProgrammer::onFrame(const QByteArray &frame)
{
    const auto block = zelko::checkBlock(frame);
    if (!block)
        return refuse();
    switch (awaiting) {
    case Awaiting::Header:
        if (block->number != 0)
            return refuse();
        if (!zelko::readHeader(block->data)) {
            awaiting = Awaiting::Command;
            return {HeaderErrorText};
        }
        header = block->data;
        lastBlock = 0;
        awaiting = Awaiting::Data;
        return {AckByte};
    case Awaiting::Data:
        if (block->number == lastBlock)
            return {AckByte}; // sent again after a lost ACK: kept already
        if (block->number != ((lastBlock + 1) & 0xFF) || data.size() >= MaxImage)
            return refuse();
        data += block->data;
        lastBlock = block->number;
        return {AckByte};
    case Awaiting::EndBlock:
        if (block->number != 0 || !allZero(block->data))
            return refuse();
        awaiting = Awaiting::Command;
        return finishDownload();
    case Awaiting::EepromBlock:
        if (block->number != 0)
            return refuse();
        memory.eeprom = block->data;
        awaiting = Awaiting::Command;
        return {AckByte};
    case Awaiting::Command:
        break;
    }
    return refuse();
}

QList<QByteArray> ZelkoProgrammer::onEot()
{
    if (awaiting == Awaiting::Data)
        awaiting = Awaiting::EndBlock;
    else if (awaiting != Awaiting::EndBlock) // a second EOT is answered alike
        return refuse();
    return {AckByte};
}

// Within a transfer a bad block is NAKed and may come again; otherwise the
// PC gets a text.
QList<QByteArray> ZelkoProgrammer::refuse() const
{
    if (awaiting == Awaiting::Command)
        return {ErrorText};
    return {QByteArray(1, char(zelko::Nak))};
}

// The header's size (low 16 bits), CRC and byte sum must describe the blocks
// that came; the image is kept only then.
QList<QByteArray> ZelkoProgrammer::finishDownload()
{
    const zelko::Header fields = *zelko::readHeader(header);
    // The image ends within the last block; the size field gives it modulo 65,536.
    int size = fields.size;
    while (size <= data.size() - transfer.blockLength)
        size += 0x10000;
    if (size > data.size() || !allZero(data.mid(size)))
        return {SizeErrorText};
    const QByteArray image = data.left(size);
    if (crc16Xmodem(image) != fields.crc)
        return {CrcErrorText};
    const int sumOffset = fields.optionsOffset + transfer.optionsLength;
    if (transfer.optionsLength >= 0 && zelko::be16(header, sumOffset) != byteSum(image))
        return {SumErrorText};

    memory.image = image;
    if (corruptNextImage && !image.isEmpty()) {
        corruptNextImage = false;
        memory.image[0] = char(~memory.image.at(0));
    }
    memory.header = header;
    memory.command = transfer.text;
    memory.offline = transfer.offline;
    if (transfer.offline && transfer.rollingCodeOption)
        memory.rollingCode =
            zelko::be32(header, fields.optionsOffset + (transfer.burnCountOption ? 5 : 0));
    return {AckByte};
}

} // namespace emu
