// zelko-emulator: an emulated Zelko programmer on a pseudo-terminal, for
// using the tool (or a terminal) without the hardware.
#include "emulatedzelko.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Only a symbolic link may be replaced: a mistyped path must never cost a file.
bool placeLink(const QByteArray &link, const QByteArray &target)
{
    struct stat info = {};
    if (::lstat(link.constData(), &info) == 0) {
        if (!S_ISLNK(info.st_mode)) {
            std::fprintf(stderr, "zelko-emulator: %s exists and is not a symbolic link\n",
                         link.constData());
            return false;
        }
        ::unlink(link.constData());
    }
    if (::symlink(target.constData(), link.constData()) != 0) {
        std::fprintf(stderr, "zelko-emulator: cannot link %s: %s\n", link.constData(),
                     std::strerror(errno));
        return false;
    }
    return true;
}

// Removed only while it still points at our port; another emulator may own it now.
void removeLink(const QByteArray &link, const QByteArray &target)
{
    if (QFile::symLinkTarget(QFile::decodeName(link)) == QFile::decodeName(target))
        ::unlink(link.constData());
}

} // namespace

int main(int argc, char *argv[])
{
    // Taken through a descriptor in the event loop, so the link is removed on the way out.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    ::sigprocmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("zelko-emulator");

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "An emulated Zelko programmer on a pseudo-terminal. It prints the terminal's path "
        "(and the link, with --link) and runs until SIGTERM or SIGINT; the tool opens the "
        "path as a serial port at 115200 baud 8N1.");
    parser.addHelpOption();
    const QCommandLineOption linkOption(
        "link",
        "Make PATH a symbolic link to the terminal; only an earlier symbolic link there "
        "is replaced. It is removed on exit.",
        "PATH");
    const QCommandLineOption paceOption(
        "pace", "Answer at the pace of a 115200-baud line instead of at once.");
    parser.addOption(linkOption);
    parser.addOption(paceOption);
    parser.process(app);

    const int signalFd = ::signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signalFd < 0) {
        std::fprintf(stderr, "zelko-emulator: %s\n", std::strerror(errno));
        return 1;
    }
    QSocketNotifier stopNotifier(signalFd, QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    emu::EmulatedZelko zelko;
    zelko.setPacing(parser.isSet(paceOption));
    if (!zelko.start()) {
        std::fprintf(stderr, "zelko-emulator: no pseudo-terminal: %s\n",
                     qPrintable(zelko.errorString()));
        return 1;
    }
    const QByteArray port = QFile::encodeName(zelko.portPath());
    const QByteArray link = QFile::encodeName(parser.value(linkOption));
    if (!link.isEmpty() && !placeLink(link, port))
        return 1;

    std::printf("port: %s\n", port.constData());
    if (!link.isEmpty())
        std::printf("link: %s\n", link.constData());
    std::fflush(stdout);

    const int status = app.exec();
    if (!link.isEmpty())
        removeLink(link, port);
    ::close(signalFd);
    return status;
}
