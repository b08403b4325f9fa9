// kelvo-update-server: the update server's files from a folder, on
// 127.0.0.1, for trying the update check without the real server.
#include "updateserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>
#include <utility>

// Turns the command line into a configured server and then hands control to Qt's event loop. The
// options are parsed and checked first, and the faults are registered on the server before it
// listens, so no request can come in while the set-up is half done. Wrong usage found here ends
// with status 2, a root that is not a folder or a failed listen with 1, and otherwise the event
// loop's own status is returned.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelvo-update-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Serves the files under --root over HTTP on 127.0.0.1 (GET only).\n"
                       "A fault's PATH \"*\" stands for every path without its own."));
    parser.addHelpOption();
    const QCommandLineOption rootOption(QStringLiteral("root"), QStringLiteral("Folder to serve."),
                                        QStringLiteral("DIR"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port (8081)."),
                                        QStringLiteral("PORT"), QStringLiteral("8081"));
    const QCommandLineOption truncateOption(QStringLiteral("truncate"),
                                            QStringLiteral("Send half of PATH's body, then close."),
                                            QStringLiteral("PATH"));
    const QCommandLineOption corruptOption(QStringLiteral("corrupt"),
                                           QStringLiteral("Flip the last byte of PATH's body."),
                                           QStringLiteral("PATH"));
    const QCommandLineOption padOption(
        QStringLiteral("pad"), QStringLiteral("Pad PATH's body with zero bytes to N bytes."),
        QStringLiteral("PATH=N"));
    const QCommandLineOption unsizedOption(QStringLiteral("unsized"),
                                           QStringLiteral("Send PATH without Content-Length."),
                                           QStringLiteral("PATH"));
    const QCommandLineOption stallOption(
        QStringLiteral("stall"),
        QStringLiteral("Send PATH's headers and first bytes, then nothing (connection held)."),
        QStringLiteral("PATH"));
    const QCommandLineOption notFoundOption(QStringLiteral("not-found"),
                                            QStringLiteral("Answer PATH with 404."),
                                            QStringLiteral("PATH"));
    const QCommandLineOption redirectOption(QStringLiteral("redirect"),
                                            QStringLiteral("Answer PATH with 302 to LOCATION."),
                                            QStringLiteral("PATH=LOCATION"));
    const QCommandLineOption emptyOption(QStringLiteral("empty"),
                                         QStringLiteral("Answer PATH with 200 and no body."),
                                         QStringLiteral("PATH"));
    const QCommandLineOption htmlOption(QStringLiteral("html"),
                                        QStringLiteral("Answer PATH with 200 and an HTML page."),
                                        QStringLiteral("PATH"));
    parser.addOptions({rootOption, portOption, truncateOption, corruptOption, padOption,
                       unsizedOption, stallOption, notFoundOption, redirectOption, emptyOption,
                       htmlOption});
    // Ends the program itself on --help or an unknown option, so the checks below only see a
    // command line that parsed.
    parser.process(app);

    bool portOk = false;
    // Without --port this reads the default "8081", so both cases take the same check.
    const uint port = parser.value(portOption).toUInt(&portOk);
    // Port 0 would by convention let the system choose, and the address printed below would then
    // be wrong. The upper bound keeps the later quint16 cast exact: 65536 would wrap to 0.
    if (!parser.isSet(rootOption) || !portOk || port == 0 || port > 65535) {
        std::fprintf(stderr, "kelvo-update-server: --root DIR is needed and --port must be "
                             "1..65535; see --help\n");
        return 2;
    }
    // isDir() is false for a path that does not exist as well as for a plain file, so one message
    // covers both.
    if (!QFileInfo(parser.value(rootOption)).isDir()) {
        std::fprintf(stderr, "kelvo-update-server: %s is not a folder\n",
                     qPrintable(parser.value(rootOption)));
        return 1;
    }
    emu::UpdateServer server(parser.value(rootOption));
    // The faults that need nothing but a path. Redirect and pad carry a second value after "=" and
    // are split further down.
    const std::pair<const QCommandLineOption *, emu::UpdateServer::Fault> plain[] = {
        {&truncateOption, emu::UpdateServer::Fault::Truncate},
        {&corruptOption, emu::UpdateServer::Fault::Corrupt},
        {&unsizedOption, emu::UpdateServer::Fault::Unsized},
        {&stallOption, emu::UpdateServer::Fault::Stall},
        {&notFoundOption, emu::UpdateServer::Fault::NotFound},
        {&emptyOption, emu::UpdateServer::Fault::Empty},
        {&htmlOption, emu::UpdateServer::Fault::Html},
    };
    // values() gives one entry for each use, so an option can be repeated. Faults reach the server
    // in table order, not in the order typed.
    for (const auto &[option, fault] : plain)
        for (const QString &path : parser.values(*option))
            server.setFault(path, fault);
    for (const QString &value : parser.values(redirectOption)) {
        // Split at the first "=", so the location may hold more of them: "/a=/b?x=1" gives "/a"
        // and "/b?x=1".
        const int equals = value.indexOf(QLatin1Char('='));
        // Refuses a missing "=" (-1), an empty path (0) and an empty location.
        if (equals <= 0 || equals == value.size() - 1) {
            std::fprintf(stderr, "kelvo-update-server: --redirect takes PATH=LOCATION\n");
            return 2;
        }
        server.setRedirect(value.left(equals), value.mid(equals + 1));
    }
    for (const QString &value : parser.values(padOption)) {
        // Split at the last "=" here, since the number cannot hold one but the path can:
        // "/a=b=100" pads "/a=b" to 100 bytes.
        const int equals = value.lastIndexOf(QLatin1Char('='));
        bool ok = false;
        // With no "=" the index is -1 and mid(0) is the whole value, so a bare "100" converts
        // well; the test on equals is what refuses it.
        const qint64 length = value.mid(equals + 1).toLongLong(&ok);
        if (equals <= 0 || !ok || length < 0) {
            std::fprintf(stderr, "kelvo-update-server: --pad takes PATH=N\n");
            return 2;
        }
        server.setFault(value.left(equals), emu::UpdateServer::Fault::Pad, length);
    }
    if (!server.listen(quint16(port))) {
        std::fprintf(stderr, "kelvo-update-server: cannot listen on 127.0.0.1:%u: %s\n", port,
                     qPrintable(server.errorString()));
        return 1;
    }
    std::printf("serving %s on http://127.0.0.1:%u/\n", qPrintable(parser.value(rootOption)), port);
    // Output to a pipe is buffered, and exec() does not return while the server runs, so a script
    // waiting for this line would not see it without the flush.
    std::fflush(stdout);
    return app.exec();
}
