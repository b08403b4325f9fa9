// What a Zelko download sends, without a window: header block layouts byte
// by byte, the size limits by model, names, and whole preparations from
// files on disk (joining, refusals, the joined file never half-written).
#include "hexrecords.h"
#include "testbytes.h"
#include "zelko/zelkoimage.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>

using namespace ZelkoImage;
using Production::ModelBox;

namespace {

// The index is a position in the Zelko's model box, so the numbers in the tests depend on that
// order: 0 is the 410X, 1 the 5207, 2 the 4362, 6 the 41658, 8 the 4X659. A model inserted ahead
// of these shifts them. The result is a reference because prepare() passes on its address.
const Production::Model &zelkoModel(int index)
{
    return Production::boxModel(ModelBox::Zelko, index);
}

// Builds the header in a buffer four bytes longer than the block and filled with 0xEE, then
// returns all of it. A byte the builder leaves unset shows up as EE instead of a lucky zero, and a
// write past the end spoils the last four bytes.
QByteArray headerOf(const QByteArray &name, const QByteArray &image,
                    const ProductionOptions &options)
{
    uint8_t header[HeaderSize + 4];
    std::memset(header, 0xEE, sizeof header);
    buildHeaderBlock(header, name, reinterpret_cast<const uint8_t *>(image.constData()),
                     image.size(), options);
    return QByteArray(reinterpret_cast<const char *>(header), sizeof header);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data first
// fills the table for its namesake. The helpers above the slots are not run as tests. The
// temporary folder belongs to the object, so files written by one test are still there for the
// next.
class TestZelkoImage : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // Returns the full path, so a fixture can be written right inside a prepare() call. Names are
    // shared by the whole class: joinedPreparation() leaves an appBoot.bin behind, which
    // refusals() writes anew before relying on its content.
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        writeFixture(path, bytes);
        return path;
    }

    // The empty last argument takes the place of the options callback that optionsRefused()
    // passes, so these preparations run without asking for options. An omitted boot path arrives
    // as an empty string.
    Preparation::Outcome prepare(Preparation &preparation, Source source, int index,
                                 const QString &app, const QString &boot = QString())
    {
        const Production::Model &model = zelkoModel(index);
        return preparation.prepare({source, &model, QLatin1String(model.name), app, boot}, {});
    }

private slots:
    // "123456789": CRC-16/XMODEM 0x31C3, byte sum 0x01DD.
    void headerLayouts_data()
    {
        QTest::addColumn<bool>("burn");
        QTest::addColumn<bool>("rolling");
        QTest::addColumn<QByteArray>("expected");
        // Read in order: name length 3, "app", 00, size 9, 00, CRC, 00, byte sum, 00. The spaces
        // are only for the reader, since fromHex() skips them. The options of the other rows go
        // between the CRC and the sum, each closed by its own 00.
        QTest::newRow("no options")
            << false << false << QByteArray::fromHex("03 617070 00 0009 00 31C3 00 01DD 00");
        QTest::newRow("burn count")
            << true << false
            << QByteArray::fromHex("03 617070 00 0009 00 31C3 00 000004D2 00 01DD 00");
        QTest::newRow("rolling code")
            << false << true
            << QByteArray::fromHex("03 617070 00 0009 00 31C3 00 12345678 0000000A 00 01DD 00");
        // With both options on, the burn count stands before the rolling code. 000004D2 is 1234;
        // the rolling code is its start value followed directly by its step, with no 00 between
        // them.
        QTest::newRow("both") << true << true
                              << QByteArray::fromHex("03 617070 00 0009 00 31C3 00 000004D2 00 "
                                                     "12345678 0000000A 00 01DD 00");
    }
    void headerLayouts()
    {
        QFETCH(bool, burn);
        QFETCH(bool, rolling);
        QFETCH(QByteArray, expected);
        ProductionOptions options;
        // The values below are filled in for each row, even with the switches off. That way the
        // "no options" row proves that the switch decides: an unused field is left out and the sum
        // moves up, it is not sent as zeros.
        options.burnLimit = burn;
        options.burnCount = {0x00, 0x00, 0x04, 0xD2};
        options.rollingCode = rolling;
        options.rollingInit = {0x12, 0x34, 0x56, 0x78};
        options.rollingStep = {0x00, 0x00, 0x00, 0x0A};
        const QByteArray header = headerOf("app", "123456789", options);
        // The expected bytes are padded with zeros to the full block, while the buffer began as
        // 0xEE, so this also checks that the builder clears the unused tail itself.
        QCOMPARE(header.left(HeaderSize), expected.leftJustified(HeaderSize, '\0'));
        // Nothing past the 256 bytes is touched.
        QCOMPARE(header.mid(HeaderSize), QByteArray(4, char(0xEE)));
    }

    // The size field keeps the low 16 bits; a long name is cut to 16 bytes.
    void headerSizeAndName()
    {
        // 65536 is 0x10000, so its low 16 bits are zero. It is a real case: sizeLimits() accepts
        // that size for the 4X659. The CRC must still cover the whole image and not the zero
        // length that the field shows.
        const QByteArray image = pattern(65536, 5);
        const QByteArray header = headerOf(headerName("/x/abcdefghijklmnopqrst.bin"), image, {});
        // The literal is split because a \x escape takes in all hex digits that follow it, and the
        // name begins with "abcdef". The length byte is 0x10, counting the name after the cut from
        // 20 letters to 16.
        QCOMPARE(header.left(17), QByteArray("\x10"
                                             "abcdefghijklmnop"));
        // A 16-byte name moves the later fields: length at 0, name at 1 to 16, 00 at 17, size at
        // 18 and 19, 00 at 20, CRC at 21 and 22.
        QCOMPARE(header.mid(18, 2), QByteArray(2, '\0'));
        const uint16_t crc = crcOf(image);
        QCOMPARE(uint8_t(header.at(21)), uint8_t(crc >> 8));
        QCOMPARE(uint8_t(header.at(22)), uint8_t(crc & 0xFF));

        // With the three-letter name the size begins at offset 5, between two zero bytes. 1000 is
        // 0x03E8, high byte first.
        QCOMPARE(headerOf("app", pattern(1000), {}).mid(4, 4), QByteArray::fromHex("00 03E8 00"));
    }

    void names_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("joined");
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("plain") << "D:/fw/app.hex"
                               << "D:/fw/appBoot.bin" << QByteArray("app");
        // The two names are cut differently. The joined path ends at the first dot of the whole
        // path, here the one in the folder name, while the header name looks at the file name
        // alone.
        QTest::newRow("dotted folder") << "D:/fw.old/app.hex"
                                       << "D:/fwBoot.bin" << QByteArray("app");
        // The first dot counts, not the last: "app.v2.bin" gives "app" in both results, not
        // "app.v2".
        QTest::newRow("two dots") << "/w/app.v2.bin"
                                  << "/w/appBoot.bin" << QByteArray("app");
        QTest::newRow("UTF-8") << "/w/固件.bin"
                               << "/w/固件Boot.bin" << QString("固件").toUtf8();
    }
    void names()
    {
        QFETCH(QString, path);
        QFETCH(QString, joined);
        QFETCH(QByteArray, name);
        QCOMPARE(joinedFileName(path), joined);
        QCOMPARE(headerName(path), name);
    }

    void sizeLimits_data()
    {
        QTest::addColumn<QString>("check");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("message");
        const QString over = "app文件大小超过，请重新载入！";
        // An empty message means the size is accepted. Limits are inclusive, so the rows come in
        // pairs one byte apart where both sides are tested, as with 8176 and 8177 here.
        QTest::newRow("standard 4362 at limit") << "standard" << 2 << 8176 << "";
        QTest::newRow("standard 4362 over") << "standard" << 2 << 8177 << over;
        QTest::newRow("standard 410X over") << "standard" << 0 << 4081 << over;
        QTest::newRow("standard 4X659 64K") << "standard" << 8 << 65536 << "";
        QTest::newRow("standard 4X659 over") << "standard" << 8 << 65537 << over;
        // The K figure in the text is not the exact limit: 14.25 x 1024 is 14592, and the limit is
        // 16 bytes lower at 14576. The 4362 behaves alike, with 6400 less 16 making 6385 the first
        // size refused.
        QTest::newRow("IAP 5207 at limit") << "app" << 1 << 14576 << "";
        QTest::newRow("IAP 5207 over")
            << "app" << 1 << 14577 << "app文件大小超过14.25K，请重新载入！";
        QTest::newRow("IAP 41658 over")
            << "app" << 6 << 14513 << "app文件大小超过14.2K，请重新载入！";
        QTest::newRow("IAP 4362 over")
            << "app" << 2 << 6385 << "app文件大小超过6.25K，请重新载入！";
        // Ten bytes would fit, so these three refusals come from the model alone. The text carries
        // the model name that the caller passes in.
        QTest::newRow("IAP 410X refused") << "app" << 0 << 10 << "KM2A410X不支持IAP升级！";
        QTest::newRow("IAP 41093 refused") << "app" << 5 << 10 << "KM2A41093不支持IAP升级！";
        QTest::newRow("IAP 4X659 refused") << "app" << 8 << 10 << "KM2A4X659不支持IAP升级！";
        // The boot limit also depends on the model. 1800 bytes are too many here, where 1792 is
        // exactly 1.75K, yet joinedPreparation() joins a boot program of 1800 on the 41658, whose
        // limit is 1856. That one is 1.8125K and is shown as 1.8K.
        QTest::newRow("boot 41275 1800")
            << "boot" << 3 << 1800 << "boot文件超过1.75K，请重新载入！";
        QTest::newRow("boot 41275 at limit") << "boot" << 3 << 1792 << "";
        QTest::newRow("boot 41658 at limit") << "boot" << 6 << 1856 << "";
        QTest::newRow("boot 4X687 over") << "boot" << 7 << 1857 << "boot文件超过1.8K，请重新载入！";
    }
    void sizeLimits()
    {
        QFETCH(QString, check);
        QFETCH(int, index);
        QFETCH(int, size);
        QFETCH(QString, message);
        const Production::Model &model = zelkoModel(index);
        // Any check name other than "standard" and "app" falls through to the boot check, so a
        // misspelt name in the table would test the wrong function.
        const QString shown = check == "standard" ? standardSizeMessage(model, quint32(size))
                              : check == "app" ? iapAppSizeMessage(model, model.name, quint32(size))
                                               : bootSizeMessage(model, quint32(size));
        QCOMPARE(shown, message);
    }

    void checksumAndBlocks()
    {
        QCOMPARE(checksumText(0x1A2B), QString("1A 2B"));
        QCOMPARE(checksumText(0x000F), QString("00 0F"));
        // A started block counts as a whole one: 1000 / 64 is 15.6 and gives 16, 1000 / 256 is 3.9
        // and gives 4. 512 / 256 comes out even and adds no block.
        QCOMPARE(blockCount(1000, Source::IapApp), 16.0);
        QCOMPARE(blockCount(1000, Source::Standard), 4.0);
        QCOMPARE(blockCount(512, Source::IapJoined), 2.0);
        // Only firmware alone for IAP uses the short 64-byte blocks. With the third flag set as
        // well, or the first one off, the length is 256.
        QCOMPARE(blockLength(sourceOf(true, true, false)), 64);
        QCOMPARE(blockLength(sourceOf(true, true, true)), 256);
        QCOMPARE(blockLength(sourceOf(false, true, true)), 256);
    }

    // A standard BIN and a HEX image load, with the header built from them.
    void standardPreparation()
    {
        Preparation preparation;
        // 8176 is the largest image the 4362 takes, so success here also confirms the limit from
        // sizeLimits() within a whole preparation.
        const QByteArray image = pattern(8176, 2);
        Preparation::Outcome outcome =
            prepare(preparation, Source::Standard, 2, file("fw.bin", image));
        QVERIFY2(outcome.ok, qPrintable(outcome.message));
        QCOMPARE(outcome.lines, QStringList({"> 文件转换完成!", "KM2A4362文件大小: 8176"}));
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(preparation.image()), 8176), image);
        QCOMPARE(preparation.imageCrc(), crcOf(image));
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(preparation.header()), 3),
                 QByteArray("\x02"
                            "fw"));

        // The same Preparation is used again after a success, and below after this refusal, so
        // neither result may leak into the next run.
        outcome = prepare(preparation, Source::Standard, 2, file("big.bin", pattern(8177)));
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, QString("app文件大小超过，请重新载入！"));

        const QByteArray hexImage = pattern(300, 9);
        // The capital suffix is deliberate: the type must be recognised whatever the case. Loading
        // a HEX file also leaves the converted h.bin beside it, checked below.
        outcome =
            prepare(preparation, Source::Standard, 0, file("h.HEX", hexrecords::file(hexImage)));
        QVERIFY2(outcome.ok, qPrintable(outcome.message));
        QCOMPARE(preparation.imageSize(), 300);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(preparation.image()), 300), hexImage);
        QVERIFY(QFile::exists(dir.filePath("h.bin")));

        // Extended segments sharing offsets: loaded as before, with a warning.
        using namespace hexrecords;
        // The first record fills offsets 0x10 to 0x13. The type 04 record then changes the upper
        // address half, and the next data fills 0x12 to 0x14 of the new segment. Without the upper
        // half they share 0x12 and 0x13, the two bytes named in the warning. The explicit length 2
        // keeps the leading zero byte in the literal.
        const QByteArray shared = data(0x10, "abcd") + '\n' +
                                  record(0x04, 0, QByteArray("\x00\x01", 2)) + '\n' +
                                  data(0x12, "XYZ") + '\n' + end() + '\n';
        outcome = prepare(preparation, Source::Standard, 0, file("s.hex", shared));
        QVERIFY2(outcome.ok, qPrintable(outcome.message));
        QCOMPARE(outcome.lines.first(), QString("警告:hex文件中不同扩展段的数据重叠(偏移0x0012起，"
                                                "共2字节)，已按最后一段载入!"));
    }

    // Boot at 0, firmware at the model's offset, written beside the firmware.
    void joinedPreparation()
    {
        Preparation preparation;
        // Sizes chosen for the 41658: firmware of 14512 bytes, one below the size that
        // sizeLimits() sees refused, and a boot program 56 bytes short of its 1856.
        const QByteArray app = pattern(14512, 3);
        const QByteArray boot = pattern(1800, 4);
        const Preparation::Outcome outcome = prepare(preparation, Source::IapJoined, 6,
                                                     file("app.bin", app), file("boot.bin", boot));
        QVERIFY2(outcome.ok, qPrintable(outcome.message));
        // The firmware has a fixed start at 1856, so the 56 bytes after a shorter boot program are
        // filled with zeros: 1800 + 56 + 14512 = 16368. The file on disk and the image in memory
        // must both hold this.
        const QByteArray joined = boot + QByteArray(1856 - 1800, '\0') + app;
        QCOMPARE(readAll(dir.filePath("appBoot.bin")), joined);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(preparation.image()), joined.size()),
                 joined);
        QCOMPARE(preparation.imageSize(), 16368);
        QCOMPARE(preparation.namedPath(), dir.filePath("appBoot.bin"));
        QCOMPARE(outcome.lines,
                 QStringList({"> 文件转换完成!", "KM2B41658文件大小: 14512", "> 文件转换完成!",
                              "boot文件大小: 1800", "KM2B41658--Boot与App文件大小: 16368"}));
    }

    void refusals_data()
    {
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("app");
        QTest::addColumn<QString>("boot");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("uncheckApp");
        QTest::addColumn<bool>("uncheckBoot");
        // The two flags are set only where a needed path is empty, and they name the side that
        // lacks it. The other refusals leave both false, even the empty file, which has the same
        // message as a missing path.
        QTest::newRow("no firmware path") << int(Source::Standard) << ""
                                          << ""
                                          << "载入app数据失败！" << true << false;
        QTest::newRow("no boot path") << int(Source::IapJoined) << "app.bin"
                                      << ""
                                      << "载入boot数据失败！" << false << true;
        QTest::newRow("boot alone, no path") << int(Source::IapBoot) << ""
                                             << ""
                                             << "载入boot数据失败！" << false << true;
        QTest::newRow("missing file") << int(Source::Standard) << "gone.bin"
                                      << ""
                                      << "无法读取,请检查BIN文件路径!" << false << false;
        QTest::newRow("empty firmware") << int(Source::Standard) << "empty.bin"
                                        << ""
                                        << "载入app数据失败！" << false << false;
        // The file holds ordinary bytes, so it is the suffix that is refused.
        QTest::newRow("no known type")
            << int(Source::Standard) << "fw.blx"
            << ""
            << "不支持的文件类型，请选择hex或bin文件！" << false << false;
        QTest::newRow("neither file") << int(Source::IapNone) << "app.bin"
                                      << "boot.bin"
                                      << "请选择您要进行的操作(app或者boot)！" << false << false;
        QTest::newRow("boot too long to join")
            << int(Source::IapJoined) << "app.bin"
            << "long.bin"
            << "boot文件超过1.75K，请重新载入！" << false << false;
        QTest::newRow("boot alone too long") << int(Source::IapBoot) << ""
                                             << "long.bin"
                                             << "boot文件超过1.75K，请重新载入！" << false << false;
        // The joined name would replace the boot program being read.
        QTest::newRow("joined over an input") << int(Source::IapJoined) << "app.bin"
                                              << "appBoot.bin"
                                              << "hex文件转bin文件失败!" << false << false;
    }
    void refusals()
    {
        QFETCH(int, source);
        QFETCH(QString, app);
        QFETCH(QString, boot);
        QFETCH(QString, message);
        QFETCH(bool, uncheckApp);
        QFETCH(bool, uncheckBoot);
        // The fixtures are written again for each row. long.bin is one byte over the 1792 allowed
        // for model 1, the one used below.
        file("app.bin", pattern(1000));
        file("boot.bin", pattern(1000, 2));
        file("fw.blx", pattern(1000));
        file("long.bin", pattern(1793));
        file("empty.bin", QByteArray());
        const QByteArray bootBytes = pattern(500, 6);
        file("appBoot.bin", bootBytes);
        // An empty name must stay empty. Joined to the folder it would become a path, and the rows
        // for a missing path would test something else.
        const auto inDir = [this](const QString &name) {
            return name.isEmpty() ? name : dir.filePath(name);
        };
        Preparation preparation;
        const Preparation::Outcome outcome =
            prepare(preparation, Source(source), 1, inDir(app), inDir(boot));
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, message);
        QCOMPARE(outcome.uncheckApp, uncheckApp);
        QCOMPARE(outcome.uncheckBoot, uncheckBoot);
        // Checked after each row, not just the one that names this file as its boot program: a
        // refusal must come before the joined file is written.
        QCOMPARE(readAll(dir.filePath("appBoot.bin")), bootBytes);
    }

    // A joined file that cannot be written stops the preparation.
    void joinedFileUnwritable()
    {
        // A folder already bearing the joined file's name makes the write fail on any platform. It
        // needs a directory of its own, because the shared one may hold a file of that name, and
        // mkdir() would then fail.
        QTemporaryDir own;
        QVERIFY(QDir(own.path()).mkdir("appBoot.bin"));
        const QString app = own.filePath("app.bin");
        const QString boot = own.filePath("boot.bin");
        writeFixture(app, pattern(1000));
        writeFixture(boot, pattern(100));
        Preparation preparation;
        const Preparation::Outcome outcome = prepare(preparation, Source::IapJoined, 1, app, boot);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, QString("hex文件转bin文件失败!"));
    }

    // The options are asked for after the image checks and can stop it.
    void optionsRefused()
    {
        Preparation preparation;
        const Production::Model &model = zelkoModel(1);
        int asked = 0;
        // Counts the call and then returns false, which tells prepare() to stop.
        const auto refuse = [&asked](ProductionOptions &) { return ++asked, false; };
        Preparation::Outcome outcome = preparation.prepare(
            {Source::Standard, &model, "KM2A5207", file("big.bin", pattern(20000)), QString()},
            refuse);
        QVERIFY(!outcome.ok);
        QCOMPARE(asked, 0);
        outcome = preparation.prepare(
            {Source::Standard, &model, "KM2A5207", file("ok.bin", pattern(200)), QString()},
            refuse);
        QVERIFY(!outcome.ok);
        // No message here, unlike the size refusal above: a caller must be ready for a failed
        // outcome with nothing to show.
        QVERIFY(outcome.message.isEmpty());
        QCOMPARE(asked, 1);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included after
// it because a Q_OBJECT class defined in a .cpp has its generated code compiled in the same unit.
QTEST_GUILESS_MAIN(TestZelkoImage)
#include "tst_zelkoimage.moc"
