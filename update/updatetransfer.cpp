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
} // namespace

UpdateTransfer::UpdateTransfer(qint64 limit, QObject *parent) : QObject(parent), limit(limit) {}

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
    cancel();
    url = requestUrl;
    targetPath = path;
    written = 0;
    total = -1;
    file = std::make_unique<QTemporaryFile>(path + QStringLiteral(".XXXXXX.part"));
    if (!file->open()) {
        file.reset();
        return false;
    }
    reply = network().get(QNetworkRequest(url));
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
    old->disconnect(this);
    // One that has failed is ending by itself; aborting it would fail it twice.
    if (old->error() == QNetworkReply::NoError)
        old->abort();
    old->deleteLater();
}

// The temporary file removes itself when it goes.
void UpdateTransfer::cancel()
{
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

void UpdateTransfer::onMetaData()
{
    bool known = false;
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && announced > limit)
        refuse(&UpdateTransfer::tooLarge);
}

void UpdateTransfer::onReadyRead()
{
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
    total = reportedTotal;
    emit progress(received, reportedTotal);
}

void UpdateTransfer::onError(QNetworkReply::NetworkError code)
{
    if (ignoredErrors.contains(int(code)))
        return;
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
    const bool whole = total > 0 && written == total;
    reply->disconnect(this);
    reply->deleteLater();
    reply = nullptr;
    if (!whole || !file->flush()) {
        file.reset();
        emit dropped();
        return;
    }
    file->close();
    if (!signedDownload) {
        finishBody();
        return;
    }
    QUrl signatureUrl = url;
    signatureUrl.setPath(url.path() + QStringLiteral(".sig"));
    signatureReply = network().get(QNetworkRequest(signatureUrl));
    connect(signatureReply, &QNetworkReply::metaDataChanged, this, [this] {
        bool known = false;
        const qint64 announced =
            signatureReply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && announced > SignatureLimit)
            refuse(&UpdateTransfer::signatureRejected);
    });
    connect(signatureReply, &QNetworkReply::readyRead, this, [this] {
        if (signatureReply->bytesAvailable() > SignatureLimit)
            refuse(&UpdateTransfer::signatureRejected);
    });
    connect(signatureReply, &QNetworkReply::finished, this, &UpdateTransfer::onSignatureFinished);
}

void UpdateTransfer::onSignatureFinished()
{
    QNetworkReply *done = signatureReply;
    signatureReply = nullptr;
    done->disconnect(this);
    done->deleteLater();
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
    file->setAutoRemove(false);
    file.reset();
    emit completed(targetPath);
}
