/*
 * Fetches version files into the temp folder and turns the outcome of each transfer into signals.
 * A concrete class builds the server path and passes it to fetch(), which starts the one transfer
 * the object owns. The transfer's signals then come back through the virtual hooks, which the
 * subclasses answer with signals of their own; only a dropped reply goes straight out as
 * fileUnusable.
 */
#include "versionfetchers.h"

#include "updatesettings.h"
#include "updatetexts.h"
#include "versioninfo.h"

VersionFetcher::VersionFetcher(QString (*errorText)(int code))
    : transfer(VersionInfo::FileLimit), errorText(errorText)
{
    connect(&transfer, &UpdateTransfer::completed, this, &VersionFetcher::on_finishedTxt);
    connect(&transfer, &UpdateTransfer::networkError, this, &VersionFetcher::networkReplyError);
    connect(&transfer, &UpdateTransfer::tooLarge, this,
            [this] { reportError(UpdateTexts::tooLarge()); });
    connect(&transfer, &UpdateTransfer::writeFailed, this, [this] { reportOpenFailure(); });
    connect(&transfer, &UpdateTransfer::statusRefused, this,
            [this](int status) { reportError(UpdateTexts::statusRefused(status, true)); });
    connect(&transfer, &UpdateTransfer::dropped, this,
            [this](qint64 received) { emit fileUnusable(UpdateTexts::dropped(received, true)); });
}

void VersionFetcher::fetch(const QString &serverPath)
{
    const QUrl url = UpdateSettings::serverUrl(serverPath);
    // Set before the start, so filePath() already names this file when the transfer completes.
    // Only the last part of the URL is kept: the files of /Vireo/2/ and /Vireo/3/ share one local
    // name, and the later fetch replaces the earlier.
    path = UpdateTransfer::tempFolder() + QLatin1Char('/') + url.fileName();
    if (!transfer.start(url, path))
        reportOpenFailure();
}

void VersionFetcher::networkReplyError(QNetworkReply::NetworkError code)
{
    reportError(errorText(int(code)));
}

// The transfer only completes a whole body.
void VersionFetcher::on_finishedTxt()
{
    fileReceived();
}

ClientVersion::ClientVersion() : VersionFetcher(&UpdateTexts::clientVersionError) {}

void ClientVersion::checkVersion()
{
    fetch(QStringLiteral("/Client/client_version_info.inf"));
}

FirmwareVersion::FirmwareVersion() : FirmwareVersionFetcher(&UpdateTexts::firmwareVersionError) {}

void FirmwareVersion::checkVersion(const QString &folder)
{
    fetch(QStringLiteral("/Vireo/") + folder + QStringLiteral("/firmware_version_info.inf"));
}

bool FirmwareVersion::checkFor(int programmerVersion)
{
    const QString folder = VersionInfo::vireoFirmwareFolder(programmerVersion);
    // A reported 99 has no folder, so no request is sent; 215 fetches from /Vireo/2/.
    if (folder.isEmpty())
        return false;
    checkVersion(folder);
    return true;
}

ZelkoFirmwareVersion::ZelkoFirmwareVersion()
    : FirmwareVersionFetcher(&UpdateTexts::firmwareVersionError)
{
}

void ZelkoFirmwareVersion::checkVersion()
{
    fetch(QStringLiteral("/Zelko/zelko_version_info.inf"));
}

bool ZelkoFirmwareVersion::checkFor(int)
{
    checkVersion();
    return true;
}
