// kelvo-update-server: the update server's files from a folder, on
// 127.0.0.1, for trying the update check without the real server.
#include "updateserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kelvo-update-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Serves the files under --root over HTTP on 127.0.0.1 (GET only)."));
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
    parser.addOptions(
        {rootOption, portOption, truncateOption, corruptOption, padOption, unsizedOption});
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!parser.isSet(rootOption) || !portOk || port == 0 || port > 65535) {
        std::fprintf(stderr, "kelvo-update-server: --root DIR is needed and --port must be "
                             "1..65535; see --help\n");
        return 2;
    }
    if (!QFileInfo(parser.value(rootOption)).isDir()) {
        std::fprintf(stderr, "kelvo-update-server: %s is not a folder\n",
                     qPrintable(parser.value(rootOption)));
        return 1;
    }
    emu::UpdateServer server(parser.value(rootOption));
    for (const QString &path : parser.values(truncateOption))
        server.setFault(path, emu::UpdateServer::Fault::Truncate);
    for (const QString &path : parser.values(corruptOption))
        server.setFault(path, emu::UpdateServer::Fault::Corrupt);
    for (const QString &path : parser.values(unsizedOption))
        server.setFault(path, emu::UpdateServer::Fault::Unsized);
    for (const QString &value : parser.values(padOption)) {
        const int equals = value.lastIndexOf(QLatin1Char('='));
        bool ok = false;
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
    std::fflush(stdout);
    return app.exec();
}
