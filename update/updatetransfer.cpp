/*
 * Downloads one URL into a temporary file and renames it to the target only when the body is whole
 * and, for a signed download, its signature verifies. start() sends the request and the reply's
 * signals drive the rest: onFinished checks the length, then goes to finishBody or fetches the
 * signature for onSignatureFinished. The idle timer restarts whenever data arrives and ends a
 * silent transfer. Failures drop the replies and the temporary file before their signal is
 * emitted, so a connected slot finds the object idle.
 */
#include "updatetransfer.h"

#include "signature.h"
#include "updatesettings.h"

#include <QDir>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTemporaryFile>
#include <cstdio>

namespace {
Q_LOGGING_CATEGORY(lcTransfer, "kelvo.update")

int idleLimit = UpdateTransfer::InactivityTimeout;

// Redirects are never followed: the answer itself is what the request got.
QNetworkRequest request(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    return request;
}

int httpStatus(const QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

} // namespace

UpdateTransfer::UpdateTransfer(qint64 limit, QObject *parent) : QObject(parent), limit(limit)
{
    idle.setSingleShot(true);
    connect(&idle, &QTimer::timeout, this, &UpdateTransfer::onIdle);
}

void UpdateTransfer::setInactivityTimeout(int ms)
{
    // One limit serves all transfers; a timer already running keeps its old interval until the
    // next idle.start().
    idleLimit = ms;
}

int UpdateTransfer::inactivityTimeout()
{
    return idleLimit;
}

QNetworkAccessManager &UpdateTransfer::network()
{
    if (!manager)
        manager = new QNetworkAccessManager(this);
    return *manager;
}

QString UpdateTransfer::tempFolder()
{
    const QString folder = QDir::currentPath() + QStringLiteral("/temp");
    QDir().mkpath(folder);
    return folder;
}

UpdateTransfer::~UpdateTransfer()
{
    cancel();
}

bool UpdateTransfer::start(const QUrl &requestUrl, const QString &path)
{
    // A transfer still running is abandoned without a signal, and its temporary file goes with it.
    cancel();
    url = requestUrl;
    targetPath = path;
    written = 0;
    total = -1;
    // The temporary file lies beside the target, so the final rename stays within one folder and
    // file system.
    file = std::make_unique<QTemporaryFile>(path + QStringLiteral(".XXXXXX.part"));
    if (!file->open()) {
        file.reset();
        return false;
    }
    reply = network().get(request(url));
    idle.start(idleLimit);
    connect(reply, &QNetworkReply::metaDataChanged, this, &UpdateTransfer::onMetaData);
    connect(reply, &QNetworkReply::readyRead, this, &UpdateTransfer::onReadyRead);
    connect(reply, &QNetworkReply::downloadProgress, this, &UpdateTransfer::onProgress);
    connect(reply, &QNetworkReply::errorOccurred, this, &UpdateTransfer::onError);
    connect(reply, &QNetworkReply::finished, this, &UpdateTransfer::onFinished);
    return true;
}

void UpdateTransfer::dropReply(QNetworkReply *&which)
{
    if (!which)
        return;
    QNetworkReply *old = which;
    which = nullptr;
    // Disconnected at once because deleteLater() waits for the event loop; until then the old
    // reply could still call slots that use the cleared pointer.
    old->disconnect(this);
    // Deleting it ends its connection. abort() would not do better: an
    // error already on its way (the status of a refused answer) would then
    // fail the reply a second time.
    old->deleteLater();
}

// The temporary file removes itself when it goes.
void UpdateTransfer::cancel()
{
    idle.stop();
    dropReply(reply);
    dropReply(signatureReply);
    file.reset();
}

void UpdateTransfer::refuse(void (UpdateTransfer::*signal)())
{
    qCInfo(lcTransfer) << "refused" << url.toString();
    cancel();
    emit(this->*signal)();
}

// The whole request, signature included, counts as one stretch of silence.
void UpdateTransfer::onIdle()
{
    qCWarning(lcTransfer) << "nothing received for" << idleLimit
                          << "ms, given up:" << url.toString()
                          << (signatureReply ? "(its signature)" : "");
    cancel();
    emit networkError(QNetworkReply::TimeoutError);
}

void UpdateTransfer::onMetaData()
{
    idle.start(idleLimit);
    const int status = httpStatus(reply);
    if (status != 200) {
        qCWarning(lcTransfer) << url.toString() << "answered" << status
                              << reply->rawHeader("Location");
        cancel();
        emit statusRefused(status);
        return;
    }
    bool known = false;
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    // Refuses early when a length is announced; without one, onReadyRead enforces the limit as
    // bytes arrive.
    if (known && announced > limit)
        refuse(&UpdateTransfer::tooLarge);
}

void UpdateTransfer::onReadyRead()
{
    idle.start(idleLimit);
    // Counted before reading, so the file never grows past limit: with a limit of 1000, 900 bytes
    // written and 101 waiting are refused.
    if (written + reply->bytesAvailable() > limit) {
        refuse(&UpdateTransfer::tooLarge);
        return;
    }
    const QByteArray bytes = reply->readAll();
    if (file->write(bytes) != bytes.size()) {
        refuse(&UpdateTransfer::writeFailed);
        return;
    }
    written += bytes.size();
}

void UpdateTransfer::onProgress(qint64 received, qint64 reportedTotal)
{
    if (reportedTotal > limit) {
        refuse(&UpdateTransfer::tooLarge);
        return;
    }
    // Kept for the length check in onFinished; Qt reports -1 when the length is unknown.
    total = reportedTotal;
    emit progress(received, reportedTotal);
}

void UpdateTransfer::onError(QNetworkReply::NetworkError code)
{
    // Logged before cancel(), which clears reply. cancel() also disconnects it, so the finished
    // signal that follows an error does not reach onFinished.
    qCInfo(lcTransfer) << url.toString() << reply->errorString();
    cancel();
    emit networkError(code);
}

void UpdateTransfer::onFinished()
{
    if (reply->bytesAvailable() > 0)
        onReadyRead();
    if (!reply)
        return; // refused while reading the rest
    // 600 bytes of an announced 1000 count as dropped. So does a body with no announced length,
    // where total is not positive, since its proper end cannot be told from a broken connection.
    const bool whole = total > 0 && written == total;
    reply->disconnect(this);
    reply->deleteLater();
    reply = nullptr;
    idle.stop();
    if (!whole) {
        qCWarning(lcTransfer) << url.toString() << "ended after" << written << "of" << total
                              << "bytes";
        cancel();
        emit dropped(written, total);
        return;
    }
    // QFile buffers writes, so a full disk may show only here. The signature check opens the file
    // anew by its name and must find every byte in it.
    if (!file->flush()) {
        cancel();
        emit writeFailed();
        return;
    }
    file->close();
    if (!signedDownload) {
        finishBody();
        return;
    }
    QUrl signatureUrl = url;
    signatureUrl.setPath(url.path() + QStringLiteral(".sig"));
    signatureReply = network().get(request(signatureUrl));
    idle.start(idleLimit);
    // errorOccurred is not connected for this reply: a failed fetch arrives through finished, and
    // onSignatureFinished treats it as a rejected signature.
    connect(signatureReply, &QNetworkReply::metaDataChanged, this, [this] {
        idle.start(idleLimit);
        if (httpStatus(signatureReply) != 200) {
            refuse(&UpdateTransfer::signatureRejected);
            return;
        }
        bool known = false;
        const qint64 announced =
            signatureReply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && announced > SignatureLimit)
            refuse(&UpdateTransfer::signatureRejected);
    });
    connect(signatureReply, &QNetworkReply::readyRead, this, [this] {
        idle.start(idleLimit);
        if (signatureReply->bytesAvailable() > SignatureLimit)
            refuse(&UpdateTransfer::signatureRejected);
    });
    connect(signatureReply, &QNetworkReply::finished, this, &UpdateTransfer::onSignatureFinished);
}

void UpdateTransfer::onSignatureFinished()
{
    idle.stop();
    QNetworkReply *done = signatureReply;
    signatureReply = nullptr;
    done->disconnect(this);
    done->deleteLater();
    // One byte past the limit is asked for, so a longer body is not cut down to the limit. After
    // an error the signature stays empty, and verifyFile refuses it by its size.
    const QByteArray signature =
        done->error() == QNetworkReply::NoError ? done->read(SignatureLimit + 1) : QByteArray();
    if (!Signature::verifyFile(UpdateSettings::publicKey(), file->fileName(), signature)) {
        qCWarning(lcTransfer) << "signature missing or wrong:" << url.toString();
        file.reset();
        emit signatureRejected();
        return;
    }
    finishBody();
}

// rename() replaces an older file of that name in one step.
void UpdateTransfer::finishBody()
{
    if (std::rename(QFile::encodeName(file->fileName()).constData(),
                    QFile::encodeName(targetPath).constData()) != 0) {
        file.reset();
        emit writeFailed();
        return;
    }
    // The download now bears the target's name and must outlive the temporary file object, which
    // would otherwise try to delete its file on reset.
    file->setAutoRemove(false);
    file.reset();
    emit completed(targetPath);
}
