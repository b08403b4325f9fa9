// The Zelko's command protocol, without widgets: ASCII command lines out,
// block frames out, and every chunk that arrives handled by the command sent
// last. The session writes what this hands it to the port and tells what it
// reports; tests drive it without a port.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

// What one exchange sends, handed over whole with the command that starts
// it and copied: nothing the caller changes afterwards reaches the line.
struct ZelkoTransfer
{
    QByteArray header;          // block 0 of a download (padded or cut to the block length)
    QByteArray image;           // the image a download sends after the header
    int blockLength = 256;      // data bytes per download block: 256, or 64
    bool eepromFollows = false; // a finished download hands over to the EEPROM write
    QByteArray eeprom;          // what an EEPROM write sends (padded or cut to 256 bytes)
    // The erase's steps, for the bar. When the count is not known the
    // steps only move the bar, and the erase ends when the programmer
    // goes quiet (the session's call).
    int eraseSteps = 0;
    bool eraseEndsWhenQuiet = false;
    bool versionByButton = false; // the operator asked: versionRead says so
};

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
    static constexpr int EepromBytes = 256;
    static constexpr int ReplyTimeoutMs = 3000;

    // Writes bytes to the port; false when they did not all go out.
    using Writer = std::function<bool(const QByteArray &)>;

    explicit ZelkoProtocol(Writer write, QObject *parent = nullptr);

    // Command text + model code (Production::zelkoModelCode) + "\r\n".
    static QByteArray commandLine(const QString &text, const QString &modelCode);
    // Start byte, n, 255 - n, the data, CRC-16/XMODEM high byte first.
    static QByteArray blockFrame(uint8_t number, uint8_t complement, const uint8_t *data,
                                 int length);

    // Awaits `next` with a copy of transfer; nothing of the last exchange
    // (text, dump, steps, blocks) remains. begin(Idle) ends any exchange.
    void begin(State next, const ZelkoTransfer &transfer = ZelkoTransfer());
    // Writes the command line after begin(next, transfer); a command may be
    // sent in any state and simply replaces it.
    bool sendCommand(const QString &text, const QString &modelCode, State next,
                     const ZelkoTransfer &transfer = ZelkoTransfer());
    // One chunk of received bytes (at least one).
    void handleChunk(const QByteArray &chunk);

    // A version read the operator asked for counts as the update check's:
    // its answer is followed by the firmware check.
    void countVersionReadAsCheck() { transfer.versionByButton = false; }

    // Reply bytes as a line may show them: printable ASCII as it is, every
    // other byte as \xNN; "\r\n" pairs are dropped as in every reply line.
    static QString printable(const QByteArray &bytes);

    State state() const { return commandState; }
    // Text collected so far that no "!" has closed yet.
    QString pendingText() const { return receiveBuffer; }
    // Bytes of the EEPROM dump under way.
    int dumpedBytes() const { return dumpCount; }
    // Acknowledged steps of the erase or blocks of the download under way.
    int stepsDone() const { return int(blocksDone); }
    // Image bytes the download has sent so far.
    int imageBytesSent() const { return sendOffset; }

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
    bool sendFrame(uint8_t number, uint8_t complement, const QByteArray &data);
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

    Writer write;
    ZelkoTransfer transfer;
    State commandState = Idle;
    int sendOffset = 0;       // into transfer.image
    double totalBlocks = 0.0; // the bar's whole: data blocks, or erase steps
    double blocksDone = 0.0;
    int blockNumber = 0;
    int endPhase = -1; // -1 data blocks, 0 EOT sent, 1 end block sent
    int dumpCount = 0;
    QByteArray dumpBytes; // the EEPROM dump so far
    QString receiveBuffer;
};
