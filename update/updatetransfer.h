// One GET from the update server into a file, as every fetcher and
// downloader runs it:
// - the body goes to a temporary file beside the target and is renamed to
//   the target only when it is complete (and, for signed downloads, its
//   detached signature verifies), so a target is never half-written and a
//   refused file leaves nothing behind;
// - a body over the limit is refused as soon as its announced length or the
//   bytes received pass it, without reading on;
// - starting again, or cancelling, abandons the running request cleanly:
//   its reply is dropped unheard and its temporary file removed;
// - only a 200 answer is read: a redirect is not followed and an error
//   status ends the request before its body is kept or checked;
// - a server that sends nothing for the inactivity time-out ends the
//   request as a network time-out.
#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <memory>

class QNetworkAccessManager;
class QTemporaryFile;

class UpdateTransfer : public QObject
{
    Q_OBJECT

public:
    // Signature files are 64 bytes; anything much larger is not one.
    static constexpr qint64 SignatureLimit = 1024;
    // A stalled server is given up after this long without a byte.
    static constexpr int InactivityTimeout = 30000; // ms

    // For tests: the time-out of every transfer started from now on.
    static void setInactivityTimeout(int ms);
    static int inactivityTimeout();

    explicit UpdateTransfer(qint64 limit, QObject *parent = nullptr);

    // "temp" under the working directory, made when missing: where version
    // files and firmware go.
    static QString tempFolder();
    ~UpdateTransfer() override;

    // Keep the body only when url + ".sig" holds its Ed25519 signature under
    // the publisher's key.
    void setSigned(bool required) { signedDownload = required; }

    // Abandons a running request, creates the temporary file and sends the
    // GET. False, with nothing sent, when the temporary file cannot be made.
    bool start(const QUrl &url, const QString &targetPath);
    // Abandons the running request; no signal follows.
    void cancel();
    bool isRunning() const { return reply || signatureReply; }
    QString target() const { return targetPath; }

signals:
    // Unless an error was reported: bytes received and the total (-1 unknown).
    void progress(qint64 received, qint64 total);
    // The request failed with a reported code (TimeoutError also when the
    // server went quiet); the partial file is gone.
    void networkError(QNetworkReply::NetworkError code);
    // The server answered with an HTTP status other than 200 (a redirect
    // included, which is not followed); nothing was kept or checked.
    void statusRefused(int httpStatus);
    void tooLarge();
    // The body could not be written (disk full, folder gone).
    void writeFailed();
    // The signature was missing, unreadable or did not match; the file is gone.
    void signatureRejected();
    // The whole (verified) body is at the target path.
    void completed(const QString &targetPath);
    // The reply ended short of its announced length, or with none (total
    // 0 or -1): nothing kept.
    void dropped(qint64 received, qint64 total);

private:
    void onMetaData();
    void onIdle();
    void onReadyRead();
    void onProgress(qint64 received, qint64 total);
    void onError(QNetworkReply::NetworkError code);
    void onFinished();
    void onSignatureFinished();
    void refuse(void (UpdateTransfer::*signal)());
    void finishBody();
    void dropReply(QNetworkReply *&which);

    const qint64 limit;
    // Made on the first request: building one starts Qt's network threads,
    // which a window that never checks for updates does not need.
    QNetworkAccessManager &network();
    QNetworkAccessManager *manager = nullptr;
    QNetworkReply *reply = nullptr;
    QNetworkReply *signatureReply = nullptr;
    std::unique_ptr<QTemporaryFile> file;
    QUrl url;
    QString targetPath;
    qint64 written = 0;
    qint64 total = -1;
    bool signedDownload = false;
    // Restarted by every byte (and header) that arrives.
    QTimer idle;
};
