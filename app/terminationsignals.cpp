#include "terminationsignals.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>
#include <sys/socket.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcSignals, "kelvo.signals")

namespace {

constexpr int HandledSignals[] = {SIGTERM, SIGINT};

// [0] is written by the handler, [1] read in the GUI thread. Both are
// non-blocking: the handler must never wait, the reader stops when empty.
int signalSockets[2] = {-1, -1};
struct sigaction previousActions[std::size(HandledSignals)];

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

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent)
{
    if (signalSockets[0] != -1) {
        qCWarning(lcSignals) << "termination signal handlers are installed already";
        return;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, signalSockets) != 0) {
        qCWarning(lcSignals) << "no socket pair for signals:" << std::strerror(errno);
        signalSockets[0] = signalSockets[1] = -1;
        return;
    }
    notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &TerminationSignals::onSignalled);

    struct sigaction action = {};
    action.sa_handler = writeSignalNumber;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(HandledSignals); ++i) {
        if (::sigaction(HandledSignals[i], &action, &previousActions[i]) != 0)
            qCWarning(lcSignals) << "cannot handle signal" << HandledSignals[i] << ":"
                                 << std::strerror(errno);
    }
}

TerminationSignals::~TerminationSignals()
{
    if (!notifier)
        return;
    // The handlers go before the sockets, so none writes to a closed number.
    for (size_t i = 0; i < std::size(HandledSignals); ++i)
        ::sigaction(HandledSignals[i], &previousActions[i], nullptr);
    delete notifier;
    notifier = nullptr;
    ::close(signalSockets[0]);
    ::close(signalSockets[1]);
    signalSockets[0] = signalSockets[1] = -1;
}

void TerminationSignals::onSignalled()
{
    int number = 0;
    unsigned char bytes[16];
    while (::read(signalSockets[1], bytes, sizeof bytes) > 0) {
        if (number == 0)
            number = bytes[0];
    }
    if (number == 0)
        return;
    // A window's close handling may run an event loop (a message box), where
    // a repeated signal arrives again; the shutdown under way stands.
    if (shuttingDown) {
        qCInfo(lcSignals) << "signal" << number << "while shutting down, ignored";
        return;
    }
    shuttingDown = true;
    qCInfo(lcSignals) << "signal" << number << "- closing the windows";
    // Otherwise the last window's close would end the loop with 0.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // As the title-bar button does; a modal box's own event loop ends too.
    QApplication::closeAllWindows();
    QCoreApplication::exit(128 + number);
}
