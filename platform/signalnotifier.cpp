#include "signalnotifier.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcSignals, "kelvo.signals")

namespace {

// [0] is written by the handler, [1] read in the notifier's thread. Both
// are non-blocking: the handler must never wait, the reader stops when empty.
int signalSockets[2] = {-1, -1};

void writeSignalNumber(int number)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full socket already holds a wake-up, so a failed write loses nothing.
    const ssize_t written = ::write(signalSockets[0], &byte, 1);
    static_cast<void>(written);
    errno = savedErrno;
}

} // namespace

SignalNotifier::SignalNotifier(const QVector<int> &signalNumbers, QObject *parent) : QObject(parent)
{
    if (signalSockets[0] != -1) {
        qCWarning(lcSignals) << "signal handlers are installed already";
        return;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, signalSockets) != 0) {
        qCWarning(lcSignals) << "no socket pair for signals:" << std::strerror(errno);
        signalSockets[0] = signalSockets[1] = -1;
        return;
    }
    notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &SignalNotifier::onReadable);

    struct sigaction action = {};
    action.sa_handler = writeSignalNumber;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : signalNumbers) {
        struct sigaction before = {};
        if (::sigaction(number, &action, &before) != 0) {
            qCWarning(lcSignals) << "cannot handle signal" << number << ":" << std::strerror(errno);
            continue;
        }
        handled << number;
        previous << before;
    }
}

SignalNotifier::~SignalNotifier()
{
    if (!notifier)
        return;
    // The handlers go before the sockets, so none writes to a closed number.
    for (int i = 0; i < handled.size(); ++i)
        ::sigaction(handled[i], &previous[i], nullptr);
    delete notifier;
    notifier = nullptr;
    ::close(signalSockets[0]);
    ::close(signalSockets[1]);
    signalSockets[0] = signalSockets[1] = -1;
}

void SignalNotifier::onReadable()
{
    int number = 0;
    unsigned char bytes[16];
    ssize_t n = 0;
    while ((n = ::read(signalSockets[1], bytes, sizeof bytes)) > 0)
        if (number == 0)
            number = bytes[0];
    if (number != 0)
        emit caught(number);
}
