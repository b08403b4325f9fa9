/*
 * Plays a programmer at the master end of a pseudo-terminal whose other end the PC side opens like
 * a serial port. Bytes read from the master are cut into requests by the reader; each request is
 * recorded, may meet one pending fault, and otherwise gets the programmer model's answer. Answers
 * wait in an outbox as separate writes, which leave one at a time after their delays. An active
 * send timer or a non-empty unsent buffer means that sending is under way, and code that queues
 * more must not start it again. All of it runs from the event loop of the object's thread.
 */
#include "emulatedzelko.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace emu {

using zelko::Request;

namespace {

// A line left unfinished this long is answered as noise.
constexpr int QuietMs = 200;
// Between the writes of one reply, so each is a chunk of its own.
constexpr int GapUs = 5000;
// A PC that stopped reading holds up the next write no longer than this.
constexpr int MaxReaderWaitMs = 100;
// Bytes kept in requests(): a demo running for days stays small.
constexpr int MaxKeptRequests = 10000;

const QByteArray GarbageBytes = QByteArray::fromHex("8f3ae1");

// 10 bits a byte at 115200 baud.
int lineTimeUs(qint64 bytes)
{
    // 256 bytes take 22,222 us. The 64-bit argument matters: in 32 bits the product would overflow
    // from 215 bytes on.
    return int(bytes * 10 * 1000000 / 115200);
}

bool makeRaw(int fd)
{
    termios settings{};
    // The current settings are read first because cfmakeraw and cfsetspeed change just their own
    // part of the structure.
    if (::tcgetattr(fd, &settings) != 0)
        return false;
    ::cfmakeraw(&settings);
    ::cfsetspeed(&settings, B115200);
    return ::tcsetattr(fd, TCSANOW, &settings) == 0;
}

} // namespace

EmulatedZelko::EmulatedZelko(QObject *parent) : QObject(parent)
{
    quietTimer.setSingleShot(true);
    sendTimer.setSingleShot(true);
    // Qt's default coarse timers may be some percent off, and such errors would add up over the
    // many short waits of a paced transfer.
    sendTimer.setTimerType(Qt::PreciseTimer);
    connect(&quietTimer, &QTimer::timeout, this, &EmulatedZelko::onQuiet);
    connect(&sendTimer, &QTimer::timeout, this, &EmulatedZelko::onSendTimer);
}

EmulatedZelko::~EmulatedZelko()
{
    closeLine();
}

bool EmulatedZelko::start()
{
    // A second start succeeds at once and keeps the open line and its path.
    if (isRunning())
        return true;
    char name[128] = {};
    // The slave end stays open here too. Otherwise reads on the master would fail as soon as the
    // PC closed its port, and peerHoldsInput() would have nothing to ask.
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        master = slave = -1;
        return false;
    }
    // Raw both ways, so CR, LF and 0x04 pass untouched.
    const bool ok = makeRaw(slave) && makeRaw(master) &&
                    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK) == 0 &&
                    ::fcntl(master, F_SETFD, FD_CLOEXEC) == 0 &&
                    ::fcntl(slave, F_SETFD, FD_CLOEXEC) == 0;
    if (!ok) {
        // Read before closeLine(), whose close calls may overwrite errno. The chain above stops at
        // its first failure, so errno belongs to that step.
        error = QString::fromLocal8Bit(std::strerror(errno));
        closeLine();
        return false;
    }
    path = QString::fromLocal8Bit(name);
    readNotifier = new QSocketNotifier(master, QSocketNotifier::Read, this);
    connect(readNotifier, &QSocketNotifier::activated, this, &EmulatedZelko::onReadable);
    writeNotifier = new QSocketNotifier(master, QSocketNotifier::Write, this);
    // A line with room is writable nearly all the time, so this notifier would fire without pause.
    // flushUnsent() enables it while a write is stuck.
    writeNotifier->setEnabled(false);
    connect(writeNotifier, &QSocketNotifier::activated, this, [this] {
        if (flushUnsent())
            sendNext();
    });
    return true;
}

void EmulatedZelko::stop()
{
    // Noted first because closeLine() resets the descriptors. The signal follows the closing, and
    // a stop on a closed line emits nothing.
    const bool wasRunning = isRunning();
    closeLine();
    if (wasRunning)
        emit portClosed();
}

void EmulatedZelko::closeLine()
{
    // Later, since this may run inside one of their own signals.
    for (QSocketNotifier *notifier : {readNotifier, writeNotifier}) {
        if (notifier) {
            // Switched off before the descriptor is closed, so the event loop does not watch a
            // number that is closed or already reused.
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    }
    readNotifier = writeNotifier = nullptr;
    quietTimer.stop();
    sendTimer.stop();
    outbox.clear();
    unsent.clear();
    // The result is thrown away: an unfinished request must not run into the first bytes after a
    // new start. Pending faults, held replies and counters are kept.
    reader.takeHeld();
    if (master >= 0)
        ::close(master);
    if (slave >= 0)
        ::close(slave);
    master = slave = -1;
}

void EmulatedZelko::injectFault(ZelkoFault fault, int argument, const QByteArray &bytes)
{
    faults.push_back({fault, argument, bytes});
}

void EmulatedZelko::releaseHeld()
{
    // Replies released while the line is closed are dropped. Their requests arrived earlier, so no
    // request time is charged.
    const QList<QByteArray> writes = held;
    held.clear();
    if (isRunning() && !writes.isEmpty())
        schedule(writes, 0);
}

void EmulatedZelko::sendUnasked(const QByteArray &bytes)
{
    if (!isRunning())
        return;
    // Queued behind replies already waiting, with no delay and no wait for the reader, so the PC
    // may receive it joined to the write before.
    outbox.push_back({bytes, 0, false});
    if (!sendTimer.isActive() && unsent.isEmpty())
        sendNext();
}

void EmulatedZelko::onReadable()
{
    char buffer[4096];
    // Drains the line until EAGAIN before any request is cut, which relies on the master being
    // non-blocking.
    for (;;) {
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got > 0) {
            count.bytesReceived += got;
            reader.append(QByteArray(buffer, int(got)));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN)
            break;
        stop(); // the line itself failed
        return;
    }
    takeRequests();
    // Checked again because a request just handled may have closed the line.
    if (isRunning() && !reader.isEmpty())
        quietTimer.start(QuietMs); // every chunk restarts it
}

void EmulatedZelko::onQuiet()
{
    // The timer is not stopped when a request completes, so it can fire with nothing held.
    if (!reader.isEmpty())
        handle(reader.takeHeld());
    takeRequests();
}

void EmulatedZelko::takeRequests()
{
    while (isRunning()) {
        // The frame length is asked for on each pass, so a change made by the previous answer
        // applies to the next request.
        const auto request = reader.next(programmer.frameLength());
        if (!request)
            break;
        handle(*request);
    }
}

void EmulatedZelko::handle(const Request &request)
{
    if (received.size() >= MaxKeptRequests)
        received.removeFirst();
    received.append(request.bytes);
    ++count.requests;
    if (request.kind == Request::Frame)
        ++count.frames;
    if (vanishesAt(request)) {
        stop();
        return;
    }

    // A Vanish still counting down leaves requests answered as usual, and faults queued behind it
    // wait their turn.
    if (faults.empty() || faults.front().fault == ZelkoFault::Vanish) {
        schedule(programmer.answer(request), request.bytes.size());
        return;
    }
    const PendingFault fault = faults.front();
    faults.pop_front();
    // Silence, Nak and Text never pass the request to the programmer model, so its state stays as
    // it was. The other faults here do, and alter just the reply or its timing.
    switch (fault.fault) {
    case ZelkoFault::Silence:
        return;
    case ZelkoFault::Nak:
        schedule({QByteArray(1, char(zelko::Nak))}, request.bytes.size());
        return;
    case ZelkoFault::Text:
        schedule({fault.bytes}, request.bytes.size());
        return;
    case ZelkoFault::Hold:
        held += programmer.answer(request);
        return;
    case ZelkoFault::Pause:
        schedule(programmer.answer(request), request.bytes.size(), fault.argument);
        return;
    default:
        break;
    }
    schedule(reshaped(programmer.answer(request), fault), request.bytes.size());
}

// A pending Vanish lets `argument` frames through, then takes the next request.
bool EmulatedZelko::vanishesAt(const Request &request)
{
    if (faults.empty() || faults.front().fault != ZelkoFault::Vanish)
        return false;
    // A reference, so the countdown is kept in the queue. With argument 2, two frames pass,
    // requests of other kinds pass uncounted meanwhile, and the next request of any kind closes
    // the line.
    PendingFault &pending = faults.front();
    if (pending.argument > 0) {
        if (request.kind == Request::Frame)
            --pending.argument;
        return false;
    }
    faults.pop_front();
    return true;
}

QList<QByteArray> EmulatedZelko::reshaped(QList<QByteArray> writes, const PendingFault &fault) const
{
    switch (fault.fault) {
    case ZelkoFault::Garbage:
        return {GarbageBytes};
    case ZelkoFault::SplitReply: {
        QList<QByteArray> bytes;
        for (const QByteArray &write : writes)
            for (char c : write)
                bytes.append(QByteArray(1, c));
        return bytes;
    }
    case ZelkoFault::JoinedReplies:
        // Replies A, B, C become AB, C; a single reply A is doubled to AA.
        if (writes.size() >= 2)
            writes[0] += writes.takeAt(1);
        else
            writes[0] += writes[0];
        return writes;
    case ZelkoFault::FewerWrites:
        // The floor of 0 matters: mid() takes a length of -1 as "everything to the end".
        return writes.mid(0, qMax(0, writes.size() - fault.argument));
    case ZelkoFault::MoreWrites:
        // Argument 2 turns A, B into A, B, B, B.
        for (int i = 0; i < fault.argument && !writes.isEmpty(); ++i)
            writes.append(writes.last());
        return writes;
    default:
        break;
    }
    return writes;
}

// The first write waits for the request's time on the line when pacing;
// each later one also keeps the gap that makes it a chunk of its own. A
// pause holds up the second half of the writes.
void EmulatedZelko::schedule(const QList<QByteArray> &writes, int requestBytes, int pauseMs)
{
    for (int i = 0; i < writes.size(); ++i) {
        // When pacing, a 260-byte request answered by one byte gives 22,569 + 86 = 22,655 us,
        // which sendNext() rounds to 23 ms.
        const int lineUs = pacing ? lineTimeUs(writes[i].size()) : 0;
        int leadUs = i == 0 ? (pacing ? lineTimeUs(requestBytes) : 0) : GapUs;
        // With three writes the first goes out and the other two wait; a single write is held up
        // whole.
        if (pauseMs > 0 && i == writes.size() / 2)
            leadUs += pauseMs * 1000;
        outbox.push_back({writes[i], leadUs + lineUs, i > 0});
    }
    if (!sendTimer.isActive() && unsent.isEmpty())
        sendNext();
}

void EmulatedZelko::sendNext()
{
    if (outbox.empty() || !isRunning())
        return;
    // Restarted for each write, so the limit on waiting for the reader includes the write's own
    // delay.
    waitingForReader.start();
    const int delayUs = outbox.front().delayUs;
    if (delayUs == 0)
        onSendTimer();
    else
        sendTimer.start((delayUs + 500) / 1000);
}

void EmulatedZelko::onSendTimer()
{
    if (outbox.empty() || !isRunning())
        return;
    // Looks again every 5 ms until the PC has read the earlier bytes or the limit is reached;
    // writing sooner would merge the two chunks.
    if (outbox.front().ownChunk && peerHoldsInput() &&
        waitingForReader.elapsed() < MaxReaderWaitMs) {
        sendTimer.start(GapUs / 1000);
        return;
    }
    unsent = outbox.front().bytes;
    // Removed before flushing, because a failed write calls stop(), which clears the outbox.
    outbox.pop_front();
    ++count.writes;
    if (flushUnsent())
        sendNext();
}

// True when all of the current write went out; otherwise the rest goes when
// the line has room again.
bool EmulatedZelko::flushUnsent()
{
    while (!unsent.isEmpty()) {
        const ssize_t put = ::write(master, unsent.constData(), size_t(unsent.size()));
        if (put > 0) {
            count.bytesSent += put;
            // The line may take part of a write; what is left stays in front for the next pass.
            unsent.remove(0, int(put));
        } else if (put < 0 && errno == EINTR) {
            continue;
        } else if (put < 0 && errno == EAGAIN) {
            // The notifier calls back here once there is room, and then sends the next write.
            writeNotifier->setEnabled(true);
            return false;
        } else {
            stop();
            return false;
        }
    }
    writeNotifier->setEnabled(false);
    return true;
}

// Bytes of an earlier write still unread on the PC's side of the line.
bool EmulatedZelko::peerHoldsInput() const
{
    int waiting = 0;
    // Asked of the slave end, where the PC's unread input is counted. If the call fails, nothing
    // counts as waiting and sending goes on.
    return ::ioctl(slave, FIONREAD, &waiting) == 0 && waiting > 0;
}

} // namespace emu
