// kelvo-tool end to end: the built program run on fixture files, its output
// lines, messages, exit codes, and no output file after a failure.
#include "hexrecords.h"
#include "testbytes.h"
#include "toolrun.h"
#include "vireo/frame.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// The CRC as kelvo-tool prints it.
QString crcText(const QByteArray &bytes)
{
    // %04X pads with zeros to four upper-case digits, so a CRC of 0x1A reads 001A. The cast gives
    // the variadic call the unsigned int that %X takes.
    return QString::asprintf("%04X", unsigned(crcOf(bytes)));
}

} // namespace

// Qt Test calls initTestCase first and then the other slots in the order they are declared, in one
// shared temporary folder. The common fixtures must keep their contents, and a new test's results
// belong in "made" or in a folder of its own: "out" has to stay empty for the failures rows. The
// tool runs as a separate process, judged by its exit code, its two output streams and the files
// it leaves.
class TestKelvoTool : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Filled once, when the test object is constructed, so the fixtures hold the same bytes the
    // later comparisons expect. At 1000 bytes the boot ends well before the application's place in
    // a merge, which leaves a gap to check.
    QByteArray bootImage = randomBytes(1000);
    QByteArray appImage = randomBytes(5000);
    QByteArray source = randomBytes(100);

    void put(const QString &name, const QByteArray &bytes)
    {
        writeFixture(dir.filePath(name), bytes);
    }

    // Runs in the fixture folder, so arguments can name fixtures directly.
    ToolRun run(const QStringList &arguments) { return runTool(dir.path(), arguments); }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        put("fw.hex", hexrecords::file(QByteArray::fromHex("01020304"), 0x10));
        put("bad.hex", "not a hex file\n");
        put("boot.hex", hexrecords::file(bootImage));
        put("app.bin", appImage);
        put("big_app.bin", QByteArray(14577, 'a'));
        // One byte over the boot limit: 1.8125K is 1.8125 * 1024 = 1856 bytes, or 0x740.
        put("big_boot.bin", QByteArray(1857, 'b'));
        put("in.bin", source);
        // Five bytes: the four count bytes and one SN byte, while a whole header takes 4 + 8 = 12.
        put("short.blx", QByteArray::fromHex("0000000501"));
        put("digits.txt", "123456789");
        // Two 64 KiB areas whose data share the offsets 0x10..0x13.
        put("areas.hex", hexrecords::record(0x04, 0, QByteArray::fromHex("0000")) + '\n' +
                             hexrecords::data(0x10, "abcd") + '\n' +
                             hexrecords::record(0x04, 0, QByteArray::fromHex("0001")) + '\n' +
                             hexrecords::data(0x10, "wxyz") + '\n' + hexrecords::end() + '\n');
        QVERIFY(QDir(dir.path()).mkdir("out"));
        QVERIFY(QDir(dir.path()).mkdir("made"));
    }

    void hex2bin()
    {
        const ToolRun r = run({"hex2bin", "fw.hex"});
        // Compared before the exit code, so that when a run fails the test report shows the tool's
        // own message and not just a number.
        QCOMPARE(r.err, QString());
        QCOMPARE(r.exitCode, 0);
        const QByteArray image = QByteArray::fromHex("01020304");
        // With no output name given, the tool takes it from the source: fw.hex becomes fw.bin
        // beside it.
        QCOMPARE(r.out, "length: 4\ncrc: " + crcText(image) + "\nbin: fw.bin\n");
        QCOMPARE(readAll(dir.filePath("fw.bin")), image);
    }

    void merge()
    {
        const ToolRun r =
            run({"merge", "--model", "KM2B41658", "boot.hex", "app.bin", "-o", "made/m.bin"});
        QCOMPARE(r.err, QString());
        QCOMPARE(r.exitCode, 0);
        // KM2B41658 takes the application at 0x740 = 1856, so 856 zero bytes follow the 1000 boot
        // bytes and the total is 1856 + 5000 = 6856. The printed CRC covers the padding too.
        const QByteArray merged = bootImage + QByteArray(1856 - 1000, '\0') + appImage;
        QCOMPARE(r.out, "length: 6856\ncrc: " + crcText(merged) + "\npath: made/m.bin\n");
        QCOMPARE(readAll(dir.filePath("made/m.bin")), merged);
        QVERIFY(QFile::exists(dir.filePath("boot.bin"))); // the HEX half left its .bin copy
    }

    void blxCreateAndInfo()
    {
        const ToolRun created = run({"blx", "create", "--sn", "01 02 03 04 05 06 07 08", "--count",
                                     "5", "in.bin", "-o", "made"});
        QCOMPARE(created.err, QString());
        QCOMPARE(created.exitCode, 0);
        // The count is padded to seven digits in the name. The part after it changes from run to
        // run, so only the fixed start and end are compared.
        QVERIFY2(created.out.startsWith("path: made/BLX_CNT_0000005_") &&
                     created.out.endsWith("_boot_app.blx\n"),
                 qPrintable(created.out));
        // Drops the six characters of "path: " and the line end. The path is relative to the
        // fixture folder, where the next run starts as well, so it can be passed on as it is.
        const QString path = created.out.mid(6).trimmed();
        // A .blx file is the count in four bytes, high byte first, then the eight SN bytes, then
        // the source unchanged.
        QCOMPARE(readAll(dir.filePath(path)),
                 QByteArray::fromHex("000000050102030405060708") + source);

        const ToolRun info = run({"blx", "info", path});
        QCOMPARE(info.exitCode, 0);
        // Length and CRC describe the payload without the 12 header bytes, so they match the
        // source file.
        QCOMPARE(info.out, "count: 5\nsn: 01 02 03 04 05 06 07 08\nlength: 100\ncrc: " +
                               crcText(source) + "\n");
    }

    // Two runs of the same second and count keep both files.
    void blxCreateTwiceInOneSecond()
    {
        // A folder of its own keeps the file count at the end exact.
        QVERIFY(QDir(dir.path()).mkdir("twice"));
        QStringList paths;
        for (const char *sn : {"0101010101010101", "0202020202020202"}) {
            const ToolRun r =
                run({"blx", "create", "--sn", sn, "--count", "7", "in.bin", "-o", "twice"});
            QCOMPARE(r.exitCode, 0);
            paths << r.out.mid(6).trimmed();
        }
        QVERIFY(paths[0] != paths[1]);
        // Bytes 4 to 11 hold the SN. Each file still carrying its own shows that the second run
        // did not write over the first.
        QCOMPARE(readAll(dir.filePath(paths[0])).mid(4, 8), QByteArray(8, '\x01'));
        QCOMPARE(readAll(dir.filePath(paths[1])).mid(4, 8), QByteArray(8, '\x02'));
        QCOMPARE(QDir(dir.filePath("twice")).count(), 2u + 2u); // with . and ..
    }

    void inputsNeverReplaced_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("kept"); // must hold what it held before the run
        QTest::addColumn<QString>("link"); // "name>target": made a symbolic link first

        // A HEX boot leaves a .bin copy beside it. Here that copy would be k1/b.bin, the very file
        // given as the application.
        QTest::newRow("merge: the boot's .bin copy is the app")
            << QStringList{"merge", "--model", "KM2A5207", "k1/b.hex", "k1/b.bin"} << "k1/b.bin"
            << "";
        // The output name differs from both inputs, so comparing names is not enough: writing
        // through the link would replace the boot.
        QTest::newRow("merge: -o links to the boot")
            << QStringList{"merge",    "--model", "KM2A5207",  "k2/b.bin",
                           "k2/a.bin", "-o",      "k2/out.bin"}
            << "k2/b.bin"
            << "k2/out.bin>b.bin";
        QTest::newRow("merge: -o is the app")
            << QStringList{"merge", "--model", "KM2A5207", "k3/b.bin", "k3/a.bin", "-o", "k3/a.bin"}
            << "k3/a.bin"
            << "";
        QTest::newRow("hex2bin: the .bin links to the source")
            << QStringList{"hex2bin", "k4/b.hex"} << "k4/b.hex"
            << "k4/b.bin>b.hex";
        // e.hex holds just the end record. The run must fail before it touches the e.bin left from
        // earlier.
        QTest::newRow("hex2bin: no data records")
            << QStringList{"hex2bin", "k5/e.hex"} << "k5/e.bin"
            << "";
        // Nobody writes to the pipe, so opening it for reading would block. The tool has to look
        // at the kind of file first.
        QTest::newRow("hex2bin: a FIFO is not read")
            << QStringList{"hex2bin", "k6/pipe.hex"} << "k6/pipe.bin"
            << "";
    }

    void inputsNeverReplaced()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, kept);
        QFETCH(QString, link);
        // The part before the slash is the row's own folder, "k1" for "k1/b.bin". A new row needs
        // an unused folder name, as mkdir fails on one that exists.
        const QString folder = kept.section('/', 0, 0);
        QVERIFY(QDir(dir.path()).mkdir(folder));
        put(folder + "/b.hex", hexrecords::file(bootImage));
        put(folder + "/e.hex", hexrecords::end() + "\n");
        put(folder + "/e.bin", "earlier");
        put(folder + "/b.bin", bootImage);
        put(folder + "/a.bin", appImage);
        put(folder + "/pipe.bin", "earlier");
        QCOMPARE(mkfifo(QFile::encodeName(dir.filePath(folder + "/pipe.hex")).constData(), 0600),
                 0);
        if (!link.isEmpty()) {
            // QFile::link does not replace an existing file, and k4/b.bin was written just above.
            QFile::remove(dir.filePath(link.section('>', 0, 0)));
            // The target is relative and resolves from the link's own folder, so "k4/b.bin>b.hex"
            // points at k4/b.hex.
            QVERIFY(QFile::link(link.section('>', 1), dir.filePath(link.section('>', 0, 0))));
        }
        const QByteArray before = readAll(dir.filePath(kept));

        const ToolRun r = run(arguments);
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out, QString());
        QVERIFY(!r.err.isEmpty());
        QCOMPARE(readAll(dir.filePath(kept)), before);
    }

    // An empty -o (an unset variable in a script) writes no time-stamped
    // file beside the application.
    void mergeEmptyOutput()
    {
        const QStringList before = QDir(dir.path()).entryList();
        const ToolRun r = run({"merge", "--model", "KM2A5207", "boot.hex", "app.bin", "-o", ""});
        // 2 marks a mistake in the command line, as against the 1 of a run that started and
        // failed.
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.err, QString("kelvo-tool: -o needs a file name\n"));
        QCOMPARE(QDir(dir.path()).entryList(), before);
    }

    void crc()
    {
        const ToolRun r = run({"crc", "digits.txt"});
        QCOMPARE(r.exitCode, 0);
        // 31C3 is the well-known check value of CRC-16/XMODEM for the digits 1 to 9, so this pins
        // the algorithm itself and does not lean on crcOf.
        QCOMPARE(r.out, QString("length: 9\ncrc: 31C3\n"));
    }

    void help_data()
    {
        // The command is kept apart from the option because help() also builds the expected usage
        // line from it.
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("option");
        QTest::newRow("hex2bin") << QStringList{"hex2bin"} << "--help";
        QTest::newRow("merge") << QStringList{"merge"} << "--help";
        QTest::newRow("blx create") << QStringList{"blx", "create"} << "--help";
        QTest::newRow("blx info") << QStringList{"blx", "info"} << "--help";
        QTest::newRow("crc") << QStringList{"crc"} << "--help";
        QTest::newRow("crc, all") << QStringList{"crc"} << "--help-all";
    }

    void help()
    {
        QFETCH(QStringList, command);
        QFETCH(QString, option);
        const ToolRun r = run(command + QStringList{option});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.startsWith("Usage: kelvo-tool [options] " + command.join(' ')),
                 qPrintable(r.out));
        QVERIFY(r.out.contains("Prints:"));
    }

    // Where a merge puts the application, as the catalogue has it.
    void mergeHelpOffsets()
    {
        const ToolRun r = run({"merge", "--help"});
        // 0x740 is the 1856 that merge() checks in the output for KM2B41658, so the help and the
        // behaviour are held to the same number.
        QVERIFY2(r.out.contains("0x700 (0x740 for KM2B41658 and KM2B4X687)"), qPrintable(r.out));
    }

    // "blx --help" lists the commands, blx ones among them.
    void blxHelp()
    {
        const ToolRun r = run({"blx", "--help"});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.contains("blx info FILE.blx"));
    }

    // Exit code 2 goes with a missing file name, an unknown model or an unknown command; 1 goes
    // with input that was taken up and then refused, a bad SN or count included.
    void failures_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("absent"); // a file, or a folder that must stay empty

        QTest::newRow("hex2bin: not a hex file")
            << QStringList{"hex2bin", "bad.hex"} << 1 << "错误:不是标准的hex文件!\n"
            << "bad.bin";
        // "abcd" and "wxyz" both lie at 0x10 to 0x13 of their areas, hence offset 0x0010 and 4
        // bytes in the message.
        QTest::newRow("hex2bin: extended segments on the same offsets")
            << QStringList{"hex2bin", "areas.hex"} << 1
            << "错误:hex文件中不同扩展段的数据重叠(偏移0x0010起，共4字节)，不是一个芯片的固件!\n"
            << "areas.bin";
        QTest::newRow("hex2bin: no file") << QStringList{"hex2bin"} << 2 << ""
                                          << "out";
        QTest::newRow("merge: app over the limit")
            << QStringList{"merge",       "--model", "KM2A5207", "boot.hex",
                           "big_app.bin", "-o",      "out/m.bin"}
            << 1 << "app文件大小超过，请重新载入！\n"
            << "out";
        QTest::newRow("merge: boot over the limit")
            << QStringList{"merge",   "--model", "KM2B4X687", "big_boot.bin",
                           "app.bin", "-o",      "out/m.bin"}
            << 1 << "boot文件超过1.8125K，请重新载入！\n"
            << "out";
        QTest::newRow("merge: unknown model")
            << QStringList{"merge", "--model", "KM2A410X", "boot.hex", "app.bin", "-o", "out/m.bin"}
            << 2 << ""
            << "out";
        // "0102" gives two bytes where the header needs eight.
        QTest::newRow("blx create: SN too short")
            << QStringList{"blx", "create", "--sn", "0102", "--count", "5", "in.bin", "-o", "out"}
            << 1 << "输入的SN码有误，请重新输入！\n"
            << "out";
        QTest::newRow("blx create: count 0")
            << QStringList{"blx",    "create", "--sn", "0102030405060708", "--count", "0",
                           "in.bin", "-o",     "out"}
            << 1 << "烧录次数需要大于0，请重新输入！\n"
            << "out";
        QTest::newRow("blx create: over the model's limit")
            << QStringList{"blx",         "create", "--sn",    "0102030405060708",
                           "--count",     "1",      "--model", "KM2A410X",
                           "big_app.bin", "-o",     "out"}
            << 1 << "app文件大小超过，请重新载入！\n"
            << "out";
        QTest::newRow("blx info: shorter than the header")
            << QStringList{"blx", "info", "short.blx"} << 1 << ""
            << "out";
        QTest::newRow("crc: missing file") << QStringList{"crc", "missing"} << 1 << ""
                                           << "out";
        QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2 << ""
                                         << "out";
    }

    // message empty: any text on stderr will do.
    void failures()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFETCH(QString, absent);

        const ToolRun r = run(arguments);
        QCOMPARE(r.exitCode, exitCode);
        // A failed run prints nothing on stdout, so a script cannot take part of a report for a
        // result.
        QCOMPARE(r.out, QString());
        if (message.isEmpty())
            QVERIFY(!r.err.isEmpty());
        else
            QCOMPARE(r.err, message);
        // The fixture folder decides how the name is read: an existing folder must be empty,
        // hidden files included, so a leftover temporary file is caught too; otherwise the path
        // must not exist.
        const QFileInfo info(dir.filePath(absent));
        if (info.isDir())
            QVERIFY2(QDir(info.filePath())
                         .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     qPrintable(QDir(info.filePath()).entryList().join(' ')));
        else
            QVERIFY(!info.exists());
    }
};

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestKelvoTool)
#include "tst_kelvotool.moc"
