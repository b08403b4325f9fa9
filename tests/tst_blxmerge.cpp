// Boot/app merge layout, the model size tables, and the BLX container.
#include "images/blx.h"
#include "images/merge.h"
#include "testbytes.h"
#include "vireo/rules/modelsizes.h"
#include "vireo/rules/parameterchecks.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QDateTime When(QDate(2024, 3, 5), QTime(7, 8, 9));

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, '\0');
    for (char &c : bytes)
        c = char(QRandomGenerator::global()->bounded(1, 256)); // never 0, so gaps show
    return bytes;
}

const uint8_t *u8(const QByteArray &bytes)
{
    return reinterpret_cast<const uint8_t *>(bytes.constData());
}

uint8_t *u8(QByteArray &bytes)
{
    return reinterpret_cast<uint8_t *>(bytes.data());
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

} // namespace

class TestBlxMerge : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void merge_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("bootLength");
        QTest::addColumn<int>("appLength");
        QTest::addColumn<int>("appOffset");
        QTest::newRow("KM2A5207") << "KM2A5207" << 1000 << 5000 << 1792;
        QTest::newRow("KM2B41658") << "KM2B41658" << 1000 << 5000 << 1856;
        QTest::newRow("KM2B4X687, boot filling its space") << "KM2B4X687" << 1856 << 14512 << 1856;
        QTest::newRow("KM2A4362") << "KM2A4362" << 1792 << 1 << 1792;
    }

    void merge()
    {
        QFETCH(QString, model);
        QFETCH(int, bootLength);
        QFETCH(int, appLength);
        QFETCH(int, appOffset);

        const int index = modelIndex(IapModels, model);
        QVERIFY(index >= 0);
        const QByteArray boot = randomBytes(bootLength);
        const QByteArray app = randomBytes(appLength);
        QByteArray dest(20000, '\xEE'); // stale bytes the merge must clear
        const quint32 length =
            buildMergedImage(u8(boot), quint32(boot.size()), u8(app), quint32(app.size()), index,
                             u8(dest), size_t(dest.size()));
        QCOMPARE(int(length), appOffset + appLength);
        QCOMPARE(dest.left(bootLength), boot);
        QCOMPARE(dest.mid(bootLength, appOffset - bootLength),
                 QByteArray(appOffset - bootLength, '\0'));
        QCOMPARE(dest.mid(appOffset, appLength), app);
        QCOMPARE(dest.mid(int(length)), QByteArray(dest.size() - int(length), '\0'));
    }

    void mergeThatDoesNotFit()
    {
        const QByteArray boot(10, 'b');
        const QByteArray app(100, 'a');
        QByteArray dest(1792 + 99, '\xEE');
        QCOMPARE(buildMergedImage(u8(boot), 10, u8(app), 100, 0, u8(dest), size_t(dest.size())),
                 0u);
    }

    void mergedFileName_data()
    {
        QTest::addColumn<QString>("appPath");
        QTest::addColumn<QString>("merged");
        QTest::newRow("folder kept") << "/home/op/fw.v2/app.hex"
                                     << "/home/op/fw.v2/2024_03_05_07_08_09_boot_app.bin";
        QTest::newRow("bare name") << "app.bin"
                                   << "2024_03_05_07_08_09_boot_app.bin";
    }

    void mergedFileName()
    {
        QFETCH(QString, appPath);
        QFETCH(QString, merged);
        QCOMPARE(::mergedFileName(appPath, When), merged);
    }

    // By model name, so a table in the wrong box order shows.
    void limits_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<quint32>("firmware");
        QTest::addColumn<quint32>("app");
        QTest::addColumn<quint32>("boot");
        QTest::addColumn<QString>("bootMessage");
        const QString small = "boot文件超过1.75K，请重新载入！";
        const QString large = "boot文件超过1.8125K，请重新载入！";
        QTest::newRow("KM2A410X") << "KM2A410X" << 4080u << 0u << 0u << QString();
        QTest::newRow("KM2A41093") << "KM2A41093" << 4080u << 0u << 0u << QString();
        QTest::newRow("KM2A5207") << "KM2A5207" << 16368u << 14576u << 1792u << small;
        QTest::newRow("KM2A5207B") << "KM2A5207B" << 16368u << 14576u << 1792u << small;
        QTest::newRow("KM2A4362") << "KM2A4362" << 8176u << 6384u << 1792u << small;
        QTest::newRow("KM2A41275") << "KM2A41275" << 16368u << 14576u << 1792u << small;
        QTest::newRow("KM2B41658") << "KM2B41658" << 16368u << 14512u << 1856u << large;
        QTest::newRow("KM2B4X687") << "KM2B4X687" << 16368u << 14512u << 1856u << large;
        QTest::newRow("KM2A4X659") << "KM2A4X659" << 63472u << 0u << 0u << QString();
    }

    void limits()
    {
        QFETCH(QString, model);
        QFETCH(quint32, firmware);
        QFETCH(quint32, app);
        QFETCH(quint32, boot);
        QFETCH(QString, bootMessage);

        QCOMPARE(firmwareLimit(modelIndex(BurnModels, model)), firmware);
        QCOMPARE(blxSourceLimit(modelIndex(BlxModels, model)), firmware);
        const int iap = modelIndex(IapModels, model);
        QCOMPARE(iap >= 0, app != 0);
        if (iap < 0)
            return;
        QCOMPARE(appLimit(iap), app);
        QCOMPARE(bootLimit(iap), boot);
        QCOMPARE(bootLimitMessage(iap), bootMessage);
        QCOMPARE(quint32(mergeAppOffset(iap)), boot);
    }

    void indexesOutsideTheBoxes()
    {
        for (const int index : {-1, 6, 9}) {
            QCOMPARE(appLimit(index), 0u);
            QCOMPARE(bootLimit(index), 0u);
            QCOMPARE(bootLimitMessage(index), QString());
            QCOMPARE(mergeAppOffset(index), 1792);
        }
        QCOMPARE(firmwareLimit(9), 0u);
        QCOMPARE(appLimitMessage(), QString("app文件大小超过，请重新载入！"));
    }

    void blxRoundTrip()
    {
        QVERIFY(dir.isValid());
        BlxHeader header;
        QVERIFY(ParameterChecks::checkBurnCount("5", header.burnCount).ok);
        QVERIFY(ParameterChecks::checkSnCode("01 02 03 04 05 06 07 08", header.snCode).ok);
        const QByteArray body = randomBytes(100);

        const QString path = blxFileName(dir.path(), blxBurnCountValue(header), When);
        QCOMPARE(path, dir.path() + "/BLX_CNT_0000005_2024_03_05_07_08_09_boot_app.blx");
        QString message;
        QVERIFY(writeBlxFile(path, header, u8(body), size_t(body.size()), &message));
        QCOMPARE(message, QString("生成blx文件成功！"));
        QCOMPARE(readAll(path), QByteArray::fromHex("00000005"
                                                    "0102030405060708") +
                                    body);

        BlxHeader read;
        QByteArray dest(200, '\0');
        QCOMPARE(readBlxFile(path, read, u8(dest), size_t(dest.size()), &message), 112u);
        QCOMPARE(read.burnCount, header.burnCount);
        QCOMPARE(read.snCode, header.snCode);
        QCOMPARE(dest.left(100), body);
    }

    void blxBody_data()
    {
        QTest::addColumn<int>("bodyLength");
        QTest::addColumn<int>("capacity");
        QTest::newRow("largest model image read whole") << 63472 << 63472;
        QTest::newRow("body larger than the destination") << 200 << 50;
    }

    // At most capacity bytes arrive; the size reported is the whole file.
    void blxBody()
    {
        QFETCH(int, bodyLength);
        QFETCH(int, capacity);
        const QByteArray body = randomBytes(bodyLength);
        const QString path = dir.filePath("body.blx");
        writeFile(path, QByteArray::fromHex("0000002A"
                                            "1111111111111111") +
                            body);

        BlxHeader header;
        QByteArray dest(capacity + 8, '\x77');
        QString message;
        QCOMPARE(readBlxFile(path, header, u8(dest), size_t(capacity), &message),
                 quint32(12 + bodyLength));
        QCOMPARE(blxBurnCountValue(header), 42u);
        const int copied = qMin(bodyLength, capacity);
        QCOMPARE(dest.left(copied), body.left(copied));
        QCOMPARE(dest.mid(copied), QByteArray(dest.size() - copied, '\x77'));
    }

    void blxShort_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("count");
        QTest::addColumn<QByteArray>("sn");
        QTest::newRow("5 bytes") << QByteArray::fromHex("0102030405")
                                 << QByteArray::fromHex("01020304")
                                 << QByteArray::fromHex("0500000000000000");
        QTest::newRow("header only")
            << QByteArray::fromHex("000000010A0B0C0D0E0F1011") << QByteArray::fromHex("00000001")
            << QByteArray::fromHex("0A0B0C0D0E0F1011");
    }

    // No image: the size minus 12 then fails every caller's size check.
    void blxShort()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, count);
        QFETCH(QByteArray, sn);
        const QString path = dir.filePath("short.blx");
        writeFile(path, bytes);
        BlxHeader header;
        header.snCode.fill(0xEE);
        QByteArray dest(4, '\x77');
        QString message;
        QCOMPARE(readBlxFile(path, header, u8(dest), 4, &message), quint32(bytes.size()));
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(header.burnCount.data()), 4), count);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(header.snCode.data()), 8), sn);
        QCOMPARE(dest, QByteArray(4, '\x77'));
    }

    void blxFailures()
    {
        BlxHeader header;
        uint8_t dest[4];
        QString message;
        QCOMPARE(readBlxFile(dir.filePath("missing.blx"), header, dest, sizeof dest, &message), 0u);
        QCOMPARE(message, QString("无法读取,请检查BIN文件路径!"));

        const QString path = dir.filePath("no-such-folder/x.blx");
        QVERIFY(!writeBlxFile(path, header, dest, sizeof dest, &message));
        QCOMPARE(message, QString("生成blx文件失败！"));
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_GUILESS_MAIN(TestBlxMerge)
#include "tst_blxmerge.moc"
