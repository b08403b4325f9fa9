#include "interrupts.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <iterator>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int HandledSignals[] = {SIGINT, SIGTERM, SIGHUP};

// [0] is written by the handler, [1] read in the main thread; both
// non-blocking, so the handler never waits.
int signalSockets[2] = {-1, -1};
struct sigaction previousActions[std::size(HandledSignals)];

void writeSignalNumber(int number)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    const ssize_t written = ::write(signalSockets[0], &byte, 1);
    static_cast<void>(written); // a full socket already holds a wake-up
    errno = savedErrno;
}

} // namespace

namespace KelvoTool {

Interrupts::Interrupts(QObject *parent) : QObject(parent)
{
    if (signalSockets[0] != -1)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, signalSockets) != 0) {
        signalSockets[0] = signalSockets[1] = -1;
        return;
    }
    notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &Interrupts::onSignalled);
    struct sigaction action = {};
    action.sa_handler = writeSignalNumber;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(HandledSignals); ++i)
        ::sigaction(HandledSignals[i], &action, &previousActions[i]);
}

Interrupts::~Interrupts()
{
    if (!notifier)
        return;
    for (size_t i = 0; i < std::size(HandledSignals); ++i)
        ::sigaction(HandledSignals[i], &previousActions[i], nullptr);
    delete notifier;
    ::close(signalSockets[0]);
    ::close(signalSockets[1]);
    signalSockets[0] = signalSockets[1] = -1;
}

void Interrupts::onSignalled()
{
    unsigned char bytes[16];
    ssize_t n = 0;
    int first = 0;
    while ((n = ::read(signalSockets[1], bytes, sizeof bytes)) > 0)
        if (!first)
            first = bytes[0];
    if (!first || signalNumber)
        return;
    signalNumber = first;
    emit interrupted(signalNumber);
}

} // namespace KelvoTool
