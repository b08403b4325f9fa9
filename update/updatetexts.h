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
// The Vireo firmware download: as firmwareVersionError (203 included).
QString firmwareDownloadError(int code);
// The Zelko firmware download: as firmwareVersionError, but empty for 203
// (content not found), which is not reported and lets the reply run on.
QString zelkoDownloadError(int code);

// A version file or download over its size limit.
QString tooLarge();
// A signature that is missing or does not match the publisher's key.
QString signatureRejected();
// A version file naming a file that is not a plain file name.
QString badFileName();
// The target or temp file cannot be opened.
QString saveFailed();

} // namespace UpdateTexts
