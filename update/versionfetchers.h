// The three fetchers of version information files: ClientVersion (the tool
// itself), FirmwareVersion (Vireo programmer firmware) and
// ZelkoFirmwareVersion (Zelko programmer firmware). Each fetches its file
// from the update server into "temp" under the working directory and tells
// its workbench by signal; the workbench then reads filePath().
#pragma once

#include "updatetransfer.h"

#include <QNetworkReply>
#include <QObject>
#include <QString>

// What the three share; each class names its own signals.
class VersionFetcher : public QObject
{
    Q_OBJECT

public:
    // The local copy of the last file fetched, kept for the evaluator.
    QString filePath() const { return path; }
    bool isRunning() const { return transfer.isRunning(); }

signals:
    // The reply brought no usable file (empty, or shorter than announced):
    // told to a manual check; an automatic one only logs it.
    void fileUnusable(const QString &text);

public slots:
    void on_finishedTxt();
    void networkReplyError(QNetworkReply::NetworkError code);

protected:
    explicit VersionFetcher(QString (*errorText)(int code));
    // GET of the server path into temp/<its file name>; a running fetch is
    // abandoned first.
    void fetch(const QString &serverPath);
    virtual void fileReceived() = 0;
    virtual void reportError(const QString &text) = 0;
    virtual void reportOpenFailure() = 0;

private:
    UpdateTransfer transfer;
    QString (*const errorText)(int code);
    QString path;
};

class ClientVersion : public VersionFetcher
{
    Q_OBJECT

public:
    ClientVersion();
    // "/Client/client_version_info.inf"
    void checkVersion();

signals:
    void clientVersionMessage();
    void sendNetAccessError(const QString &text);
    void openFileFail();

protected:
    void fileReceived() override { emit clientVersionMessage(); }
    void reportError(const QString &text) override { emit sendNetAccessError(text); }
    void reportOpenFailure() override { emit openFileFail(); }
};

// What the two programmer firmware fetchers share: their signals and the
// check for the version a programmer reported.
class FirmwareVersionFetcher : public VersionFetcher
{
    Q_OBJECT

public:
    // Starts the check of the firmware for a programmer that reported
    // programmerVersion; false, and nothing fetched, when there is none to
    // check for that version.
    virtual bool checkFor(int programmerVersion) = 0;

signals:
    void sendConfigMesFirmware();
    void sendNetAccessErrorFirmware(const QString &text);
    void openFileFailFirmware();

protected:
    using VersionFetcher::VersionFetcher;
    void fileReceived() override { emit sendConfigMesFirmware(); }
    void reportError(const QString &text) override { emit sendNetAccessErrorFirmware(text); }
    void reportOpenFailure() override { emit openFileFailFirmware(); }
};

class FirmwareVersion : public FirmwareVersionFetcher
{
    Q_OBJECT

public:
    FirmwareVersion();
    // "/Vireo/<folder>/firmware_version_info.inf"
    void checkVersion(const QString &folder);
    // The folder is the version's hundreds; a version below 100 has none.
    bool checkFor(int programmerVersion) override;
};

class ZelkoFirmwareVersion : public FirmwareVersionFetcher
{
    Q_OBJECT

public:
    ZelkoFirmwareVersion();
    // "/Zelko/zelko_version_info.inf"
    void checkVersion();
    // One file for every version.
    bool checkFor(int programmerVersion) override;
};
