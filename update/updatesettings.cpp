#include "updatesettings.h"

#include "signature.h"

#include <QDir>
#include <QLoggingCategory>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include "platform/appsettings.h"
#include "platform/translate.h"

#include <QFileInfo>

// The build sets these (CMake cache variables of the same names).
#if !defined(KELVO_UPDATE_PUBLIC_KEY) || !defined(KELVO_UPDATE_SERVER_HOST) ||                     \
    !defined(KELVO_UPDATE_TRUST_FILE)
#error "KELVO_UPDATE_PUBLIC_KEY, KELVO_UPDATE_SERVER_HOST and KELVO_UPDATE_TRUST_FILE must be set"
#endif

namespace UpdateSettings {

namespace {
Q_LOGGING_CATEGORY(lcSettings, "kelvo.update")

// Set only by setTrustForThisRun / setTrustFileForThisRun.
QString runPublicKey;
QString runServerHost;
QString runTrustFile;
bool runSkipsOwnerCheck = false;

// Trust never comes from updata.inf, but an operator who put it there
// should learn why it has no effect.
void warnIfOperatorSet(const char *key)
{
    if (!readText(appFilePath(), QLatin1String(key)).isEmpty())
        qCWarning(lcSettings).noquote()
            << key << "in" << appFilePath() << "is ignored: update trust comes only from"
            << trustFilePath() << "(root's) and the values built in";
}

// The trust file's value under key; empty when there is no file, it may
// not be trusted or it holds no such key.
QString trustFileValue(const char *key)
{
    const QString path = trustFilePath();
    if (!QFileInfo::exists(path))
        return QString();
    if (!runSkipsOwnerCheck || runTrustFile.isEmpty()) {
        const QString problem = trustFileProblem(path);
        if (!problem.isEmpty()) {
            qCWarning(lcSettings).noquote() << path << "is not used (" + problem + ");"
                                            << "the built-in values decide update trust";
            return QString();
        }
    }
    return readText(path, QLatin1String(key)).trimmed();
}

bool validHost(const QString &host)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty();
}

QString serverHost()
{
    warnIfOperatorSet(ServerHostKey);
    if (!runServerHost.isEmpty())
        return runServerHost;
    const QString stored = trustFileValue(ServerHostKey);
    if (stored.isEmpty())
        return builtInServerHost();
    if (validHost(stored))
        return stored;
    qCWarning(lcSettings).noquote() << trustFilePath() << ":" << ServerHostKey
                                    << "is not a host name; the built-in host is used";
    return builtInServerHost();
}
} // namespace

const char AutoUpdateKey[] = "/updata/updataStatic";
const char ServerHostKey[] = "/updata/serverHost";
const char PublicKeyKey[] = "/updata/publicKey";

QString appFilePath()
{
    return AppSettings::filePath();
}

QString workingDirFilePath()
{
    return AppSettings::filePathIn(QDir::currentPath());
}

int autoUpdate(const QString &file)
{
    return readInt(file, QLatin1String(AutoUpdateKey));
}

bool storeText(const QString &file, const QString &key, const QString &value)
{
    QSettings settings(file, QSettings::IniFormat);
    // Asked first: a value set but not written would stay in Qt's cache of
    // the file and be read back as if stored for the rest of the run. Qt
    // replaces the file through a new one beside it, so the folder counts too.
    if (settings.isWritable() && QFileInfo(QFileInfo(file).absolutePath()).isWritable()) {
        settings.setValue(key, value);
        settings.sync();
        if (settings.status() == QSettings::NoError)
            return true;
    }
    qCWarning(lcSettings).noquote() << file << "could not be written:" << key << "not stored";
    return false;
}

bool storeAutoUpdate(const QString &file, bool on)
{
    return storeText(file, QLatin1String(AutoUpdateKey),
                     on ? QStringLiteral("1") : QStringLiteral("0"));
}

QString storeFailedText(const QString &file)
{
    return translate("UpdateSettings", "设置保存失败：%1").arg(QDir::toNativeSeparators(file));
}

QUrl serverUrl(const QString &path)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(serverHost());
    url.setPort(ServerPort);
    url.setPath(path, QUrl::DecodedMode);
    return url;
}

QByteArray publicKey()
{
    warnIfOperatorSet(PublicKeyKey);
    // A run's key that is not a key verifies nothing: every download is refused.
    if (!runPublicKey.isEmpty())
        return Signature::publicKeyFromBase64(runPublicKey);
    const QString stored = trustFileValue(PublicKeyKey);
    if (stored.isEmpty())
        return builtInPublicKey();
    const QByteArray key = Signature::publicKeyFromBase64(stored);
    if (!key.isEmpty())
        return key;
    qCWarning(lcSettings).noquote() << trustFilePath() << ":" << PublicKeyKey
                                    << "is not a Base64 Ed25519 key; the built-in key is used";
    return builtInPublicKey();
}

QByteArray builtInPublicKey()
{
    return Signature::publicKeyFromBase64(QStringLiteral(KELVO_UPDATE_PUBLIC_KEY));
}

QString builtInServerHost()
{
    return QStringLiteral(KELVO_UPDATE_SERVER_HOST);
}

QString trustFilePath()
{
    return runTrustFile.isEmpty() ? QStringLiteral(KELVO_UPDATE_TRUST_FILE) : runTrustFile;
}

QString trustFileProblem(const QString &path)
{
    // Through links to what is read, and its folder: whoever may replace
    // either chooses the key.
    const QFileInfo file(QFileInfo(path).canonicalFilePath());
    if (!file.isFile())
        return QStringLiteral("not a regular file");
    for (const QFileInfo &info : {file, QFileInfo(file.absolutePath())}) {
        if (info.ownerId() != 0)
            return info.filePath() + QStringLiteral(" does not belong to root");
        if (info.permissions() & (QFileDevice::WriteGroup | QFileDevice::WriteOther))
            return info.filePath() + QStringLiteral(" may be written by others than root");
    }
    return QString();
}

void setTrustForThisRun(const QString &publicKeyBase64, const QString &host)
{
    runPublicKey = publicKeyBase64.trimmed();
    runServerHost = host.trimmed();
}

void setTrustFileForThisRun(const QString &path, bool skipOwnerCheck)
{
    runTrustFile = path;
    runSkipsOwnerCheck = skipOwnerCheck;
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

bool storeFolder(const QString &file, const QString &key, const QString &path)
{
    if (path.size() <= 4)
        return true;
    return storeText(file, key, folderOf(path));
}

} // namespace UpdateSettings
