// What the update classes tell the operator: the network error texts of
// each class (keyed by QNetworkReply::NetworkError code) and the texts of
// the refusals that keep downloads safe.
#pragma once

#include <QString>

namespace UpdateTexts {

// The client version fetch: 1, 3, 4 as named; any other code "访问不到服务器".
QString clientVersionError(int code);
// The firmware version fetches: 1, 3, 4 as named; any other code
// "与远程服务器连接超时".
QString firmwareVersionError(int code);
// The installer download: as clientVersionError.
QString clientDownloadError(int code);
// Both firmware downloads: as firmwareVersionError.
QString firmwareDownloadError(int code);

// An answer whose HTTP status is not 200: the file missing (404, 410), a
// redirect (not followed), or any other status with its number.
// versionFile: a version information file was asked for, else an
// installer or firmware.
QString statusRefused(int httpStatus, bool versionFile);
// A body that ended short of its announced length or had none announced:
// empty when nothing came, else incomplete.
QString dropped(qint64 received, bool versionFile);
// A version file without a version or file name, a version that is not a
// number, or no version file at all (an HTML page).
QString versionFileInvalid();
// A manual check found the tool current and no firmware check follows.
QString clientCurrent();

// A version file or download over its size limit.
QString tooLarge();
// A signature that is missing or does not match the publisher's key.
QString signatureRejected();
// The same for a file that is left where it was (kelvo-tool's own file).
QString signatureRejectedFileKept();
// A version file naming a file that is not a plain file name.
QString badFileName();
// The target or temp file cannot be opened.
QString saveFailed();

} // namespace UpdateTexts
