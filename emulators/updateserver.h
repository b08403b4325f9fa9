// A small HTTP/1.1 file server on 127.0.0.1 standing in for the update
// server: GET only, files under its root only, every reply with
// Content-Length and "Connection: close". Faults for tests, per request
// path or for every path ("*"): a body cut short, a body with one byte
// changed, a body padded with zero bytes to a given length, a body without
// Content-Length, a server that goes quiet after the headers, a file
// missing, a redirect, an empty body, an HTML page in place of the file.
#pragma once

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

namespace emu {

class UpdateServer : public QObject
{
    Q_OBJECT

public:
    enum class Fault {
        None,
        Truncate, // announces the whole length, sends half, closes
        Corrupt,  // the last byte of the body flipped
        Pad,      // the file followed by zero bytes up to padTo bytes
        Unsized,  // no Content-Length (padded as Pad): the body ends with the connection
        Stall,    // headers and the first StallBytes of the body, then nothing, held open
        NotFound, // 404 whether the file is there or not
        Redirect, // 302 to the location given with setRedirect
        Empty,    // 200 with an empty body
        Html,     // 200 with an HTML page (as a login portal or proxy sends)
    };
    static constexpr qint64 StallBytes = 16;
    // Every path without a rule of its own.
    static constexpr char AnyPath[] = "*";

    explicit UpdateServer(const QString &root, QObject *parent = nullptr);
    ~UpdateServer() override;

    // Listens on 127.0.0.1; false when the port is taken.
    bool listen(quint16 port);
    quint16 port() const;
    QString errorString() const;

    // path as requested, e.g. "/Vireo/2/fw.bin"; padTo for Pad and Unsized.
    void setFault(const QString &path, Fault fault, qint64 padTo = 0);
    // path answers 302 with Location: location (a path on this server).
    void setRedirect(const QString &path, const QString &location);
    void clearFaults() { faults.clear(); }

    // Request paths in the order they came.
    QStringList requests;

private:
    struct Rule
    {
        Fault fault = Fault::None;
        qint64 padTo = 0;
        QString location;
    };
    struct Connection;

    void onNewConnection();
    void onReadable(QTcpSocket *socket);
    void respond(QTcpSocket *socket, const QByteArray &requestHead);
    void sendError(QTcpSocket *socket, int status, const char *reason);
    void sendText(QTcpSocket *socket, const QByteArray &statusLine, const QByteArray &headers,
                  const QByteArray &body);
    Rule ruleFor(const QString &path) const;
    void pump(QTcpSocket *socket);
    QString resolve(const QString &requestPath) const;

    QString root;
    QTcpServer *server;
    QHash<QString, Rule> faults;
    QHash<QTcpSocket *, Connection *> connections;
};

} // namespace emu
