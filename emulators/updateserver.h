// A small HTTP/1.1 file server on 127.0.0.1 standing in for the update
// server: GET only, files under its root only, every reply with
// Content-Length and "Connection: close". Faults for tests, per request
// path: a body cut short, a body with one byte changed, a body padded with
// zero bytes to a given length, or a body without Content-Length.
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
    };

    explicit UpdateServer(const QString &root, QObject *parent = nullptr);
    ~UpdateServer() override;

    // Listens on 127.0.0.1; false when the port is taken.
    bool listen(quint16 port);
    quint16 port() const;
    QString errorString() const;

    // path as requested, e.g. "/Vireo/2/fw.bin"; padTo for Pad and Unsized.
    void setFault(const QString &path, Fault fault, qint64 padTo = 0);
    void clearFaults() { faults.clear(); }

    // Request paths in the order they came.
    QStringList requests;

private:
    struct Rule
    {
        Fault fault = Fault::None;
        qint64 padTo = 0;
    };
    struct Connection;

    void onNewConnection();
    void onReadable(QTcpSocket *socket);
    void respond(QTcpSocket *socket, const QByteArray &requestHead);
    void sendError(QTcpSocket *socket, int status, const char *reason);
    void pump(QTcpSocket *socket);
    QString resolve(const QString &requestPath) const;

    QString root;
    QTcpServer *server;
    QHash<QString, Rule> faults;
    QHash<QTcpSocket *, Connection *> connections;
};

} // namespace emu
