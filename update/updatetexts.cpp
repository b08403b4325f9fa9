#include "updatetexts.h"

#include "platform/translate.h"

namespace UpdateTexts {

namespace {

enum Code { ConnectionRefused = 1, HostNotFound = 3, Timeout = 4, ContentNotFound = 203 };

QString text(const char *source)
{
    return translate("UpdateTexts", source);
}

// The three texts every table shares; other codes take the table's own.
QString tableText(int code, const char *otherwise)
{
    switch (code) {
    case ConnectionRefused:
        return text("远程服务器拒绝连接");
    case HostNotFound:
        return text("访问不到服务器");
    case Timeout:
        return text("与远程服务器连接超时");
    default:
        return text(otherwise);
    }
}

} // namespace

QString clientVersionError(int code)
{
    return tableText(code, "访问不到服务器");
}

QString firmwareVersionError(int code)
{
    return tableText(code, "与远程服务器连接超时");
}

QString clientDownloadError(int code)
{
    return tableText(code, "访问不到服务器");
}

QString firmwareDownloadError(int code)
{
    return tableText(code, "与远程服务器连接超时");
}

QString zelkoDownloadError(int code)
{
    if (code == ContentNotFound)
        return QString();
    return tableText(code, "与远程服务器连接超时");
}

QString tooLarge()
{
    return text("升级文件过大，已停止下载！");
}

QString signatureRejected()
{
    return text("升级文件签名校验失败，文件已删除，未进行升级！");
}

QString badFileName()
{
    return text("升级信息中的文件名无效，已停止升级！");
}

QString saveFailed()
{
    return text("文件保存失败！");
}

} // namespace UpdateTexts
