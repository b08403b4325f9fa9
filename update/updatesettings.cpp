#include "updatesettings.h"

#include "signature.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

// The publisher's key the program trusts when the setting holds none. A
// release build may set its own with -DKELVO_UPDATE_PUBLIC_KEY=<Base64>.
#ifndef KELVO_UPDATE_PUBLIC_KEY
#define KELVO_UPDATE_PUBLIC_KEY "gzqQKgFeFb8uXJqvqMTUqWRLRHB9rubnzfbbgmRjNM4="
#endif

namespace UpdateSettings {

namespace {
Q_LOGGING_CATEGORY(lcSettings, "kelvo.update")
const QLatin1String FileInFolder("/updataFlag/updata.inf");
} // namespace

const char AutoUpdateKey[] = "/updata/updataStatic";
const char ServerHostKey[] = "/updata/serverHost";
const char PublicKeyKey[] = "/updata/publicKey";

QString appFilePath()
{
    return QCoreApplication::applicationDirPath() + FileInFolder;
}

QString workingDirFilePath()
{
    return QDir::currentPath() + FileInFolder;
}

int autoUpdate(const QString &file)
{
    return readInt(file, QLatin1String(AutoUpdateKey));
}

void storeAutoUpdate(const QString &file, bool on)
{
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue(QLatin1String(AutoUpdateKey), on ? QStringLiteral("1") : QStringLiteral("0"));
}

QUrl serverUrl(const QString &path)
{
    QString host = readText(appFilePath(), QLatin1String(ServerHostKey)).trimmed();
    if (host.isEmpty())
        host = QStringLiteral("localhost");
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host);
    url.setPort(ServerPort);
    url.setPath(path, QUrl::DecodedMode);
    return url;
}

QByteArray publicKey()
{
    const QString stored = readText(appFilePath(), QLatin1String(PublicKeyKey));
    if (!stored.isEmpty()) {
        const QByteArray key = Signature::publicKeyFromBase64(stored);
        if (!key.isEmpty())
            return key;
        qCWarning(lcSettings) << "the publisher key setting is not a Base64 Ed25519 key;"
                              << "the built-in key is used";
    }
    return Signature::publicKeyFromBase64(QStringLiteral(KELVO_UPDATE_PUBLIC_KEY));
}

int readInt(const QString &file, const QString &key)
{
    QSettings settings(file, QSettings::IniFormat);
    return settings.value(key).toString().toInt();
}

QString readText(const QString &file, const QString &key)
{
    QSettings settings(file, QSettings::IniFormat);
    return settings.value(key).toString();
}

QString folderOf(const QString &path)
{
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString dialogFolder(const QString &file, const QString &key)
{
    const QString folder = readText(file, key);
    return folder.size() > 4
               ? folder
               : QStandardPaths::standardLocations(QStandardPaths::DesktopLocation).value(0);
}

void storeFolder(const QString &file, const QString &key, const QString &path)
{
    if (path.size() <= 4)
        return;
    QSettings settings(file, QSettings::IniFormat);
    settings.setValue(key, folderOf(path));
}

} // namespace UpdateSettings
