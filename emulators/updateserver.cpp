/*
 * Serves one request per connection, driven by socket signals. onReadable gathers bytes until the
 * blank line and hands the head to respond, which looks up the rule for the path: some rules are
 * answered at once through sendText, the others open the file and leave in the Connection what is
 * to be sent. pump then sends that piece by piece, woken by bytesWritten. Connections live in a
 * hash keyed by socket, so a late signal for a closed one finds nothing and is ignored.
 */
#include "updateserver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <memory>

namespace emu {

namespace {

constexpr int HeadLimit = 8192;
constexpr qint64 Chunk = 64 * 1024;

// What a login portal or a misconfigured proxy answers in place of a file.
const char HtmlPage[] = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                        "<title>Sign in</title></head>\n<body><h1>Sign in to continue</h1>"
                        "<form method=\"post\"><input name=\"user\"></form></body></html>\n";

} // namespace

// What is left to send on one connection.
struct UpdateServer::Connection
{
    QByteArray head; // request bytes until the blank line
    bool answered = false;
    std::unique_ptr<QFile> file; // the body's file, read chunk by chunk
    QByteArray tail;             // body bytes not from the file (corrupt byte)
    qint64 fileLeft = 0;         // file bytes still to send
    qint64 zerosLeft = 0;        // padding still to send
    bool holdOpen = false;       // stalled: the connection stays open, quiet
};

// A folder that does not exist gives an empty root, and resolve then refuses every path.
UpdateServer::UpdateServer(const QString &rootFolder, QObject *parent)
    : QObject(parent), root(QFileInfo(rootFolder).canonicalFilePath()), server(new QTcpServer(this))
{
    connect(server, &QTcpServer::newConnection, this, &UpdateServer::onNewConnection);
}

UpdateServer::~UpdateServer()
{
    // The sockets belong to the QTcpServer, a child of this object; only these records have to be
    // deleted by hand.
    qDeleteAll(connections);
}

bool UpdateServer::listen(quint16 port)
{
    // Port 0 lets the system pick a free port, which port() then reports.
    return server->listen(QHostAddress::LocalHost, port);
}

quint16 UpdateServer::port() const
{
    return server->serverPort();
}

QString UpdateServer::errorString() const
{
    return server->errorString();
}

void UpdateServer::setFault(const QString &path, Fault fault, qint64 padTo)
{
    faults.insert(path, Rule{fault, padTo, QString()});
}

void UpdateServer::setRedirect(const QString &path, const QString &location)
{
    faults.insert(path, Rule{Fault::Redirect, 0, location});
}

UpdateServer::Rule UpdateServer::ruleFor(const QString &path) const
{
    // The path's own rule comes first, then the one for "*", then a default Rule with no fault. So
    // setting None on a path exempts it from the "*" rule.
    return faults.value(path, faults.value(QLatin1String(AnyPath)));
}

void UpdateServer::onNewConnection()
{
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        connections.insert(socket, new Connection);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { pump(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            delete connections.take(socket);
            // Deferred because this runs inside the socket's own signal.
            socket->deleteLater();
        });
    }
}

void UpdateServer::onReadable(QTcpSocket *socket)
{
    Connection *c = connections.value(socket);
    if (!c || c->answered) {
        socket->readAll();
        return;
    }
    c->head += socket->readAll();
    // Searched in all bytes so far, as the blank line may be split between two reads.
    const int end = c->head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (c->head.size() > HeadLimit) {
            c->answered = true;
            sendError(socket, 431, "Request Header Fields Too Large");
        }
        return;
    }
    // Set before respond, because pump sends nothing until it is true.
    c->answered = true;
    respond(socket, c->head.left(end));
}

// The path's file when it lies under the root, else empty. ".." and "."
// segments, backslashes and NUL are refused before the file system is
// asked; links that lead out of the root are refused after.
QString UpdateServer::resolve(const QString &requestPath) const
{
    if (root.isEmpty() || !requestPath.startsWith(QLatin1Char('/')) ||
        requestPath.contains(QLatin1Char('\\')) || requestPath.contains(QChar(0)))
        return QString();
    const QStringList segments = requestPath.mid(1).split(QLatin1Char('/'));
    for (const QString &segment : segments)
        if (segment == QLatin1String("..") || segment == QLatin1String("."))
            return QString();
    const QFileInfo info(root + requestPath);
    const QString real = info.canonicalFilePath();
    // The slash after root keeps a sibling out: with root /srv/up, a link to /srv/up2/f does not
    // match. A missing file has an empty canonical path.
    if (real.isEmpty() || !real.startsWith(root + QLatin1Char('/')) || !info.isFile())
        return QString();
    return real;
}

void UpdateServer::respond(QTcpSocket *socket, const QByteArray &requestHead)
{
    const QList<QByteArray> line = requestHead.left(requestHead.indexOf("\r\n")).split(' ');
    if (line.size() != 3 || !line.at(2).startsWith("HTTP/1.")) {
        sendError(socket, 400, "Bad Request");
        return;
    }
    if (line.at(0) != "GET") {
        sendError(socket, 405, "Method Not Allowed");
        return;
    }
    QByteArray target = line.at(1);
    // Cut before decoding, so an encoded question mark stays in the path: /a%3Fb?x becomes /a?b.
    const int query = target.indexOf('?');
    if (query >= 0)
        target.truncate(query);
    const QString path = QUrl::fromPercentEncoding(target);
    // Recorded before any rule applies, so faulted and missing paths are listed too, but malformed
    // and non-GET requests are not.
    requests << path;
    const Rule rule = ruleFor(path);
    // These rules need no file, so they answer even for a path that does not exist.
    switch (rule.fault) {
    case Fault::NotFound:
        sendError(socket, 404, "Not Found");
        return;
    case Fault::Redirect:
        sendText(socket, "302 Found", "Location: " + rule.location.toUtf8() + "\r\n",
                 "<html><body>Moved</body></html>\n");
        return;
    case Fault::Empty:
        sendText(socket, "200 OK", QByteArray(), QByteArray());
        return;
    case Fault::Html:
        sendText(socket, "200 OK", "Content-Type: text/html; charset=utf-8\r\n", HtmlPage);
        return;
    default:
        break;
    }
    const QString file = resolve(path);
    if (file.isEmpty()) {
        const bool escapes = path.split(QLatin1Char('/')).contains(QLatin1String(".."));
        if (escapes)
            sendError(socket, 403, "Forbidden");
        else
            sendError(socket, 404, "Not Found");
        return;
    }
    Connection *c = connections.value(socket);
    c->file = std::make_unique<QFile>(file);
    if (!c->file->open(QIODevice::ReadOnly)) {
        c->file.reset();
        sendError(socket, 403, "Forbidden");
        return;
    }
    // length is what the header announces, fileLeft what is still to be read from the file;
    // Truncate, for one, works by setting the two apart.
    const qint64 size = c->file->size();
    qint64 length = size;
    c->fileLeft = size;
    switch (rule.fault) {
    case Fault::None:
        break;
    case Fault::Truncate:
        c->fileLeft = size / 2;
        break;
    case Fault::Corrupt:
        // The last byte is taken out, its lowest bit flipped and kept as tail, and the file
        // rewound to send the rest. A 100-byte file goes out as 99 bytes plus 1; an empty one has
        // no byte to change.
        if (size > 0) {
            c->file->seek(size - 1);
            c->tail = c->file->read(1);
            c->tail[0] = char(c->tail.at(0) ^ 0x01);
            c->file->seek(0);
            c->fileLeft = size - 1;
        }
        break;
    case Fault::Pad:
    case Fault::Unsized:
        // A padTo below the file's size adds nothing; size 10 with padTo 16 adds 6 zeros.
        length = qMax(size, rule.padTo);
        c->zerosLeft = length - size;
        break;
    case Fault::Stall:
        c->fileLeft = qMin(StallBytes, size);
        c->holdOpen = true;
        break;
    default:
        break;
    }
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
    if (rule.fault != Fault::Unsized)
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    // The head is usually still queued, so this call does nothing and the bytesWritten signal
    // starts the body.
    pump(socket);
}

void UpdateServer::sendError(QTcpSocket *socket, int status, const char *reason)
{
    const QByteArray statusLine = QByteArray::number(status) + ' ' + reason;
    sendText(socket, statusLine, "Content-Type: text/plain\r\n", statusLine + '\n');
}

// A whole answer at once; headers: full lines, each ending in CRLF.
void UpdateServer::sendText(QTcpSocket *socket, const QByteArray &statusLine,
                            const QByteArray &headers, const QByteArray &body)
{
    socket->write("HTTP/1.1 " + statusLine + "\r\n" + headers + "Content-Length: " +
                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    socket->disconnectFromHost();
}

// Sends the next chunk once the last one has gone, so a large body never
// sits in memory; closes the connection after the last.
void UpdateServer::pump(QTcpSocket *socket)
{
    Connection *c = connections.value(socket);
    // Waits for the queue to empty so that at most one chunk is held. The state test stops signals
    // that arrive while the socket is closing.
    if (!c || !c->answered || socket->bytesToWrite() > 0 ||
        socket->state() != QTcpSocket::ConnectedState)
        return;
    if (c->fileLeft > 0 && c->file) {
        const QByteArray bytes = c->file->read(qMin(Chunk, c->fileLeft));
        c->fileLeft = bytes.isEmpty() ? 0 : c->fileLeft - bytes.size();
        socket->write(bytes);
        return;
    }
    if (!c->tail.isEmpty()) {
        socket->write(c->tail);
        c->tail.clear();
        return;
    }
    if (c->zerosLeft > 0) {
        const qint64 n = qMin(Chunk, c->zerosLeft);
        c->zerosLeft -= n;
        socket->write(QByteArray(int(n), '\0'));
        return;
    }
    // A stalled reply ends here without closing, so a client that expects more keeps waiting.
    if (!c->holdOpen)
        socket->disconnectFromHost();
}

} // namespace emu
