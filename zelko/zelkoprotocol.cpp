/*
 * Runs a half-duplex exchange with a programmer as a state machine: a command line goes out, and
 * each chunk received is then interpreted by the state that command set. sendCommand() resets all
 * per-exchange data through begin() before writing, and handleChunk() picks the handler. A
 * download goes from handshake to header block, data blocks, a bare EOT byte and an end block, and
 * each step waits for an ACK before the next is sent. Results, failures and requests to wait for a
 * reply leave as signals. receiveBuffer is shared by text replies, the rolling code and dump rows,
 * so each exchange must start with it empty.
 */
#include "zelkoprotocol.h"

#include "production/crc16.h"

#include <cmath>

namespace {

// Latin-1, with every "\r\n" inside the chunk removed.
QString chunkText(const QByteArray &chunk)
{
    // Latin-1 maps every byte to one character, so the text can later be turned back into the same
    // bytes with toLatin1().
    QString text = QString::fromLatin1(chunk);
    text.remove(QStringLiteral("\r\n"));
    return text;
}

QString hex2(uint8_t byte)
{
    // The width of 2 with a zero fill keeps small bytes at two digits: 0x0A gives "0A". The
    // rolling code relies on this when it counts digits.
    return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
}

// bytes cut or padded with zeros to length.
QByteArray fitted(const QByteArray &bytes, int length)
{
    return bytes.left(length).leftJustified(length, '\0');
}

} // namespace

// An empty Writer is accepted: each place that sends checks it first, and sendCommand() then
// returns false.
ZelkoProtocol::ZelkoProtocol(Writer write, QObject *parent)
    : QObject(parent), write(std::move(write))
{
}

QString ZelkoProtocol::printable(const QByteArray &bytes)
{
    QByteArray kept = bytes;
    // Pairs are dropped here as well as in chunkText(), because a "\r" ending one chunk and a "\n"
    // starting the next only meet in the collected buffer.
    kept.replace("\r\n", QByteArray());
    QString text;
    for (const char c : kept) {
        // Where char is signed, bytes from 0x80 up would be negative and print wrongly; the cast
        // keeps them in 0 to 255.
        const uint8_t byte = uint8_t(c);
        if (byte >= 0x20 && byte < 0x7F)
            text += QLatin1Char(c);
        else
            text += QStringLiteral("\\x") + hex2(byte);
    }
    return text;
}

void ZelkoProtocol::begin(State next, const ZelkoTransfer &given)
{
    transfer = given;
    // A length of at least 1 keeps the division below defined and makes every data block advance
    // through the image.
    transfer.blockLength = qBound(1, transfer.blockLength, 256);
    commandState = next;
    receiveBuffer.clear();
    dumpCount = 0;
    dumpBytes.clear();
    endPhase = -1;
    blockNumber = 0;
    sendOffset = 0;
    blocksDone = 0.0;
    // A partly filled last block counts as a whole one: 1000 image bytes in blocks of 256 give
    // 3.9, so 4 blocks.
    totalBlocks = next == EraseSteps
                      ? double(transfer.eraseSteps)
                      : std::ceil(double(transfer.image.size()) / transfer.blockLength);
}

void ZelkoProtocol::fail(const QString &reason, const QByteArray &chunk)
{
    // The reply is put together before the buffer is cleared, and the state is Idle before the
    // signal goes out, so a slot that starts a new command at once is not undone here.
    const QByteArray reply = receiveBuffer.toLatin1() + chunk;
    receiveBuffer.clear();
    commandState = Idle;
    emit exchangeFailed(reason, reply);
}

QByteArray ZelkoProtocol::commandLine(const QString &text, const QString &modelCode)
{
    return (text + modelCode + QStringLiteral("\r\n")).toUtf8();
}

QByteArray ZelkoProtocol::blockFrame(uint8_t number, uint8_t complement, const uint8_t *data,
                                     int length)
{
    // The CRC covers the data only, not the three leading bytes. With the two CRC bytes they make
    // the 5 extra bytes reserved below, so 256 data bytes become a frame of 261.
    const uint16_t crc = crc16Xmodem(data, size_t(length));
    QByteArray frame;
    frame.reserve(length + 5);
    frame.append(char(StartByte));
    frame.append(char(number));
    frame.append(char(complement));
    frame.append(reinterpret_cast<const char *>(data), length);
    frame.append(char(crc >> 8));
    frame.append(char(crc & 0xFF));
    return frame;
}

bool ZelkoProtocol::sendCommand(const QString &text, const QString &modelCode, State next,
                                const ZelkoTransfer &given)
{
    // The new state is in place before anything is written, so a reply is never judged by the
    // previous command. awaitingReply() follows even when the write fails; the return value tells
    // the two cases apart.
    begin(next, given);
    const bool written = write && write(commandLine(text, modelCode));
    emit awaitingReply();
    return written;
}

bool ZelkoProtocol::sendFrame(uint8_t number, uint8_t complement, const QByteArray &data)
{
    const bool written =
        write &&
        write(blockFrame(number, complement, reinterpret_cast<const uint8_t *>(data.constData()),
                         data.size()));
    emit awaitingReply();
    return written;
}

void ZelkoProtocol::sendHeaderBlock()
{
    blockNumber = 0;
    endPhase = -1;
    sendFrame(0, 0xFF, fitted(transfer.header, transfer.blockLength));
}

// The last block is padded with zeros.
void ZelkoProtocol::sendNextDataBlock()
{
    const int length = transfer.blockLength;
    // The header was block 0, so data starts at 1. The number is one byte and wraps from 255 to 0,
    // while the complement always brings the pair's sum to 255.
    const uint8_t number = uint8_t((blockNumber + 1) & 0xFF);
    blockNumber = number;
    const QByteArray block = fitted(transfer.image.mid(sendOffset, length), length);
    // The offset stops at the image size although the padded block may be longer, so it counts
    // real image bytes and transferStep() can compare it with the size to find the end.
    sendOffset = qMin(sendOffset + length, int(transfer.image.size()));
    sendFrame(number, uint8_t(255 - number), block);
}

void ZelkoProtocol::sendEndBlock()
{
    sendFrame(0, 0xFF, QByteArray(transfer.blockLength, '\0'));
}

void ZelkoProtocol::sendEepromBlock()
{
    // The EEPROM block has its own fixed size and ignores blockLength.
    sendFrame(0, 0xFF, fitted(transfer.eeprom, EepromBytes));
    commandState = EepromBlockSent;
}

bool ZelkoProtocol::appendTextReply(const QByteArray &chunk)
{
    const QString text = chunkText(chunk);
    receiveBuffer += text;
    // Only the new chunk needs searching, since an earlier "!" would already have emptied the
    // buffer.
    if (!text.contains(QLatin1Char('!')))
        return false;
    emit messageLine(printable(receiveBuffer.toLatin1()), true); // never a bare control byte
    receiveBuffer.clear();
    return true;
}

void ZelkoProtocol::handleChunk(const QByteArray &chunk)
{
    if (chunk.isEmpty())
        return;
    const uint8_t first = uint8_t(chunk.at(0));
    switch (commandState) {
    case Idle:
        appendTextReply(chunk);
        break;
    case EepromHandshake:
        if (first == AskForBlock)
            sendEepromBlock();
        else
            fail(QString(), chunk);
        break;
    case EepromBlockSent:
        if (first == Ack) {
            commandState = Idle;
            emit exchangeDone(QString());
        } else
            fail(QString(), chunk);
        break;
    case EepromDump:
        dumpStep(chunk);
        break;
    case EraseSteps:
        eraseStep(chunk);
        break;
    case DownloadHandshake:
        if (first == AskForBlock) {
            sendHeaderBlock();
            commandState = Transfer;
        } else
            fail(tr("下载握手失败！"), chunk);
        break;
    case Transfer:
        transferStep(chunk);
        break;
    case ChecksumReply:
        if (chunk.size() == 2) {
            emit messageLine(tr("读取校验和：") + hex2(first) + hex2(uint8_t(chunk.at(1))), false);
            emit exchangeDone(hex2(first) + hex2(uint8_t(chunk.at(1))));
        } else
            fail(QString(), chunk);
        break;
    case RollingCodeReply:
        if (chunk.size() == 1) {
            receiveBuffer += hex2(first);
            // Each byte adds two digits, so 8 digits mean four bytes: 1A, 2B, 3C and 4D arriving
            // singly give "1A2B3C4D".
            if (receiveBuffer.size() == 8) {
                const QString code = receiveBuffer;
                emit messageLine(tr("滚码值：") + code, false);
                receiveBuffer.clear();
                emit exchangeDone(code);
            }
        } else {
            receiveBuffer.clear(); // the digits so far are not text
            fail(QString(), chunk);
        }
        break;
    case VersionReply:
        if (appendTextReply(chunk) && !parseVersionReply(chunkText(chunk))) {
            commandState = Idle;
            emit exchangeFailed(QString(), chunk);
        }
        break;
    }
}

void ZelkoProtocol::transferStep(const QByteArray &chunk)
{
    if (uint8_t(chunk.at(0)) != Ack) {
        fail(QString(), chunk);
        return;
    }
    // Anything behind the ACK is treated as message text and does not hold up the transfer.
    if (chunk.size() > 1)
        appendTextReply(chunk.mid(1));
    blocksDone += 1.0;
    // The 3 stands for the ACKs of the header, the EOT and the end block. With 4 data blocks the
    // first ACK shows 1/7, cut to 14, and the seventh shows 100.
    emit progressChanged(int(std::trunc(blocksDone / (totalBlocks + 3) * 100)));
    switch (endPhase) {
    case -1:
        // The ACK of the header also lands here and releases the first data block. An empty image
        // goes straight from the header to EOT.
        if (sendOffset < transfer.image.size()) {
            sendNextDataBlock();
        } else {
            // EOT is a single byte without a frame, so it bypasses sendFrame() and has to announce
            // the awaited reply itself.
            if (write)
                write(QByteArray(1, char(Eot)));
            emit awaitingReply();
            endPhase = 0;
        }
        break;
    case 0:
        sendEndBlock();
        endPhase = 1;
        break;
    default:
        // This is the ACK of the end block. eepromWriteDue() is emitted before exchangeDone(), so
        // directly connected slots see them in that order.
        endPhase = -1;
        commandState = Idle;
        if (transfer.eepromFollows)
            emit eepromWriteDue();
        emit exchangeDone(QString());
        break;
    }
}

void ZelkoProtocol::eraseStep(const QByteArray &chunk)
{
    // Anything but a step is the programmer refusing or failing the erase.
    if (uint8_t(chunk.at(0)) != Ack) {
        fail(QString(), chunk);
        return;
    }
    // Step acknowledgements that reached the port together arrive as one
    // chunk; each is a step done, or a busy machine would leave the erase
    // short of its last step and end it as unanswered.
    blocksDone += chunk.count(char(Ack));
    // With no steps given, the first ACK counts as 100 percent, which also avoids dividing by
    // zero. With 8 steps, 3 ACKs give 37.5, shown as 37.
    const double percent = totalBlocks > 0 ? blocksDone / totalBlocks * 100 : 100.0;
    if (transfer.eraseEndsWhenQuiet) {
        // The bar is held at 99 because the steps cannot prove the end here; each ACK only renews
        // the wait.
        emit progressChanged(qMin(99, int(std::trunc(percent))));
        emit awaitingReply();
        return;
    }
    emit progressChanged(int(std::trunc(percent)));
    if (percent >= 100) {
        emit messageLine(tr("> 擦除flash完成 !"), false);
        emit exchangeDone(QString());
    } else
        emit awaitingReply(); // more steps are due: the erase still runs
}

void ZelkoProtocol::dumpStep(const QByteArray &chunk)
{
    if (dumpCount == 0) {
        emit eepromViewText(tr("回读EEPROM数据：\r\n"));
        dumpBytes.clear();
    }
    // Bytes past the 128th stay out of the result, even when one chunk overshoots.
    dumpBytes += chunk.left(qMax(0, 128 - dumpCount));
    for (const char byte : chunk) {
        receiveBuffer += hex2(uint8_t(byte)) + QLatin1Char(' ');
        // A row is shown per 16 bytes, however the chunks are cut: after a first chunk of 20
        // bytes, one row is out and 4 bytes wait in receiveBuffer.
        if (++dumpCount % 16 == 0) {
            emit eepromViewText(receiveBuffer + QStringLiteral("\r\n"));
            receiveBuffer.clear();
        }
    }
    if (dumpCount >= 128) {
        receiveBuffer.clear();
        dumpCount = 0;
        emit exchangeDone(QString::fromLatin1(dumpBytes.toHex(' ').toUpper()));
    }
}

bool ZelkoProtocol::parseVersionReply(const QString &text)
{
    // Exactly one "V" must be present. The dots are then dropped and the digits joined, so
    // "V1.02!" becomes "102" and is reported as 102.
    const QStringList parts = text.split(QLatin1Char('V'));
    if (parts.size() != 2)
        return false;
    QString digits = parts.at(1);
    digits.remove(QLatin1Char('!'));
    digits = digits.split(QLatin1Char('.')).join(QString());
    if (digits.isEmpty())
        return false;
    const int version = digits.toInt(nullptr, 10);
    emit versionRead(version, transfer.versionByButton);
    emit exchangeDone(QString::number(version));
    return true;
}
