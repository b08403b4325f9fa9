/*
 * Turns error codes, HTTP statuses and byte counts into translated operator messages. The
 * functions keep no state and only return text, so stopping a transfer or deleting a file, as some
 * messages claim, is up to the caller. The network error functions share one lookup and differ
 * only in their fallback text.
 */
#include "updatetexts.h"

#include "platform/translate.h"

namespace UpdateTexts {

namespace {

// Must stay equal to the QNetworkReply::NetworkError values; code 2 (RemoteHostClosedError), for
// example, gets the fallback.
enum Code { ConnectionRefused = 1, HostNotFound = 3, Timeout = 4 };

// The three texts every table shares; other codes take the table's own.
QString tableText(int code, const char *otherwise)
{
    switch (code) {
    case ConnectionRefused:
        return translate("UpdateTexts", "远程服务器拒绝连接");
    case HostNotFound:
        return translate("UpdateTexts", "访问不到服务器");
    case Timeout:
        return translate("UpdateTexts", "与远程服务器连接超时");
    default:
        // Looked up at run time, so callers mark their literal with QT_TRANSLATE_NOOP in this same
        // context for it to be extracted for translation.
        return translate("UpdateTexts", otherwise);
    }
}

} // namespace

QString clientVersionError(int code)
{
    return tableText(code, QT_TRANSLATE_NOOP("UpdateTexts", "访问不到服务器"));
}

QString firmwareVersionError(int code)
{
    return tableText(code, QT_TRANSLATE_NOOP("UpdateTexts", "与远程服务器连接超时"));
}

QString clientDownloadError(int code)
{
    return tableText(code, QT_TRANSLATE_NOOP("UpdateTexts", "访问不到服务器"));
}

QString firmwareDownloadError(int code)
{
    return tableText(code, QT_TRANSLATE_NOOP("UpdateTexts", "与远程服务器连接超时"));
}

QString statusRefused(int httpStatus, bool versionFile)
{
    // 404 and 410 alone depend on versionFile; 302 gets the redirect text and 500 shows its
    // number.
    if (httpStatus == 404 || httpStatus == 410)
        return versionFile ? translate("UpdateTexts", "服务器上没有版本信息文件")
                           : translate("UpdateTexts", "服务器上没有升级文件");
    if (httpStatus >= 300 && httpStatus < 400)
        return translate("UpdateTexts", "服务器要求转到其他地址，未跟随");
    return translate("UpdateTexts", "服务器应答错误（HTTP %1）").arg(httpStatus);
}

QString dropped(qint64 received, bool versionFile)
{
    // 0 bytes reads as empty, 1 byte already as incomplete.
    if (received <= 0)
        return versionFile ? translate("UpdateTexts", "版本信息文件为空")
                           : translate("UpdateTexts", "升级文件为空");
    return versionFile ? translate("UpdateTexts", "版本信息文件不完整")
                       : translate("UpdateTexts", "升级文件下载不完整");
}

QString versionFileInvalid()
{
    return translate("UpdateTexts", "版本信息文件无效");
}

QString clientCurrent()
{
    return translate("UpdateTexts", "上位机已是最新版本！");
}

QString tooLarge()
{
    return translate("UpdateTexts", "升级文件过大，已停止下载！");
}

QString signatureRejected()
{
    // Says the file was deleted, so it fits only where the caller removes it.
    return translate("UpdateTexts", "升级文件签名校验失败，文件已删除，未进行升级！");
}

QString signatureRejectedFileKept()
{
    return translate("UpdateTexts", "升级文件签名校验失败，未进行升级！");
}

QString badFileName()
{
    return translate("UpdateTexts", "升级信息中的文件名无效，已停止升级！");
}

QString saveFailed()
{
    return translate("UpdateTexts", "文件保存失败！");
}

} // namespace UpdateTexts
