// Intel HEX to binary: the image, the .bin copy beside the source, and every
// way a conversion fails.
#include "hexrecords.h"
#include "images/hexconvert.h"
#include "images/imagefile.h"
#include "testbytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace hexrecords;

namespace {

// Four ends at 0x13, so the gap up to 0x20 is 12 bytes, and the image runs from the lowest address
// used, not from 0: 0x22 - 0x10 = 18 bytes.
const QByteArray Four = QByteArray::fromHex("01020304");
const QByteArray Two = QByteArray::fromHex("AABB");
// Four bytes at 0x10 and two at 0x20.
const QByteArray Eighteen = Four + QByteArray(12, '\0') + Two;

// The terminator follows each record, the last one included, and an empty record makes a blank
// line. A file without a final terminator is therefore built from data() directly.
QByteArray lines(const QList<QByteArray> &records, const char *eol = "\n")
{
    QByteArray text;
    for (const QByteArray &line : records)
        text += line + eol;
    return text;
}

} // namespace

// The tests share one temporary folder and rows reuse file names, so tests such as refused and
// failureKeepsOldBin first remove or write the .bin they judge. The usual path is put for the
// source, convertHexFile for the buffer and the .bin beside the source, then readAll to compare
// what is on disk.
class TestHexConvert : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // Writes text at a path under the temporary folder, folders included.
    QString put(const QString &name, const QByteArray &text)
    {
        // The path returned is what the tests hand to convertHexFile.
        return writeFixture(dir.filePath(name), text);
    }

private slots:
    // QtTest runs this before each test function and each data row.
    void init() { QVERIFY(dir.isValid()); }

    // Each row gives the source text, the image expected in the buffer and in the copy, and the
    // name that copy must get.
    void convert_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<QString>("binName");

        const QByteArray ordered = lines({data(0x10, Four), data(0x20, Two), end()});
        QTest::newRow("two records, gap zero-filled") << "a.hex" << ordered << Eighteen << "a.bin";
        // Bytes are placed by address, so the order of the records does not change the image.
        QTest::newRow("reverse order")
            << "b.hex" << lines({data(0x20, Two), data(0x10, Four), end()}) << Eighteen << "b.bin";
        QTest::newRow("CRLF as LF")
            << "c.hex" << lines({data(0x10, Four), data(0x20, Two), end()}, "\r\n") << Eighteen
            << "c.bin";
        // The extension is matched without regard to case, but the new one is written in lower
        // case.
        QTest::newRow("upper-case extension") << "FW.HEX" << ordered << Eighteen << "FW.bin";
        // Replacing the first ".hex" of the path instead of the last would send the copy into a
        // folder that does not exist.
        QTest::newRow("folder named .hex kept")
            << "old.hex/fw.hex" << ordered << Eighteen << "old.hex/fw.bin";
        QTest::newRow("only record at address 0")
            << "d.hex" << lines({data(0, "xyz"), end()}) << QByteArray("xyz") << "d.bin";
        // The record behind the blank line is neither loaded nor refused, and the conversion
        // succeeds without having met an end record.
        QTest::newRow("blank line ends reading")
            << "e.hex" << lines({data(0, "xyz"), "", data(0x10, "late"), end()})
            << QByteArray("xyz") << "e.bin";
        QTest::newRow("CR-only line ends reading")
            << "f.hex" << lines({data(0, "xyz"), "", data(0x10, "late"), end()}, "\r\n")
            << QByteArray("xyz") << "f.bin";
        // The "junk" line would refuse the file if it were read, so this row also shows that
        // reading stops rather than merely ignoring data.
        QTest::newRow("end record ends reading")
            << "g.hex" << lines({data(0, "xyz"), end(), data(0x10, "late"), "junk"})
            << QByteArray("xyz") << "g.bin";
        // Neither a line terminator nor an end record is required.
        QTest::newRow("last line without terminator")
            << "h.hex" << data(0, "xyz") << QByteArray("xyz") << "h.bin";
        // With the upper address 0001 applied, B would lie at 0x10004. It is placed at offset 4
        // instead, which gives A, three zeros and B: 5 bytes.
        QTest::newRow("type 04 does not move data")
            << "i.hex"
            << lines({data(0, "A"), record(0x04, 0, QByteArray::fromHex("0001")), data(4, "B"),
                      end()})
            << QByteArray("A\0\0\0B", 5) << "i.bin";
        QTest::newRow("lower-case digits") << "j.hex" << data(0, "\xde\xad").toLower() + "\n"
                                           << QByteArray("\xde\xad") << "j.bin";
        // One byte at 0xFFFF ends exactly at 64 KiB and is accepted; refused_data has the two-byte
        // record that goes past it. The image starts at the lowest address, so its length is 1.
        QTest::newRow("last byte of the address space")
            << "k.hex" << lines({data(0xFFFF, "Z"), end()}) << QByteArray("Z") << "k.bin";
        // The length comes from the highest start address and the count of the
        // record that first had it.
        QTest::newRow("repeated highest start keeps its count")
            << "l.hex" << lines({data(0, "ab"), data(4, "c"), data(4, "defg"), end()})
            << QByteArray("ab\0\0d", 5) << "l.bin";
        // Text after the longest possible record is ignored, however long.
        QTest::newRow("tail after a full record")
            << "m.hex"
            << lines(
                   {data(0, QByteArray(255, 'x')) + QByteArray(2000, ' '), data(0x100, "y"), end()})
            << QByteArray(255, 'x') + QByteArray("\0y", 2) << "m.bin";
    }

    void convert()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, image);
        QFETCH(QString, binName);

        const QString path = put(name, text);
        // The fill value makes a write beyond the image visible: the byte right behind it must
        // still be 0x5A.
        QByteArray dest(int(HexWorkAreaSize), '\x5A');
        const HexConversion result =
            convertHexFile(path, reinterpret_cast<uint8_t *>(dest.data()), size_t(dest.size()));
        QCOMPARE(result.message, QString());
        QCOMPARE(result.length, quint32(image.size()));
        QCOMPARE(dest.left(image.size()), image);
        QCOMPARE(dest.at(image.size()), '\x5A');
        QCOMPARE(readAll(dir.filePath(binName)), image);
        // The source lies beside the copy and must come through the conversion unchanged.
        QCOMPARE(readAll(path), text);

        // The in-memory core gives the same image.
        QByteArray work(int(HexWorkAreaSize), '\0');
        const HexImage parsed = parseHexText(text.constData(), size_t(text.size()),
                                             reinterpret_cast<uint8_t *>(work.data()));
        // The image is not at the start of the work area: it is the slice of length bytes that
        // begins at offset.
        QVERIFY(parsed.standard);
        QCOMPARE(work.mid(int(parsed.offset), int(parsed.length)), image);
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("first line not a record") << lines({"hello", data(0, "x"), end()});
        // The leading space alone makes this line no record; the text behind it is a valid end
        // record.
        QTest::newRow("later line not a record") << lines({data(0, "x"), " :00000001FF"});
        // The second byte would land at 0x10000, one past the last offset.
        QTest::newRow("record past 64 KiB") << lines({data(0xFFFF, "ab"), end()});
        // The announced count decides, not the digits present: 0xFFFF + 2 = 0x10001 lies past 64
        // KiB although the line carries a single byte after the type.
        QTest::newRow("count past 64 KiB, data short") << lines({":02FFFF0042", end()});
    }

    void refused()
    {
        QFETCH(QByteArray, text);
        const QString path = put("refused.hex", text);
        // The rows share one file name, so the copy is removed first and its absence at the end
        // speaks for this row.
        QFile::remove(dir.filePath("refused.bin"));
        uint8_t dest[16];
        const HexConversion result = convertHexFile(path, dest, sizeof dest);
        QCOMPARE(result.length, 0u);
        QCOMPARE(result.message, QString("错误:不是标准的hex文件!"));
        QVERIFY(!QFile::exists(dir.filePath("refused.bin")));
    }

    void longestRecordAccepted()
    {
        const QByteArray line = data(0, QByteArray(255, 'x'));
        // The longest record has a colon, 2 digits of count, 4 of address, 2 of type, 510 of data
        // and 2 of checksum: 521 characters. The line terminator added below does not count
        // towards the limit.
        QCOMPARE(size_t(line.size()), HexMaxLineLength);
        uint8_t dest[255];
        QCOMPARE(convertHexFile(put("long.hex", line + "\r\n"), dest, sizeof dest).length, 255u);
    }

    void destinationSmallerThanImage()
    {
        const QString path = put("small.hex", lines({data(0x10, Four), data(0x20, Two), end()}));
        // The conversion is told of 8 bytes; the 4 behind them are guards that must keep their
        // value.
        QByteArray dest(8 + 4, '\x77');
        const HexConversion result =
            convertHexFile(path, reinterpret_cast<uint8_t *>(dest.data()), 8);
        // The length is that of the whole image, not of the part copied, so a caller finds a cut
        // image by comparing it with the size of its buffer. The .bin copy is complete either way.
        QCOMPARE(result.length, 18u);
        QCOMPARE(dest, Eighteen.left(8) + QByteArray(4, '\x77'));
        QCOMPARE(readAll(dir.filePath("small.bin")), Eighteen);
    }

    // Data of different extended segments on the same offsets: the window
    // reads on as always (the last segment wins) and is told where; only the
    // refusing conversion keeps the .bin of an earlier one and the buffer.
    void overlappingSegments_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("image"); // what the window loads
        QTest::addColumn<quint32>("overlapBytes");
        QTest::addColumn<quint32>("firstOverlap");
        // Builds an extended linear address record, whose two data bytes are bits 16 to 31 of the
        // base: ela(1) names base 0x10000.
        const auto ela = [](int upper) {
            return record(0x04, 0, QByteArray(1, '\0') + char(upper));
        };
        // Builds an extended segment address record, high byte first. Its base is the segment
        // times 16, so 0x1000 names base 0x10000.
        const auto esa = [](int segment) {
            return record(0x02, 0, QByteArray(1, char(segment >> 8)) + char(segment));
        };
        // The first area fills 0x10 to 0x13 and the second 0x12 to 0x14. They share 0x12 and 0x13,
        // so 2 bytes overlap from 0x12 on, and the later data stays.
        QTest::newRow("type 04 areas on the same offsets")
            << lines({ela(0), data(0x10, "abcd"), ela(1), data(0x12, "XYZ"), end()})
            << QByteArray("abXYZ") << 2u << 0x12u;
        QTest::newRow("type 02 segments, one byte shared")
            << lines({esa(0x1000), data(0, "ab"), esa(0x2000), data(1, "C"), end()})
            << QByteArray("aC") << 1u << 0x01u;
        // Data before any extended record counts as base 0, so it collides with base 0x20000 on
        // offsets 4 and 5.
        QTest::newRow("no extended record before, type 04 after")
            << lines({data(4, "ab"), ela(2), data(4, "CD"), end()}) << QByteArray("CD") << 2u
            << 0x04u;
        // Writing the same offset again under an unchanged base is no overlap; the later bytes
        // simply replace the earlier ones.
        QTest::newRow("a record rewritten in its own segment")
            << lines({ela(1), data(0, "ab"), data(0, "CD"), end()}) << QByteArray("CD") << 0u << 0u;
        // 0x1000 * 16 and 1 << 16 are both 0x10000: the bases are compared, not the record types
        // that set them.
        QTest::newRow("type 02 and 04 naming the same base")
            << lines({esa(0x1000), data(0, "ab"), ela(1), data(0, "CD"), end()}) << QByteArray("CD")
            << 0u << 0u;
        // A change of base alone is not reported; an offset has to be written under both.
        QTest::newRow("different segments side by side")
            << lines({ela(0), data(0, "ab"), ela(1), data(2, "CD"), end()}) << QByteArray("abCD")
            << 0u << 0u;
        QTest::newRow("after the end record nothing counts")
            << lines({ela(0), data(0, "ab"), end(), ela(1), data(0, "CD")}) << QByteArray("ab")
            << 0u << 0u;
    }

    void overlappingSegments()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, image);
        QFETCH(quint32, overlapBytes);
        QFETCH(quint32, firstOverlap);

        QByteArray work(int(HexWorkAreaSize), '\0');
        const HexImage parsed = parseHexText(text.constData(), size_t(text.size()),
                                             reinterpret_cast<uint8_t *>(work.data()));
        QCOMPARE(parsed.overlapBytes, overlapBytes);
        QCOMPARE(parsed.firstOverlap, firstOverlap);

        // Left at its default, the conversion accepts overlaps and reports the same figures as the
        // parser.
        const QString path = put("seg.hex", text);
        QByteArray dest(16, '\x5A');
        const HexConversion kept =
            convertHexFile(path, reinterpret_cast<uint8_t *>(dest.data()), size_t(dest.size()));
        QCOMPARE(kept.message, QString());
        QCOMPARE(kept.length, quint32(image.size()));
        QCOMPARE(kept.overlapBytes, overlapBytes);
        QCOMPARE(kept.firstOverlap, firstOverlap);
        QCOMPARE(readAll(dir.filePath("seg.bin")), image);
        // What the windows load, with the line they show.
        const ImageRead read =
            readImageFile(path, reinterpret_cast<uint8_t *>(dest.data()), size_t(dest.size()));
        QVERIFY(read.ok);
        // The warning is built from the counts of the conversion above, so both ways of reading
        // the file must agree on them.
        QCOMPARE(read.warning, overlapBytes ? hexOverlapWarning(kept) : QString());

        // Takes the place of the .bin just written, so that a refusal which touched the file would
        // show. The buffer is refilled for the same reason.
        put("seg.bin", "earlier image");
        dest.fill('\x5A');
        // The empty list stands where binIsALink passes the operation's other input files.
        const HexConversion refused = convertHexFile(path, reinterpret_cast<uint8_t *>(dest.data()),
                                                     size_t(dest.size()), {}, HexOverlaps::Refuse);
        // With nothing overlapping, the refusing mode converts as the default does and replaces
        // the earlier .bin; the checks below apply to refusals.
        if (overlapBytes == 0) {
            QCOMPARE(refused.length, quint32(image.size()));
            QCOMPARE(readAll(dir.filePath("seg.bin")), image);
            return;
        }
        QCOMPARE(refused.length, 0u);
        QCOMPARE(refused.message, hexOverlapRefusal(kept));
        // The text must name the first shared offset in four hex digits and the number of bytes,
        // for the first row 0x0012 and 2.
        QVERIFY2(refused.message.contains(QString::asprintf("0x%04X", firstOverlap)) &&
                     refused.message.contains(QString::number(overlapBytes)),
                 qPrintable(refused.message));
        QCOMPARE(readAll(dir.filePath("seg.bin")), QByteArray("earlier image"));
        QCOMPARE(dest, QByteArray(16, '\x5A'));
    }

    // A failed conversion writes nothing: the .bin of an earlier one stays.
    void failureKeepsOldBin_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("message");
        // A readable file without data yields length 0 and no message, so an empty message alone
        // does not mean success; callers have to look at the length.
        QTest::newRow("no data records")
            << lines({record(0x04, 0, QByteArray::fromHex("0001")), end()}) << QString();
        QTest::newRow("not a hex file") << lines({"hello"}) << "错误:不是标准的hex文件!";
    }

    void failureKeepsOldBin()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        const QString path = put("kept.hex", text);
        put("kept.bin", "earlier image");
        uint8_t dest[4];
        const HexConversion result = convertHexFile(path, dest, sizeof dest);
        QCOMPARE(result.length, 0u);
        QCOMPARE(result.message, message);
        QCOMPARE(readAll(dir.filePath("kept.bin")), QByteArray("earlier image"));
    }

    void sourceUnreadable()
    {
        uint8_t dest[4];
        const HexConversion result = convertHexFile(dir.filePath("missing.hex"), dest, sizeof dest);
        QCOMPARE(result.length, 0u);
        QCOMPARE(result.message, QString("无法读取,请检查Hex文件路径!"));
    }

    // Only regular files are read, and a file far too large for an image is
    // judged without reading it: none of these may block or churn.
    void notARegularFile()
    {
        const QString fifo = dir.filePath("pipe.hex");
        // Opening a FIFO for reading waits for a writer, and none comes here, so a plain open
        // would hang the test.
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        // The link leads to a device that delivers zeros without end. The file type must be judged
        // behind the link, not on it.
        QVERIFY(QFile::link("/dev/zero", dir.filePath("zero.hex")));
        QDir().mkpath(dir.filePath("folder.hex"));
        uint8_t dest[4];
        for (const char *name : {"pipe.hex", "zero.hex", "folder.hex"}) {
            const HexConversion result = convertHexFile(dir.filePath(name), dest, sizeof dest);
            QCOMPARE(result.length, 0u);
            QCOMPARE(result.message, QString("无法读取,请检查Hex文件路径!"));
        }
    }

    void hugeFileNotRead_data()
    {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<QString>("message");
        // The literal ends at its terminator and yields an empty array; the resize below supplies
        // the zeros, so the file starts with a 0 byte all the same.
        QTest::newRow("no newline, not a record") << QByteArray("\0") << "错误:不是标准的hex文件!";
        // The start of the file picks the message: with a colon and digits it is called too large,
        // otherwise not a HEX file.
        QTest::newRow("starts like a record") << QByteArray(":10") << "错误:hex文件过大!";
    }

    void hugeFileNotRead()
    {
        QFETCH(QByteArray, start);
        QFETCH(QString, message);
        // Sparse: a gibibyte that takes no disk and would take long to read.
        QFile file(put("huge.hex", start));
        // The cast keeps the shift in 64 bits. The new size reads as zeros behind the few bytes
        // written.
        QVERIFY(file.resize(qint64(1) << 30));
        uint8_t dest[4];
        const HexConversion result = convertHexFile(file.fileName(), dest, sizeof dest);
        QCOMPARE(result.length, 0u);
        QCOMPARE(result.message, message);
        QVERIFY(!QFile::exists(dir.filePath("huge.bin")));
    }

    void binNotWritable_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("blocker");
        // The copy would be the source itself: the file name holds no ".hex".
        QTest::newRow("hex only in the folder name") << "x.hex/fw.ihx" << QString();
        // A folder stands where the copy goes.
        QTest::newRow("folder in the way") << "y/fw.hex"
                                           << "y/fw.bin";
    }

    void binNotWritable()
    {
        QFETCH(QString, source);
        QFETCH(QString, blocker);
        const QString path = put(source, lines({data(0, "xyz"), end()}));
        // A folder with the name of the copy cannot be replaced by a file.
        if (!blocker.isEmpty())
            QVERIFY(QDir().mkpath(dir.filePath(blocker)));
        uint8_t dest[3] = {};
        const HexConversion result = convertHexFile(path, dest, sizeof dest);
        QCOMPARE(result.length, 0u);
        QCOMPARE(result.message, QString("hex文件转bin文件失败!"));
        // The buffer is filled although the conversion failed, so the length of 0 is what tells a
        // caller not to use it.
        QCOMPARE(QByteArray(reinterpret_cast<char *>(dest), 3), QByteArray("xyz"));
        // In the first row the name of the copy equals that of the source, so writing it would
        // have destroyed the input.
        QCOMPARE(readAll(path), lines({data(0, "xyz"), end()}));
    }

    // The .bin name as a symbolic link: to the source (or another input of
    // the operation) it is refused and the input kept; to anything else the
    // link itself is replaced and its target left alone.
    void binIsALink()
    {
        const QByteArray text = lines({data(0, "xyz"), end()});
        const QString source = put("l/fw.hex", text);
        const QString bin = dir.filePath("l/fw.bin");
        uint8_t dest[3];

        QVERIFY(QFile::link(source, bin));
        HexConversion result = convertHexFile(source, dest, sizeof dest);
        QCOMPARE(result.message, QString("hex文件转bin文件失败!"));
        QCOMPARE(readAll(source), text);

        const QString other = put("l/app.bin", "application");
        QVERIFY(QFile::remove(bin));
        QVERIFY(QFile::link(other, bin));
        // The list names further input files. The link now leads to one of them, so the conversion
        // fails and that file keeps its contents.
        result = convertHexFile(source, dest, sizeof dest, {other});
        QCOMPARE(result.length, 0u);
        QCOMPARE(readAll(other), QByteArray("application"));

        // Without the list the same link is no obstacle: a regular file takes its place, and the
        // former target is not written through.
        result = convertHexFile(source, dest, sizeof dest);
        QCOMPARE(result.length, 3u);
        QCOMPARE(readAll(other), QByteArray("application"));
        QVERIFY(!QFileInfo(bin).isSymLink());
        QCOMPARE(readAll(bin), QByteArray("xyz"));
    }

    void binPath_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("bin");
        QTest::newRow("lower") << "/a/fw.hex"
                               << "/a/fw.bin";
        QTest::newRow("upper") << "/a/FW.HEX"
                               << "/a/FW.bin";
        QTest::newRow("mixed, folder too") << "/a.Hex/fw.hEx"
                                           << "/a.Hex/fw.bin";
        // The last ".hex" of the file name is replaced even where it is not the suffix.
        QTest::newRow("last occurrence mid-name") << "/a.hex/fw.hex.txt"
                                                  << "/a.hex/fw.bin.txt";
        // Without a ".hex" in the file name the path comes back unchanged, which convertHexFile
        // then treats as a copy that cannot be written.
        QTest::newRow("none") << "/a/fw.ihx"
                              << "/a/fw.ihx";
        QTest::newRow("folder only") << "/w/proj.hex/firmware"
                                     << "/w/proj.hex/firmware";
    }

    void binPath()
    {
        QFETCH(QString, hex);
        QFETCH(QString, bin);
        QCOMPARE(binPathFor(hex), bin);
    }
};

QTEST_GUILESS_MAIN(TestHexConvert)
#include "tst_hexconvert.moc"
