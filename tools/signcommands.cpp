/*
 * Makes Ed25519 key pairs and detached file signatures, with the cryptography left to Signature
 * and the reading and replacing of files in signing to SafeFile. keygen and sign both start with
 * parse, which settles help and usage errors and gives -1 when the command may go on. Results are
 * printed only after the files are written, so a "private:" or "signature:" line on stdout names a
 * file that was made. The two are used in order: the key pair from keygen supplies the PEM that
 * sign needs.
 */
#include "signcommands.h"

#include "platform/safefile.h"
#include "update/signature.h"
#include "update/updatesettings.h"

#include <QCommandLineParser>
#include <QFile>

namespace KelvoTool {

namespace {

// The largest file the tool downloads; larger ones are not worth signing.
constexpr qint64 SignLimit = 64 * 1024 * 1024;
// Far more than a PEM key takes; the limit keeps a wrongly named large file from being read into
// memory whole.
constexpr qint64 KeyFileLimit = 64 * 1024;

// Parses the command's own arguments; -1 to go on, else the exit code.
int parse(QCommandLineParser &parser, const QStringList &arguments, int fileCount,
          QStringList &files, Console &io)
{
    const QCommandLineOption help = parser.addHelpOption();
    // parse() reports an error by its result, where process() would end the program itself, so the
    // exit code stays with the caller. An unknown option wins over --help, because this check
    // comes first.
    if (!parser.parse(arguments)) {
        io.err << "kelvo-tool: " << parser.errorText() << '\n';
        return UsageError;
    }
    if (parser.isSet(help)) {
        io.out << parser.helpText().replace(arguments.first(), QStringLiteral("kelvo-tool"));
        return Success;
    }
    // The first positional argument is the command word and is dropped: "sign --key K F" leaves F
    // alone. After the count check, sign may take files.first() without looking.
    files = parser.positionalArguments().mid(1);
    if (files.size() != fileCount) {
        io.err << "kelvo-tool: " << arguments.value(1) << " takes " << fileCount
               << (fileCount == 1 ? " file" : " files") << "; see --help\n";
        return UsageError;
    }
    return -1;
}

int fail(Console &io, const QString &message)
{
    io.err << message << '\n';
    return Failure;
}

// A new file only; the private key is readable by its owner alone.
bool writeNew(const QString &path, const QByteArray &data, bool privateKey)
{
    // NewOnly makes the open itself fail when the file exists, so a file that appeared after the
    // caller's own check is still not overwritten.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    // Set while the file is still empty, so the key's bytes are never in a file with wider
    // permissions. On failure the file is removed; left behind, it would block the next try as an
    // existing one.
    if (privateKey && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.remove();
        return false;
    }
    // QFile buffers its writes, so a full disk may show only at the flush; without it a cut-off
    // key could count as written.
    if (file.write(data) != data.size() || !file.flush()) {
        file.remove();
        return false;
    }
    return true;
}

} // namespace

// Writes the private key first and the public key second, and takes the first away again if the
// second fails, so that a pair is never left half made.
int keygen(const QStringList &arguments, Console &io)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Makes an Ed25519 key pair for signing updates: NAME.pem (the private key,\n"
                       "keep it secret) and NAME.pub.pem. Existing files are never replaced.\n"
                       "The programs trust the public key only from where operators cannot\n"
                       "write: built in (cmake -DKELVO_UPDATE_PUBLIC_KEY=<publicKey>) or\n"
                       "publicKey=<publicKey> under [updata] in the station's root-owned\n"
                       "%1.\n"
                       "Prints:\n"
                       "  private: <NAME.pem>\n"
                       "  public: <NAME.pub.pem>\n"
                       "  build: <the cmake option>\n"
                       "  station: <the trust file and its line>\n"
                       "  publicKey: <Base64 of the public key>")
            .arg(UpdateSettings::trustFilePath()));
    parser.addPositionalArgument(QStringLiteral("keygen"), QStringLiteral("(this command)"));
    const QCommandLineOption name(QStringLiteral("o"),
                                  QStringLiteral("Name of the key files (kelvo-update)."),
                                  QStringLiteral("NAME"), QStringLiteral("kelvo-update"));
    parser.addOption(name);
    QStringList files;
    const int parsed = parse(parser, arguments, 0, files, io);
    if (parsed >= 0)
        return parsed;

    // An empty private PEM is how generate tells that it failed; this is checked before any file
    // is made.
    const Signature::KeyPair pair = Signature::generate();
    if (pair.privatePem.isEmpty())
        return fail(io, QStringLiteral("no key pair could be made"));
    const QString privatePath = parser.value(name) + QStringLiteral(".pem");
    const QString publicPath = parser.value(name) + QStringLiteral(".pub.pem");
    // Both names are checked before either is written. writeNew would refuse an existing file too,
    // but an existing public key would then be noticed only after the private one had been made.
    if (QFile::exists(privatePath) || QFile::exists(publicPath))
        return fail(io, QStringLiteral("%1 or %2 exists already; choose another name with -o")
                            .arg(privatePath, publicPath));
    if (!writeNew(privatePath, pair.privatePem, true))
        return fail(io, QStringLiteral("%1: cannot be written").arg(privatePath));
    if (!writeNew(publicPath, pair.publicPem, false)) {
        QFile::remove(privatePath);
        return fail(io, QStringLiteral("%1: cannot be written").arg(publicPath));
    }
    // Base64 keeps the key on one line, in the form both the cmake option and the trust file's
    // publicKey take.
    const QString publicKey = QString::fromLatin1(pair.publicKey.toBase64());
    io.out << "private: " << privatePath << '\n'
           << "public: " << publicPath << '\n'
           << "build: cmake -DKELVO_UPDATE_PUBLIC_KEY=" << publicKey << '\n'
           << "station: " << UpdateSettings::trustFilePath() << " [updata] publicKey=" << publicKey
           << " (root's, mode 0644)\n"
           << "publicKey: " << publicKey << '\n';
    return Success;
}

// Reads the key, maps the file, signs it and only then touches FILE.sig, so a bad key or an
// unreadable file leaves an older signature as it was.
int sign(const QStringList &arguments, Console &io)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Signs FILE for the update server with an Ed25519 private key (PEM) and\n"
                       "writes the 64-byte signature to FILE.sig, replacing an older one.\n"
                       "Prints:\n"
                       "  signature: <FILE.sig>\n"
                       "  publicKey: <Base64 of the key that verifies it: the one the programs\n"
                       "             are built with or find in their root-owned trust file>"));
    parser.addPositionalArgument(QStringLiteral("sign"), QStringLiteral("(this command)"));
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("File to sign."));
    const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("Private key (PEM)."),
                                 QStringLiteral("PRIVATE.pem"));
    parser.addOption(key);
    QStringList files;
    const int parsed = parse(parser, arguments, 1, files, io);
    if (parsed >= 0)
        return parsed;
    if (!parser.isSet(key)) {
        io.err << "kelvo-tool: sign needs --key PRIVATE.pem; see --help\n";
        return UsageError;
    }

    QFile keyFile;
    if (!SafeFile::openRegular(keyFile, parser.value(key)) || keyFile.size() > KeyFileLimit)
        return fail(io, QStringLiteral("%1: cannot be read as a key file").arg(parser.value(key)));
    const QByteArray pem = keyFile.readAll();
    const QString &path = files.first();
    QFile file;
    if (!SafeFile::openRegular(file, path))
        return fail(io, QStringLiteral("%1: cannot be read").arg(path));
    if (file.size() > SignLimit)
        return fail(io, QStringLiteral("%1: larger than the 64 MiB a download may be").arg(path));
    // Read once, so that the mapping and the signing use the same length. An empty file cannot be
    // mapped; it is signed as zero bytes with a null pointer, and only a null for a larger file is
    // an error. The mapping lasts while file is open, which covers the signing.
    const qint64 size = file.size();
    const uchar *data = size > 0 ? file.map(0, size) : nullptr;
    if (size > 0 && !data)
        return fail(io, QStringLiteral("%1: cannot be read").arg(path));
    const QByteArray signature = Signature::sign(pem, data, size);
    if (signature.isEmpty())
        return fail(io, QStringLiteral("%1: not an Ed25519 private key").arg(parser.value(key)));
    const QString signaturePath = path + QStringLiteral(".sig");
    if (SafeFile::replaceFile(signaturePath, signature, {path, parser.value(key)}) !=
        SafeFile::Written::Ok)
        return fail(io, QStringLiteral("%1: cannot be written").arg(signaturePath));
    // The public key is derived from the private key just used, so it can be compared with the one
    // the programs trust.
    io.out << "signature: " << signaturePath << '\n'
           << "publicKey: " << QString::fromLatin1(Signature::publicKeyOf(pem).toBase64()) << '\n';
    return Success;
}

} // namespace KelvoTool
