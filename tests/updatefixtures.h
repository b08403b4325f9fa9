// The update tests' server: a root folder written out in the test (version
// files, an installer and firmware with signatures made by OpenSSL's own
// command line under the tests' key pair), served by the emulated update
// server on 127.0.0.1:8081, and the trust that points the tool at it.
#pragma once

#include "emulators/updateserver.h"
#include "testbytes.h"
#include "update/updatesettings.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <memory>

namespace UpdateFixture {

// The tests' own key pair (never the program's or the demo's).
const char PublicKey[] = "imp9KGKco7fHjFpJqpgkVxu0oUcNS2VjUF3JAthei7k=";
const char PrivateKeyPem[] = "-----BEGIN PRIVATE KEY-----\n"
                             "MC4CAQAwBQYDK2VwBCIEIHpsRmszHWX5WNsuI7re/jvEp1HFQFHmjOlpagFKeY5g\n"
                             "-----END PRIVATE KEY-----\n";

inline QByteArray installer()
{
    return pattern(4000, 3);
}
inline QByteArray vireoFirmware()
{
    return pattern(3000, 5);
}
inline QByteArray zelkoFirmware()
{
    return pattern(2000, 9);
}
// openssl pkeyutl -sign -rawin -inkey <the key above> -in <the bytes above>
inline QByteArray installerSignature()
{
    return QByteArray::fromHex("839ca1734e86c0bf2e39086963c0da3c3f07212fada2688709b318272b2e30ea"
                               "9e81caeffe771d8969e9686ee42de058f8239b3e68e16cce67d64d52ce4daa03");
}
inline QByteArray vireoFirmwareSignature()
{
    return QByteArray::fromHex("3be497828f35b18d1c4ac521377381896abb4a3db368dc01731b5e67d0b68531"
                               "4d04b0888dc0bcfedde92702d64a244de92d247da06545dcd1dd81b4e059e50e");
}
inline QByteArray zelkoFirmwareSignature()
{
    return QByteArray::fromHex("02820b519ecd159580be56722e6f0bd491a99a6086edea4e182f8c77dda9825d"
                               "27f7e85285caae122efa5339a4a8f2cc375c38e89578400e97672654ce0fbd0b");
}

// A version information file as the server publishes it (UTF-8).
inline QByteArray versionFile(const QString &version, const QString &fileName,
                              const QStringList &points = {})
{
    QString text = QStringLiteral("[Version]\nversion=%1\n\n[FileInfo]\nfileName=%2\n\n"
                                  "[ModifiedPoint]\n")
                       .arg(version, fileName);
    for (int k = 0; k < points.size(); ++k)
        text += QStringLiteral("point%1=%2\n").arg(k + 1).arg(points.at(k));
    return text.toUtf8();
}

const char ClientFile[] = "/Client/client_version_info.inf";
const char InstallerPath[] = "/Client/KelvoProgrammerSetup_1.4.3.exe";
const char VireoFile[] = "/Vireo/2/firmware_version_info.inf";
const char VireoFirmwarePath[] = "/Vireo/2/vireo_fw_2.1.6.bin";
const char ZelkoFile[] = "/Zelko/zelko_version_info.inf";
const char ZelkoFirmwarePath[] = "/Zelko/zelko_fw_1.3.6.bin";

// Serves a fresh root on 127.0.0.1:8081: a newer client 1.4.3 with its
// installer, Vireo firmware 2.1.6 in folder 2, Zelko firmware 1.3.6.
struct Server
{
    QTemporaryDir root;
    emu::UpdateServer server{root.path()};

    Server()
    {
        put(ClientFile, versionFile(QStringLiteral("1.4.3"),
                                    QStringLiteral("KelvoProgrammerSetup_1.4.3.exe.bin"),
                                    {QStringLiteral("新增：自动升级"), QStringLiteral("修复：串口"),
                                     QString(), QStringLiteral("不列出")}));
        put(InstallerPath, installer());
        put(QByteArray(InstallerPath) + ".sig", installerSignature());
        put(VireoFile, versionFile(QStringLiteral("2.1.6"), QStringLiteral("vireo_fw_2.1.6.bin"),
                                   {QStringLiteral("更稳定")}));
        put(VireoFirmwarePath, vireoFirmware());
        put(QByteArray(VireoFirmwarePath) + ".sig", vireoFirmwareSignature());
        put(ZelkoFile, versionFile(QStringLiteral("1.3.6"), QStringLiteral("zelko_fw_1.3.6.bin")));
        put(ZelkoFirmwarePath, zelkoFirmware());
        put(QByteArray(ZelkoFirmwarePath) + ".sig", zelkoFirmwareSignature());
        // The client's port is fixed: another test run on this machine may
        // hold it for a while. Its test ends and lets it go.
        QDeadlineTimer patience(120000);
        while (!server.listen(UpdateSettings::ServerPort)) {
            if (patience.hasExpired())
                qFatal("port 8081 is taken: %s", qPrintable(server.errorString()));
            QThread::msleep(100);
        }
    }

    void put(const QString &path, const QByteArray &bytes)
    {
        const QString file = root.path() + path;
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(file));
    }
    void remove(const QString &path) { QFile::remove(root.path() + path); }
};

// Trusts the tests' key and host for the rest of the run, as the demo
// trusts its own; an empty host leaves the host to the trust file or the
// built-in one.
inline void useServer(const QString &host = QStringLiteral("127.0.0.1"))
{
    UpdateSettings::setTrustForThisRun(QLatin1String(PublicKey), host);
}

} // namespace UpdateFixture
