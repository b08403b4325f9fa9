// Boot/app merge layout, the model size tables, and the BLX container.
#include "images/blx.h"
#include "images/imagefile.h"
#include "images/merge.h"
#include "production/models.h"
#include "production/parameterchecks.h"
#include "testbytes.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One fixed time keeps the generated names predictable: it must appear in them as
// 2024_03_05_07_08_09, with single digits padded to two.
const QDateTime When(QDate(2024, 3, 5), QTime(7, 8, 9));

// Views the array's own bytes without copying, so the pointer holds only while the array lives and
// is not changed.
const uint8_t *u8(const QByteArray &bytes)
{
    return reinterpret_cast<const uint8_t *>(bytes.constData());
}

// The non-const data() detaches first, so writes through the pointer cannot reach another
// QByteArray sharing the bytes. They cannot grow the array either: a destination needs its full
// size beforehand.
uint8_t *u8(QByteArray &bytes)
{
    return reinterpret_cast<uint8_t *>(bytes.data());
}

} // namespace

// Checks image merging, BLX writing and reading, and the choice of image kind, by comparing
// results with bytes and names spelled out here. Qt Test runs the private slots in order and calls
// a slot once per row of its _data partner. File tests share one temporary folder under different
// file names; the test for names taken within the same second has its own, because it also
// inspects what is left there.
class TestBlxMerge : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void merge_data()
    {
        // Column names and types must match the QFETCH lines of merge(), which look them up at run
        // time.
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("bootLength");
        QTest::addColumn<int>("appLength");
        QTest::addColumn<int>("appOffset");
        // The app's place depends on the model, not on the boot's length: 1000 boot bytes leave
        // 792 zeros before offset 1792, and 5000 app bytes bring the image to 6792.
        QTest::newRow("KM2A5207") << "KM2A5207" << 1000 << 5000 << 1792;
        QTest::newRow("KM2B41658") << "KM2B41658" << 1000 << 5000 << 1856;
        // A full boot leaves no gap, so the app follows directly and the image ends at 1856 +
        // 14512 = 16368.
        QTest::newRow("KM2B4X687, boot filling its space") << "KM2B4X687" << 1856 << 14512 << 1856;
        QTest::newRow("KM2A4362") << "KM2A4362" << 1792 << 1 << 1792;
    }

    void merge()
    {
        QFETCH(QString, model);
        QFETCH(int, bootLength);
        QFETCH(int, appLength);
        QFETCH(int, appOffset);

        const Production::Model *iapModel = Production::modelNamed(model);
        // QVERIFY leaves the test on failure, so an unknown model is never dereferenced for its
        // bootLimit below.
        QVERIFY(iapModel && iapModel->hasIap());
        const QByteArray boot = randomBytes(bootLength);
        const QByteArray app = randomBytes(appLength);
        QByteArray dest(20000, '\xEE'); // stale bytes the merge must clear
        const quint32 length =
            buildMergedImage(u8(boot), quint32(boot.size()), u8(app), quint32(app.size()),
                             iapModel->bootLimit, u8(dest), size_t(dest.size()));
        // The length returned includes the gap after the boot, not just the two inputs.
        QCOMPARE(int(length), appOffset + appLength);
        QCOMPARE(dest.left(bootLength), boot);
        QCOMPARE(dest.mid(bootLength, appOffset - bootLength),
                 QByteArray(appOffset - bootLength, '\0'));
        QCOMPARE(dest.mid(appOffset, appLength), app);
        // The clearing covers the whole capacity, not only the gap: in the first row the 13208
        // bytes after 6792 must be zero too.
        QCOMPARE(dest.mid(int(length)), QByteArray(dest.size() - int(length), '\0'));
    }

    void mergeThatDoesNotFit()
    {
        const QByteArray boot(10, 'b');
        const QByteArray app(100, 'a');
        // One byte short: an app of 100 at offset 1792 needs 1892 bytes and this holds 1891. A
        // length of 0 reports the refusal.
        QByteArray dest(1792 + 99, '\xEE');
        QCOMPARE(buildMergedImage(u8(boot), 10, u8(app), 100, 1792, u8(dest), size_t(dest.size())),
                 0u);
    }

    void mergedFileName_data()
    {
        QTest::addColumn<QString>("appPath");
        QTest::addColumn<QString>("merged");
        // The dot in the folder's name must not be taken for the start of a suffix.
        QTest::newRow("folder kept") << "/home/op/fw.v2/app.hex"
                                     << "/home/op/fw.v2/2024_03_05_07_08_09_boot_app.bin";
        QTest::newRow("bare name") << "app.bin"
                                   << "2024_03_05_07_08_09_boot_app.bin";
    }

    void mergedFileName()
    {
        QFETCH(QString, appPath);
        QFETCH(QString, merged);
        // The slot of the same name hides the free function, so the leading :: is needed to reach
        // it.
        QCOMPARE(::mergedFileName(appPath, When), merged);
    }

    void blxRoundTrip()
    {
        QVERIFY(dir.isValid());
        BlxHeader header;
        QVERIFY(ParameterChecks::checkBurnCount("5", header.burnCount).ok);
        QVERIFY(ParameterChecks::checkSnCode("01 02 03 04 05 06 07 08", header.snCode).ok);
        const QByteArray body = randomBytes(100);

        QString message;
        // The count is passed apart from the header and appears in the file name padded to seven
        // digits.
        const QString path = writeBlxFile(dir.path(), blxBurnCountValue(header), When, header,
                                          u8(body), size_t(body.size()), &message);
        QCOMPARE(path, dir.path() + "/BLX_CNT_0000005_2024_03_05_07_08_09_boot_app.blx");
        QCOMPARE(message, QString("生成blx文件成功！"));
        // Comparing with literal bytes pins the layout, 4 count bytes with the highest first, 8
        // code bytes, then the body. A round trip alone would miss an error shared by writer and
        // reader.
        QCOMPARE(readAll(path), QByteArray::fromHex("00000005"
                                                    "0102030405060708") +
                                    body);

        BlxHeader read;
        QByteArray dest(200, '\0');
        // The result is the file's size, 12 header bytes plus 100, so a caller subtracts 12 to get
        // the body's length.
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
        writeFixture(path, QByteArray::fromHex("0000002A"
                                               "1111111111111111") +
                               body);

        BlxHeader header;
        // The 8 extra bytes are a guard: the reader is told only capacity, so they must keep 0x77.
        // In the second row 50 of 200 body bytes arrive, yet 212 is returned.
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
        // A header cut short is filled as far as the bytes go: four make the count, the fifth
        // starts the code and the other seven code bytes read as zero.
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
        writeFixture(path, bytes);
        BlxHeader header;
        // Stale bytes show that the reader itself zeroes the part of the code the file lacks.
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

        const QString folder = dir.filePath("no-such-folder");
        // Writing into a missing folder fails with an empty path and does not create the folder.
        QCOMPARE(writeBlxFile(folder, 1, When, header, dest, sizeof dest, &message), QString());
        QCOMPARE(message, QString("生成blx文件失败！"));
        QVERIFY(!QFile::exists(folder));
    }

    // Names hold the time to the second: a second file of the same second
    // takes the next free name and the first stays as it was, also when a
    // link (pointing anywhere) sits on a name.
    void sameSecondNeverReplaces()
    {
        QTemporaryDir out;
        // The headers differ only in the code, which later tells which call wrote which file.
        BlxHeader first{{0, 0, 0, 5}, {1, 1, 1, 1, 1, 1, 1, 1}};
        BlxHeader second{{0, 0, 0, 5}, {2, 2, 2, 2, 2, 2, 2, 2}};
        const QByteArray body = randomBytes(64);
        const QString victim = out.filePath("victim");
        writeFixture(victim, "keep");
        const QString stem = out.path() + "/BLX_CNT_0000005_2024_03_05_07_08_09";
        // The link occupies the second name, so the second write must move on to _3. Writing
        // through the link would change the victim's "keep".
        QVERIFY(QFile::link(victim, stem + "_2_boot_app.blx"));

        const QString a = writeBlxFile(out.path(), 5, When, first, u8(body), 64, nullptr);
        const QString b = writeBlxFile(out.path(), 5, When, second, u8(body), 64, nullptr);
        QCOMPARE(a, stem + "_boot_app.blx");
        QCOMPARE(b, stem + "_3_boot_app.blx");
        QCOMPARE(readAll(a).mid(4, 8), QByteArray(8, '\x01'));
        QCOMPARE(readAll(b).mid(4, 8), QByteArray(8, '\x02'));
        QCOMPARE(readAll(victim), QByteArray("keep"));

        const QString appPath = out.filePath("app.bin");
        const QString m1 = writeMergedFile(appPath, When, u8(body), 10);
        const QString m2 = writeMergedFile(appPath, When, u8(body), 20);
        QCOMPARE(m1, out.path() + "/2024_03_05_07_08_09_boot_app.bin");
        QCOMPARE(m2, out.path() + "/2024_03_05_07_08_09_2_boot_app.bin");
        QCOMPARE(readAll(m1).size(), 10);
        QCOMPARE(readAll(m2).size(), 20);
        // Hidden files are listed too, so a leftover .part file is found even if its name starts
        // with a dot.
        QCOMPARE(QDir(out.path()).entryList(QDir::Hidden | QDir::Files).filter(".part"),
                 QStringList());
    }

    void imageKind_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("kind");
        QTest::newRow("hex") << "/a/fw.hex" << int(ImageKind::Hex);
        QTest::newRow("upper BIN") << "/a/FW.BIN" << int(ImageKind::Bin);
        // A .bin anywhere in the file name wins over a final .hex, while the rows below show that
        // folder names do not count.
        QTest::newRow("bin before hex in the name") << "/a/fw.bin.hex" << int(ImageKind::Bin);
        QTest::newRow("blx") << "/a/r.blx" << int(ImageKind::Blx);
        QTest::newRow("hex folder, no suffix") << "/w/proj.hex/firmware" << int(ImageKind::Unknown);
        QTest::newRow("bin folder, hex file") << "/w/out.bin/fw.hex" << int(ImageKind::Hex);
    }

    // Only the file name says what a file is.
    void imageKind()
    {
        QFETCH(QString, path);
        QFETCH(int, kind);
        QCOMPARE(int(imageKindOf(path)), kind);
    }

    // A BLX header without a body is no image, for every loader.
    void headerOnlyBlxRefused()
    {
        const QString path = dir.filePath("header-only.blx");
        writeFixture(path, QByteArray::fromHex("000000010A0B0C0D0E0F1011"));
        uint8_t dest[16];
        // The file is exactly 12 bytes, so nothing remains for a body and the read must report
        // failure with length 0.
        const ImageRead read = readImageFile(path, dest, sizeof dest);
        QVERIFY(!read.ok);
        QCOMPARE(read.length, 0u);
    }
};

// Runs the slots under a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestBlxMerge)
#include "tst_blxmerge.moc"
