// kelvo-tool keygen and sign, run as a publisher would: the signature is
// OpenSSL's own for the key (Ed25519 signs deterministically), keys are
// never overwritten and the private key is readable by its owner only.
#include "toolrun.h"
#include "update/signature.h"
#include "updatefixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestKelvoToolSign : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    void write(const QString &name, const QByteArray &bytes)
    {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    }
    QByteArray read(const QString &name)
    {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void signsAsOpenSsl()
    {
        write("key.pem", UpdateFixture::PrivateKeyPem);
        write("fw.bin", UpdateFixture::vireoFirmware());
        const ToolRun run = runTool(dir.path(), {"sign", "--key", "key.pem", "fw.bin"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out,
                 QString("signature: fw.bin.sig\npublicKey: %1\n").arg(UpdateFixture::PublicKey));
        QCOMPARE(read("fw.bin.sig"), UpdateFixture::vireoFirmwareSignature());
    }

    void signRefusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("no key") << QStringList{"sign", "fw.bin"} << 2;
        QTest::newRow("no file") << QStringList{"sign", "--key", "key.pem"} << 2;
        QTest::newRow("missing file") << QStringList{"sign", "--key", "key.pem", "none"} << 1;
        QTest::newRow("not a key") << QStringList{"sign", "--key", "fw.bin", "fw.bin"} << 1;
        QTest::newRow("public key given") << QStringList{"sign", "--key", "pub.pem", "fw.bin"} << 1;
    }
    void signRefusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        write("key.pem", UpdateFixture::PrivateKeyPem);
        write("pub.pem", "-----BEGIN PUBLIC KEY-----\n"
                         "MCowBQYDK2VwAyEAimp9KGKco7fHjFpJqpgkVxu0oUcNS2VjUF3JAthei7k=\n"
                         "-----END PUBLIC KEY-----\n");
        write("fw.bin", "firmware");
        QFile::remove(dir.filePath("fw.bin.sig"));
        const ToolRun run = runTool(dir.path(), arguments);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY(!run.err.isEmpty());
        QVERIFY(!QFile::exists(dir.filePath("fw.bin.sig")));
    }

    void keygen()
    {
        const ToolRun run = runTool(dir.path(), {"keygen", "-o", "release"});
        QCOMPARE(run.exitCode, 0);
        const QByteArray privatePem = read("release.pem");
        QVERIFY(privatePem.startsWith("-----BEGIN PRIVATE KEY-----"));
        QVERIFY(read("release.pub.pem").startsWith("-----BEGIN PUBLIC KEY-----"));
        QCOMPARE(QFile::permissions(dir.filePath("release.pem")) & 0x0077,
                 QFileDevice::Permissions());
        const QString publicKey = run.out.section("publicKey: ", 1).trimmed();
        QCOMPARE(Signature::publicKeyFromBase64(publicKey), Signature::publicKeyOf(privatePem));
        // Where the key goes: never the operators' updata.inf.
        QVERIFY(run.out.contains("build: cmake -DKELVO_UPDATE_PUBLIC_KEY=" + publicKey + "\n"));
        QVERIFY(run.out.contains(" [updata] publicKey=" + publicKey + " (root's"));
        QVERIFY(!run.out.contains("updata.inf"));

        // A second run keeps the first pair.
        const ToolRun again = runTool(dir.path(), {"keygen", "-o", "release"});
        QCOMPARE(again.exitCode, 1);
        QCOMPARE(read("release.pem"), privatePem);

        // The new key signs what the tool then verifies.
        write("x.bin", "release");
        QCOMPARE(runTool(dir.path(), {"sign", "--key", "release.pem", "x.bin"}).exitCode, 0);
        const QByteArray data = "release";
        QVERIFY(Signature::verify(Signature::publicKeyFromBase64(publicKey),
                                  reinterpret_cast<const uchar *>(data.constData()), data.size(),
                                  read("x.bin.sig")));
    }
};

QTEST_GUILESS_MAIN(TestKelvoToolSign)
#include "tst_kelvotool_sign.moc"
