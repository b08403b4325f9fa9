// The Zelko's command protocol, without widgets: ASCII command lines out,
// block frames out, and every chunk that arrives handled by the command sent
// last. The window writes what this hands it to the port and shows what it
// reports; tests drive it without a window.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

class ZelkoProtocol : public QObject
{
    Q_OBJECT
public:
    // Which reply is awaited (the command sent last).
    enum State {
        Idle = 0,          // none; any text is shown
        EepromHandshake,   // the letter C, asking for the EEPROM block
        EepromBlockSent,   // ACK
        EepromDump,        // 128 EEPROM bytes
        EraseSteps,        // one ACK per erase step
        DownloadHandshake, // the letter C
        Transfer,          // one ACK per block, end of transmission and end block
        ChecksumReply,     // two bytes
        RollingCodeReply,  // four bytes, one at a time
        VersionReply,      // a text line with the version
    };

    static constexpr uint8_t StartByte = 0xA6;
    static constexpr uint8_t Ack = 0x06;
    static constexpr uint8_t AskForBlock = 0x43; // 'C'
    static constexpr uint8_t Eot = 0x04;
    static constexpr int HeaderCapacity = 500;
    static constexpr int EepromBytes = 256;
    static constexpr int ReplyTimeoutMs = 3000;

    explicit ZelkoProtocol(QObject *parent = nullptr);

    // Writes bytes to the port; false when they did not all go out.
    std::function<bool(const QByteArray &)> write;
    // The data length of the download's next block, 64 or 256, asked each
    // time a block is built.
    std::function<int()> blockLength;
    // Whether the EEPROM follows a finished download.
    std::function<bool()> eepromAfterDownload;
    // An erase whose step count is not known: the steps only move the bar,
    // and the erase ends when the programmer goes quiet (the session's call).
    bool eraseEndsWhenQuiet = false;

    // Command text + model code (Production::zelkoModelCode) + "\r\n".
    static QByteArray commandLine(const QString &text, const QString &modelCode);
    // Start byte, n, 255 - n, the data, CRC-16/XMODEM high byte first.
    static QByteArray blockFrame(uint8_t number, uint8_t complement, const uint8_t *data,
                                 int length);

    // Writes the command line and awaits `next`; a command may be sent in
    // any state and simply replaces it.
    bool sendCommand(const QString &text, const QString &modelCode, State next);
    // One chunk of received bytes (at least one).
    void handleChunk(const QByteArray &chunk);
    // A new exchange starts clean: no text, dump or steps of the last one.
    void resetReplies();

    // Reply bytes as a line may show them: printable ASCII as it is, every
    // other byte as \xNN; "\r\n" pairs are dropped as in every reply line.
    static QString printable(const QByteArray &bytes);

    State state() const { return commandState; }
    void setState(State next) { commandState = next; }

    // Transfer values, set by the image preparation before a download.
    uint8_t headerBlock[HeaderCapacity] = {};
    const uint8_t *sendCursor = nullptr;
    int remainingBytes = 0;
    double totalBlocks = 0.0;
    double blocksDone = 0.0;
    int blockNumber = 0;
    int endPhase = -1; // -1 data blocks, 0 EOT sent, 1 end block sent
    uint8_t eepromData[EepromBytes] = {};
    int dumpCount = 0;
    QByteArray dumpBytes; // the EEPROM dump so far
    QString receiveBuffer;
    bool versionReadByButton = false;

signals:
    // A line for the message view, time-stamped or as it is.
    void messageLine(const QString &text, bool stamped);
    // Text to insert at the EEPROM view's cursor.
    void eepromViewText(const QString &text);
    void progressChanged(int percent);
    // Something was written that awaits a reply: the reply timer starts.
    void awaitingReply();
    // A download has finished and the EEPROM is to follow.
    void eepromWriteDue();
    // A version reply was read.
    void versionRead(int version, bool byButton);
    // The exchange the last command started has come to its end, with what
    // was read back when there is something (checksum "1A2B", rolling code,
    // version number, EEPROM bytes in hex).
    void exchangeDone(const QString &value);
    // It was broken off: reason is a fixed text ("下载握手失败！") or empty,
    // reply what the programmer sent in place of the awaited answer.
    void exchangeFailed(const QString &reason, const QByteArray &reply);

private:
    bool sendFrame(uint8_t number, uint8_t complement, const uint8_t *data, int length);
    void sendHeaderBlock();
    void sendNextDataBlock();
    void sendEndBlock();
    void sendEepromBlock();
    // Collects text; shows a time-stamped line once a "!" has come. True
    // when it showed one.
    bool appendTextReply(const QByteArray &chunk);
    void transferStep(const QByteArray &chunk);
    void eraseStep(const QByteArray &chunk);
    void dumpStep(const QByteArray &chunk);
    // Ends the exchange with what came in place of the answer; the text
    // collected so far belongs to it.
    void fail(const QString &reason, const QByteArray &chunk);
    // True when it read a version.
    bool parseVersionReply(const QString &text);

    State commandState = Idle;
};
