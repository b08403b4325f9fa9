// The download windows: ClientUpdata, the visible window in which the
// operator downloads the tool's new installer, and the invisible
// downloaders of programmer firmware, FirmwareUpdata (Vireo) and
// ZelkoFirmwareUpdata (Zelko). Installer and firmware are downloaded with
// their detached signature and kept only when it verifies.
#pragma once

#include "update/updatetransfer.h"

#include <QMainWindow>
#include <QNetworkReply>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

namespace Ui {
class DownloadForm;
}

class ClientUpdata : public QWidget
{
    Q_OBJECT

public:
    // An installer is at most this large.
    static constexpr qint64 DownloadLimit = 64 * 1024 * 1024;

    explicit ClientUpdata(QWidget *parent = nullptr);
    ~ClientUpdata() override;

    // The download becomes the server's "/Client/" + name. False, and
    // nothing set, for a name that is not a plain file name.
    bool setDownloadFile(const QString &installerName);
    QUrl downloadUrl() const { return url; }
    bool isDownloading() const { return transfer.isRunning(); }

    // Chooses the folder; empty when cancelled. Unset, the folder dialog asks.
    std::function<QString()> chooseFolder;
    // Starts the installer; unset, the desktop's handler for the file does.
    std::function<bool(const QString &)> openInstaller;

signals:
    void updataSendNetAccessError(const QString &text);
    void updataOpenFileFail();
    void closeApp();

public slots:
    // Asks for a folder and downloads into it; while a download runs the
    // button reads "取消" and cancels it.
    void on_btnDownload_clicked();
    void on_finished(const QString &path);
    void on_downloadProgress(qint64 bytesRead, qint64 totalbytes);
    void networkReplyError(QNetworkReply::NetworkError code);

protected:
    void changeEvent(QEvent *event) override;

private:
    void cancelDownload();
    void report(const QString &text);

    std::unique_ptr<Ui::DownloadForm> ui;
    QString prompt; // the form's text in the path field, in the language shown
    UpdateTransfer transfer;
    QUrl url;
};

// What the two firmware downloaders share: the transfer, the signals and
// the fetch for the version a programmer reported.
class FirmwareDownloader : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr qint64 DownloadLimit = 64 * 1024 * 1024;

    ~FirmwareDownloader() override;
    bool isDownloading() const { return transfer.isRunning(); }
    // Abandons a running download; nothing is kept or handed on.
    void cancel() { transfer.cancel(); }
    // Downloads fileName, the firmware offered to a programmer that reported
    // programmerVersion; false when nothing was started.
    virtual bool fetchFor(const QString &fileName, int programmerVersion) = 0;

signals:
    void updata_sendNetAccessError(const QString &text);
    void updata_openFileFail();
    void sendFirmwareFilePath(const QString &path);

public slots:
    void on_finished(const QString &path);
    void on_downloadProgress(qint64 bytesRead, qint64 totalbytes);
    void networkReplyError(QNetworkReply::NetworkError code);

protected:
    explicit FirmwareDownloader(QString (*errorText)(int code));
    // GET of the server path into temp/<its file name>; false when the file
    // cannot be made (open failure reported).
    bool fetch(const QString &serverPath);
    virtual void reportError(const QString &text) { emit updata_sendNetAccessError(text); }
    void changeEvent(QEvent *event) override;

    std::unique_ptr<Ui::DownloadForm> ui;

private:
    QString prompt; // the form's text in the path field, in the language shown
    UpdateTransfer transfer;
    QString (*const errorText)(int code);
};

class FirmwareUpdata : public FirmwareDownloader
{
    Q_OBJECT

public:
    FirmwareUpdata();
    // "/Vireo/<folder>/<fileName>" into temp; false when the file cannot be
    // opened or the name is not a plain file name.
    bool fetchFirmwareFile(const QString &fileName, const QString &folder);
    // From the version's folder; nothing for a version below 100.
    bool fetchFor(const QString &fileName, int programmerVersion) override;

protected:
    void reportError(const QString &text) override;
};

class ZelkoFirmwareUpdata : public FirmwareDownloader
{
    Q_OBJECT

public:
    ZelkoFirmwareUpdata();
    // "/Zelko/<fileName>" into temp.
    bool fetchFirmwareFile(const QString &fileName);
    // One folder for every version.
    bool fetchFor(const QString &fileName, int programmerVersion) override;
};
