// The plain rules of the online update: version numbers, change lists,
// installer and file names, the reading of version files, the error texts
// of each class, and Ed25519 signatures against published test vectors and
// OpenSSL's own output.
#include "update/signature.h"
#include "update/updatesettings.h"
#include "update/updatetexts.h"
#include "update/versioninfo.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestUpdateRules : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    QString writeFile(const QByteArray &bytes)
    {
        const QString path = dir.filePath(QStringLiteral("info.inf"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

private slots:
    void versionNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("number"); // -1: refused
        QTest::newRow("1.4.3") << "1.4.3" << 143;
        QTest::newRow("2.1.6") << "2.1.6" << 216;
        QTest::newRow("every digit of a part") << "10.0.1" << 1001;
        QTest::newRow("leading zero kept") << "1.04" << 104;
        QTest::newRow("empty parts") << "1..2." << 12;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("dots only") << "..." << -1;
        QTest::newRow("letter") << "1.4a" << -1;
        QTest::newRow("sign") << "+1.4" << -1;
        QTest::newRow("space") << " 1.4" << -1;
        QTest::newRow("too large for an int") << "9.9999.99999" << -1;
    }
    void versionNumber()
    {
        QFETCH(QString, text);
        QFETCH(int, number);
        const std::optional<int> read = VersionInfo::versionNumber(text);
        QCOMPARE(read.value_or(-1), number);
    }

    // n = 12 - empty points: an empty point among the first n is listed
    // empty, a point beyond n is left out.
    void changeList()
    {
        const QStringList none(QVector<QString>(12).toList());
        QStringList points = none;
        points[0] = "甲";
        points[1] = "乙";
        points[3] = "丁";
        QCOMPARE(VersionInfo::changeList(points), QString("1. 甲\n2. 乙\n3. \n"));
        QCOMPARE(VersionInfo::changeList(none), QString());
        QStringList full;
        for (int k = 1; k <= 12; ++k)
            full << QString::number(k);
        QVERIFY(VersionInfo::changeList(full).endsWith("12. 12\n"));
    }

    void installerName()
    {
        QCOMPARE(VersionInfo::installerName("Setup_1.4.3.exe.bin"), QString("Setup_1.4.3.exe"));
        QCOMPARE(VersionInfo::installerName("a.bin.bin"), QString("a.bin"));
        QCOMPARE(VersionInfo::installerName("Setup.exe"), QString("Setup.exe"));
        QCOMPARE(VersionInfo::installerName(".bin"), QString());
    }

    void plainFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plain");
        QTest::newRow("firmware") << "vireo_fw_2.1.6.bin" << true;
        QTest::newRow("spaces") << "Kelvo Setup 1.4.3.exe" << true;
        QTest::newRow("Chinese") << "烧录器固件.bin" << true;
        QTest::newRow("255 bytes") << QString(255, 'a') << true;
        QTest::newRow("256 bytes") << QString(256, 'a') << false;
        QTest::newRow("86 Chinese characters, 258 bytes") << QString(86, QChar(0x56FA)) << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("parent") << "../x" << false;
        QTest::newRow("dot dot inside") << "a..b" << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("newline") << "a\nb" << false;
        QTest::newRow("tab") << "a\tb" << false;
        QTest::newRow("NUL") << QString("a") + QChar(0) + "b" << false;
        QTest::newRow("DEL") << "a\x7f" << false;
    }
    void plainFileName()
    {
        QFETCH(QString, name);
        QFETCH(bool, plain);
        QCOMPARE(VersionInfo::isPlainFileName(name), plain);
    }

    // The points are UTF-8 in the file; a zero byte ends a point; keys past
    // the twelfth are not read.
    void readsVersionFile()
    {
        const QString path = writeFile(QByteArray("[Version]\nversion=1.4.3\n"
                                                  "[FileInfo]\nfileName=Setup.exe.bin\n"
                                                  "[ModifiedPoint]\npoint1=修复串口\npoint2=ab") +
                                       '\0' + "cd\npoint12=最后\npoint13=x\n");
        const VersionInfo::Contents c = VersionInfo::read(path);
        QCOMPARE(c.version, QString("1.4.3"));
        QCOMPARE(c.fileName, QString("Setup.exe.bin"));
        QCOMPARE(c.points.size(), 12);
        QCOMPARE(c.points.at(0), QString("修复串口"));
        QCOMPARE(c.points.at(1), QString("ab"));
        QCOMPARE(c.points.at(11), QString("最后"));
        QCOMPARE(VersionInfo::readInfValue(path, "Version", "version"), QString("1.4.3"));
        QCOMPARE(VersionInfo::readInfValue(path, "Version", "missing"), QString());
        QCOMPARE(VersionInfo::readInfValue(QString(), "Version", "version"), QString());
    }

    // A version file fetched again, same size and same time stamp, is read
    // anew: a cached copy would decide on the old version.
    void rereadsARefetchedFile()
    {
        const QString path = writeFile("[Version]\nversion=1.4.3\n");
        QFile stamp(path);
        QVERIFY(stamp.open(QIODevice::ReadWrite));
        const QDateTime when = stamp.fileTime(QFileDevice::FileModificationTime);
        stamp.close();
        QCOMPARE(VersionInfo::read(path).version, QString("1.4.3"));
        writeFile("[Version]\nversion=1.4.2\n");
        QVERIFY(stamp.open(QIODevice::ReadWrite));
        QVERIFY(stamp.setFileTime(when, QFileDevice::FileModificationTime));
        stamp.close();
        QCOMPARE(VersionInfo::read(path).version, QString("1.4.2"));
    }

    void evaluate_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("local");
        QTest::addColumn<bool>("client");
        QTest::addColumn<int>("verdict");
        QTest::addColumn<QString>("name");
        using V = VersionInfo::Verdict;
        const auto inf = [](const char *version, const char *name) {
            return QByteArray("[Version]\nversion=") + version + "\n[FileInfo]\nfileName=" + name +
                   "\n";
        };
        QTest::newRow("newer client")
            << inf("1.4.3", "Setup.exe.bin") << 142 << true << int(V::Newer) << "Setup.exe";
        QTest::newRow("same client")
            << inf("1.4.2", "Setup.exe.bin") << 142 << true << int(V::Current) << "Setup.exe";
        QTest::newRow("older client")
            << inf("1.3.9", "Setup.exe") << 142 << true << int(V::Current) << "Setup.exe";
        QTest::newRow("firmware 215 against 2.1.6")
            << inf("2.1.6", "fw.bin") << 215 << false << int(V::Newer) << "fw.bin";
        QTest::newRow("firmware keeps .bin")
            << inf("2.1.6", "fw.bin") << 216 << false << int(V::Current) << "fw.bin";
        QTest::newRow("no file name") << inf("1.4.3", "") << 142 << true << int(V::Stop) << "";
        QTest::newRow("installer name empty once .bin is cut")
            << inf("1.4.3", ".bin") << 142 << true << int(V::Stop) << "";
        QTest::newRow("no version") << inf("", "fw.bin") << 1 << false << int(V::Stop) << "fw.bin";
        QTest::newRow("version not a number")
            << inf("1.4.x", "fw.bin") << 1 << false << int(V::Stop) << "fw.bin";
        QTest::newRow("parent folder")
            << inf("1.4.3", "../x") << 142 << true << int(V::BadName) << "../x";
        QTest::newRow("current but a bad name")
            << inf("1.4.2", "/tmp/x.bin") << 142 << true << int(V::BadName) << "/tmp/x";
        QTest::newRow("empty file") << QByteArray() << 1 << false << int(V::Stop) << "";
    }
    void evaluate()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, local);
        QFETCH(bool, client);
        QFETCH(int, verdict);
        QFETCH(QString, name);
        const QString path = writeFile(file);
        const VersionInfo::Evaluation result = VersionInfo::evaluate(path, local, client);
        QCOMPARE(int(result.verdict), verdict);
        QCOMPARE(result.contents.fileName, name);
        QVERIFY(!QFile::exists(path));
    }

    void errorTexts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("client");   // version fetch and installer download
        QTest::addColumn<QString>("firmware"); // firmware fetches and both downloads
        const QString refused = "远程服务器拒绝连接";
        const QString unreachable = "访问不到服务器";
        const QString timeout = "与远程服务器连接超时";
        QTest::newRow("connection refused") << 1 << refused << refused;
        QTest::newRow("host not found") << 3 << unreachable << unreachable;
        QTest::newRow("time-out") << 4 << timeout << timeout;
        QTest::newRow("remote closed") << 2 << unreachable << timeout;
        QTest::newRow("server error") << 401 << unreachable << timeout;
    }
    void errorTexts()
    {
        QFETCH(int, code);
        QFETCH(QString, client);
        QFETCH(QString, firmware);
        QCOMPARE(UpdateTexts::clientVersionError(code), client);
        QCOMPARE(UpdateTexts::clientDownloadError(code), client);
        QCOMPARE(UpdateTexts::firmwareVersionError(code), firmware);
        QCOMPARE(UpdateTexts::firmwareDownloadError(code), firmware);
    }

    // An answer other than 200 says what the server did, never a time-out.
    void statusTexts_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("versionFile");
        QTest::addColumn<QString>("download");
        const QString redirect = "服务器要求转到其他地址，未跟随";
        QTest::newRow("404") << 404 << "服务器上没有版本信息文件"
                             << "服务器上没有升级文件";
        QTest::newRow("410") << 410 << "服务器上没有版本信息文件"
                             << "服务器上没有升级文件";
        QTest::newRow("301") << 301 << redirect << redirect;
        QTest::newRow("307") << 307 << redirect << redirect;
        QTest::newRow("403") << 403 << "服务器应答错误（HTTP 403）"
                             << "服务器应答错误（HTTP 403）";
        QTest::newRow("503") << 503 << "服务器应答错误（HTTP 503）"
                             << "服务器应答错误（HTTP 503）";
    }
    void statusTexts()
    {
        QFETCH(int, status);
        QFETCH(QString, versionFile);
        QFETCH(QString, download);
        QCOMPARE(UpdateTexts::statusRefused(status, true), versionFile);
        QCOMPARE(UpdateTexts::statusRefused(status, false), download);
    }

    // RFC 8032, section 7.1, tests 1 and 2.
    void verifiesPublishedVectors()
    {
        const QByteArray key1 =
            QByteArray::fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
        const QByteArray signature1 =
            QByteArray::fromHex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
                                "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
        QVERIFY(Signature::verify(key1, nullptr, 0, signature1));
        const QByteArray key2 =
            QByteArray::fromHex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
        const QByteArray signature2 =
            QByteArray::fromHex("92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
                                "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00");
        const uchar message = 0x72;
        QVERIFY(Signature::verify(key2, &message, 1, signature2));

        const uchar other = 0x73;
        QVERIFY(!Signature::verify(key2, &other, 1, signature2));
        QVERIFY(!Signature::verify(key1, &message, 1, signature2));
        QByteArray flipped = signature2;
        flipped[10] = char(flipped.at(10) ^ 1);
        QVERIFY(!Signature::verify(key2, &message, 1, flipped));
        QVERIFY(!Signature::verify(key2, &message, 1, signature2.left(63)));
        QVERIFY(!Signature::verify(key2.left(31), &message, 1, signature2));
        QVERIFY(!Signature::verify(key2, &message, 1, QByteArray()));
    }

    // The signer matches OpenSSL's command line byte for byte (Ed25519 is
    // deterministic): openssl pkeyutl -sign -rawin of "hello" under this key.
    void signsAsOpenSslDoes()
    {
        const QByteArray pem = "-----BEGIN PRIVATE KEY-----\n"
                               "MC4CAQAwBQYDK2VwBCIEIHpsRmszHWX5WNsuI7re/jvEp1HFQFHmjOlpagFKeY5g\n"
                               "-----END PRIVATE KEY-----\n";
        const QByteArray publicKey =
            Signature::publicKeyFromBase64("imp9KGKco7fHjFpJqpgkVxu0oUcNS2VjUF3JAthei7k=");
        QCOMPARE(Signature::publicKeyOf(pem), publicKey);
        const QByteArray message = "hello";
        const QByteArray signature =
            Signature::sign(pem, reinterpret_cast<const uchar *>(message.constData()), 5);
        QCOMPARE(signature.toHex(), QByteArray(OpenSslHelloSignature));
        QVERIFY(Signature::verify(publicKey, reinterpret_cast<const uchar *>(message.constData()),
                                  5, signature));
        QVERIFY(Signature::sign("not a key", nullptr, 0).isEmpty());

        const Signature::KeyPair pair = Signature::generate();
        QVERIFY(pair.privatePem.startsWith("-----BEGIN PRIVATE KEY-----"));
        QCOMPARE(Signature::publicKeyOf(pair.privatePem), pair.publicKey);
    }

    void publicKeyText()
    {
        QCOMPARE(
            Signature::publicKeyFromBase64("imp9KGKco7fHjFpJqpgkVxu0oUcNS2VjUF3JAthei7k=").size(),
            32);
        QVERIFY(Signature::publicKeyFromBase64("").isEmpty());
        QVERIFY(Signature::publicKeyFromBase64("aW1w").isEmpty()); // 3 bytes
        QVERIFY(Signature::publicKeyFromBase64("not base64 at all!").isEmpty());
    }

    // The demo server's files are signed with the demo key, which is not the
    // program's own.
    void demoFilesVerify()
    {
        const QString demo = QStringLiteral(KELVO_DEMO_UPDATE_ROOT);
        QFile keyFile(demo + "/keys/DEMO-ONLY-public-key.txt");
        QVERIFY(keyFile.open(QIODevice::ReadOnly));
        const QByteArray demoKey = Signature::publicKeyFromBase64(keyFile.readAll());
        QCOMPARE(demoKey.size(), 32);
        QVERIFY(demoKey != UpdateSettings::publicKey());
        int signedFiles = 0;
        QDirIterator it(demo + "/root", {"*.sig"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString signature = it.next();
            QFile sig(signature);
            QVERIFY(sig.open(QIODevice::ReadOnly));
            QVERIFY2(Signature::verifyFile(demoKey, signature.chopped(4), sig.readAll()),
                     qPrintable(signature));
            ++signedFiles;
        }
        QCOMPARE(signedFiles, 3);
    }

private:
    static constexpr char OpenSslHelloSignature[] =
        "408ae397c2d69f45682bd869a68f4a93a46a6d39c5bd9249f97a3c787dfa7882"
        "6cb4fba6d15637ce45a6f6d714f82c792cc588be3b425fd104db02beaacfc603";
};

QTEST_GUILESS_MAIN(TestUpdateRules)
#include "tst_updaterules.moc"
