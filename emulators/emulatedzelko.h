// An emulated Zelko programmer at the far end of a pseudo-terminal. The tool
// opens the slave side (portPath()) with QSerialPort as it opens a USB serial
// adapter; this object answers on the master side, in the thread that owns
// it, without ever blocking that thread.
//
// It answers command lines, asks for blocks with "C", checks and ACKs them,
// keeps what a download or an EEPROM write brought and can be told to
// misbehave on the next requests (one fault per request, in order).
//
// Replies made of several writes (erase steps, rolling code bytes, EEPROM
// dump) go out a few milliseconds apart, and a write waits until the PC has
// read the one before, so each arrives as a chunk of its own: the PC side
// tells replies apart by their chunks.
#pragma once

#include "zelkoprogrammer.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>

class QSocketNotifier;

namespace emu {

enum class ZelkoFault {
    Garbage,       // a few bytes of garbage in place of the reply; the request is carried out
    Silence,       // the request is dropped: no reply, no effect
    SplitReply,    // the reply goes out one byte a write
    JoinedReplies, // the reply's first two writes go out as one; a one-write reply twice over
    Nak,           // the request is dropped and answered with the single byte 0x15
    Vanish,        // after `argument` more block frames, the port vanishes at the next request
    Text,          // the request is dropped and answered with the fault's bytes ("block error!")
    FewerWrites,   // the reply's last `argument` writes are left out (erase steps, dump chunks)
    MoreWrites,    // the reply's last write goes out `argument` times more
    Pause,         // the second half of the reply waits `argument` ms (a step gap)
    Hold,          // the reply is carried out but held back until releaseHeld()
    Normal,        // answered as always: lets earlier requests of an exchange pass
};

struct ZelkoCounters
{
    int requests = 0; // command lines, frames, EOTs and noise, as the programmer took them
    int frames = 0;
    int writes = 0; // writes to the line
    qint64 bytesReceived = 0;
    qint64 bytesSent = 0;
};

class EmulatedZelko : public QObject
{
    Q_OBJECT

public:
    explicit EmulatedZelko(QObject *parent = nullptr);
    ~EmulatedZelko() override;

    // Creates the pseudo-terminal; false (with errorString()) when it cannot.
    bool start();
    // Closes it: the PC's port sees the line hang up and the path vanish.
    void stop();
    bool isRunning() const { return master >= 0; }
    QString portPath() const { return path; }
    QString errorString() const { return error; }

    // At the pace of a 115200-baud 8N1 line (11,520 bytes/s each way): each
    // reply waits for the time the request and the reply take on the line.
    void setPacing(bool on) { pacing = on; }

    void injectFault(ZelkoFault fault, int argument = 0, const QByteArray &bytes = {});
    void clearFaults() { faults.clear(); }
    // Sends the replies a Hold fault kept back.
    void releaseHeld();
    int heldReplies() const { return held.size(); }
    // Nothing is waiting to go out: every reply scheduled so far is on the line.
    bool drained() const { return outbox.empty() && unsent.isEmpty() && !sendTimer.isActive(); }
    // Bytes on the line now, asked for by nobody (late answers, noise).
    void sendUnasked(const QByteArray &bytes);
    // The next image a download brings is kept with its first byte changed,
    // so the checksum read back differs from the image sent.
    void corruptNextImage() { programmer.corruptNextImage = true; }

    ZelkoMemory memory() const { return programmer.memory; }
    void setMemory(const ZelkoMemory &memory) { programmer.memory = memory; }
    // The last command line, valid or not, without CR LF.
    QByteArray lastCommand() const { return programmer.lastCommand; }
    // Every request as it arrived (lines with their CR LF), oldest first.
    QList<QByteArray> requests() const { return received; }
    ZelkoCounters counters() const { return count; }

signals:
    // stop() or a Vanish fault closed the line.
    void portClosed();

private:
    struct Write
    {
        QByteArray bytes;
        int delayUs; // after the write before it
        bool ownChunk;
    };
    struct PendingFault
    {
        ZelkoFault fault;
        int argument;
        QByteArray bytes;
    };

    void closeLine();
    void onReadable();
    void onQuiet();
    void takeRequests();
    void handle(const zelko::Request &request);
    bool vanishesAt(const zelko::Request &request);
    QList<QByteArray> reshaped(QList<QByteArray> writes, const PendingFault &fault) const;
    void schedule(const QList<QByteArray> &writes, int requestBytes, int pauseMs = 0);
    void sendNext();
    void onSendTimer();
    bool flushUnsent();
    bool peerHoldsInput() const;

    ZelkoProgrammer programmer;
    zelko::RequestReader reader;
    std::deque<PendingFault> faults;
    std::deque<Write> outbox;
    QByteArray unsent; // the part of a write the line did not take yet
    QList<QByteArray> received;
    QList<QByteArray> held;
    ZelkoCounters count;

    int master = -1;
    int slave = -1; // held open so the master never reads a hang-up between PC sessions
    QString path;
    QString error;
    bool pacing = false;
    QSocketNotifier *readNotifier = nullptr;
    QSocketNotifier *writeNotifier = nullptr;
    QTimer quietTimer;
    QTimer sendTimer;
    QElapsedTimer waitingForReader;
};

} // namespace emu
