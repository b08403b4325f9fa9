// kelvo-tool pkg end to end: the built program packs and unpacks the files
// the window does, refuses the packages the window refuses with its texts,
// and says on stderr, with exit codes 1 and 2, why not. A refused unpack
// leaves its folder as it was.
#include "packagebytes.h"
#include "testbytes.h"
#include "toolrun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace packagebytes;

// The cases share one temporary folder. initTestCase() fills it once, run() starts the tool inside
// it, and each check compares exit code, stdout, stderr and the files left behind. Qt Test calls
// the slots in the order they are declared, so packAndUnpack() finds the empty out folder made at
// the start. failures() rebuilds out for each row, and unpackAllOrNothing() works in a folder of
// its own, kept, so neither depends on what an earlier row left.
class TestKelvoToolPkg : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Model 3 is one that needs EEPROM text: the same ini with an empty text is refused in
    // unpackAllOrNothing(). The rows for a model without EEPROM use ctype=0 instead.
    const QByteArray ini = "[param]\nctype=3\n";
    // Made once per test object, so the bytes packed, the bytes expected and the later check of
    // p.bin are the same 3000 bytes.
    const QByteArray image = randomBytes(3000);
    const QByteArray eeprom = "01 02 03\n";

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
        put("p.ini", ini);
        put("p.bin", image);
        put("p.txt", eeprom);
        put("empty.txt", "");
        put("good.pkg", package(ini, image, eeprom));
        // Put together by hand because package() takes all three parts. This one has a valid
        // header and two complete sections, so the absent text is the only thing to complain
        // about.
        put("no_txt.pkg", header() + section("INI_FILE", ini) + section("BIN_FILE", image));
        put("wrong_marker.pkg", header(1) + section("INI_FILE", ini));
        // Not a package at all, just recognisable bytes. failures() names this file as an output
        // and then checks that the bytes are still there.
        put("earlier.pkg", "an earlier package");
        // Unpacking needs an existing folder; a missing one is an error, as the row with the
        // folder none shows.
        QVERIFY(QDir(dir.path()).mkdir("out"));
    }

    // Packs the three fixtures, compares the result byte for byte with the package the test helper
    // builds, then unpacks that new file. The input names p.ini, p.bin and p.txt do not come back:
    // the unpacked files have the fixed names vireo.ini, DEMO.bin and eeprom.txt.
    void packAndUnpack()
    {
        const ToolRun packed = run(
            {"pkg", "pack", "--ini", "p.ini", "--bin", "p.bin", "--txt", "p.txt", "-o", "new.pkg"});
        // Stderr is compared before the exit code because QCOMPARE leaves the function at the
        // first mismatch; this way a failure shows the tool's own message and not just a number.
        QCOMPARE(packed.err, QString());
        QCOMPARE(packed.exitCode, 0);
        const QByteArray expected = package(ini, image, eeprom);
        QCOMPARE(packed.out, QString("path: new.pkg\nlength: %1\n").arg(expected.size()));
        QCOMPARE(readAll(dir.filePath("new.pkg")), expected);

        const ToolRun unpacked = run({"pkg", "unpack", "new.pkg", "-d", "out"});
        QCOMPARE(unpacked.err, QString());
        QCOMPARE(unpacked.exitCode, 0);
        QCOMPARE(unpacked.out,
                 QString("ini: out/vireo.ini\nbin: out/DEMO.bin\ntxt: out/eeprom.txt\n"));
        QCOMPARE(readAll(dir.filePath("out/vireo.ini")), ini);
        QCOMPARE(readAll(dir.filePath("out/DEMO.bin")), image);
        QCOMPARE(readAll(dir.filePath("out/eeprom.txt")), eeprom);
    }

    // Exit code 2 stands for a command line that is incomplete or unknown, 1 for a well-formed
    // command that could not be carried out. A new row must keep to the checks failures() makes
    // after every run, such as p.bin and earlier.pkg being unchanged.
    void failures_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QStringList>("err"); // lines stderr holds, in this order
        QTest::newRow("pkg alone")
            << QStringList{"pkg"} << 2 << ""
            << QStringList{"Usage: kelvo-tool pkg", "  pack --ini", "  unpack IN.pkg -d DIR"};
        // For exit code 0 the out column is only the beginning of stdout, so the rest of the help
        // can change without touching this row.
        QTest::newRow("pkg --help") << QStringList{"pkg", "--help"} << 0
                                    << "Usage: kelvo-tool pkg SUBCOMMAND" << QStringList();
        QTest::newRow("unknown subcommand")
            << QStringList{"pkg", "list"} << 2 << ""
            << QStringList{"unknown command \"pkg list\"", "  unpack IN.pkg -d DIR"};
        QTest::newRow("pack without --txt")
            << QStringList{"pkg", "pack", "--ini", "p.ini", "--bin", "p.bin", "-o", "x.pkg"} << 2
            << "" << QStringList{"pkg pack needs --ini, --bin, --txt and -o"};
        // The output is the existing earlier.pkg on purpose: a pack that opened its output before
        // checking its inputs would destroy it, and the byte comparison in failures() would show
        // that.
        QTest::newRow("pack an empty text")
            << QStringList{"pkg",   "pack",  "--ini",     "p.ini", "--bin",
                           "p.bin", "--txt", "empty.txt", "-o",    "earlier.pkg"}
            << 1 << ""
            << QStringList{"File is empty: \"empty.txt\"", "earlier.pkg: no package written"};
        // The output is also the --bin input. The tool must refuse before writing, or the image
        // would be lost; failures() compares p.bin with the original bytes afterwards.
        QTest::newRow("pack over an input")
            << QStringList{"pkg",   "pack",  "--ini", "p.ini", "--bin",
                           "p.bin", "--txt", "p.txt", "-o",    "p.bin"}
            << 1 << "" << QStringList{"Output file would replace an input: \"p.bin\""};
        QTest::newRow("unpack without -d") << QStringList{"pkg", "unpack", "good.pkg"} << 2 << ""
                                           << QStringList{"pkg unpack needs -d DIR"};
        QTest::newRow("unpack into a missing folder")
            << QStringList{"pkg", "unpack", "good.pkg", "-d", "none"} << 1 << ""
            << QStringList{"none: not a folder"};
        QTest::newRow("unpack a wrong marker")
            << QStringList{"pkg", "unpack", "wrong_marker.pkg", "-d", "out"} << 1 << ""
            << QStringList{"Invalid package file format",
                           "wrong_marker.pkg: "
                           "配置包未导入：无法读取wrong_marker.pkg，或它不是配置包文件。"};
        QTest::newRow("unpack without TXT")
            << QStringList{"pkg", "unpack", "no_txt.pkg", "-d", "out"} << 1 << ""
            << QStringList{"no_txt.pkg: 配置包未导入：配置包不完整，缺少eeprom.txt。"};
    }
    void failures()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QStringList, err);
        // Starts each row with an empty out, since packAndUnpack() leaves three files there and
        // the last check expects a refused unpack to leave none.
        QDir(dir.filePath("out")).removeRecursively();
        QDir(dir.path()).mkdir("out");
        const ToolRun result = run(arguments);
        QCOMPARE(result.exitCode, exitCode);
        if (exitCode == 0)
            QVERIFY2(result.out.startsWith(out), qPrintable(result.out));
        else
            QCOMPARE(result.out, out);
        // Each search starts where the previous text was found, so the expected texts must appear
        // in the listed order, with anything between them. A text that is not found gives -1 and
        // ends the test before that value is used as a start.
        int at = 0;
        for (const QString &line : err) {
            at = result.err.indexOf(line, at);
            QVERIFY2(at >= 0, qPrintable(line + " not in:\n" + result.err));
        }
        // A failed pack writes nothing and leaves what was there.
        QCOMPARE(readAll(dir.filePath("earlier.pkg")), QByteArray("an earlier package"));
        QCOMPARE(readAll(dir.filePath("p.bin")), image);
        QVERIFY(!QFile::exists(dir.filePath("x.pkg")));
        // value(1) gives an empty string for the row that holds only "pkg", where indexing with
        // [1] would be out of range.
        if (arguments.value(1) == "unpack" && exitCode != 0)
            QCOMPARE(folderContents(dir.filePath("out")), (QMap<QString, QByteArray>()));
    }

    // The window's import checks, with its texts; a refused package leaves
    // the folder exactly as it was, file list and bytes.
    void unpackAllOrNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("refusal"); // empty: unpacked
        const QByteArray whole = package(ini, image, eeprom);
        // The text is 9 bytes long, so this drops the last 309 bytes: the whole text section and
        // the end of the 3000-byte image. A section that is cut counts as missing, hence two names
        // in the refusal.
        QTest::newRow("cut short in the image") << whole.left(whole.size() - eeprom.size() - 300)
                                                << "配置包不完整，缺少DEMO.bin、eeprom.txt。";
        // Drops the 9 bytes of text and 2 bytes of the length before it. The image is still whole,
        // so only eeprom.txt is reported.
        QTest::newRow("cut short in the last length field")
            << whole.left(whole.size() - eeprom.size() - 2) << "配置包不完整，缺少eeprom.txt。";
        QTest::newRow("empty sections")
            << package("", "", "") << "配置包不完整，缺少vireo.ini、DEMO.bin、eeprom.txt。";
        QTest::newRow("EEPROM text empty for a model with EEPROM")
            << package(ini, image, "") << "配置包不完整，缺少eeprom.txt。";
        QTest::newRow("model out of range")
            << package("[param]\nctype=9\n", image, eeprom) << "配置包中的芯片型号无效（9）。";
        // One byte over the limit of 4080. The empty text is no problem for ctype=0, so the size
        // is the only reason left to refuse.
        QTest::newRow("image over the model's limit")
            << package("[param]\nctype=0\n", pattern(4081), "")
            << "配置包中的固件（4081字节）超过KM2A410X的上限（4080字节）。";
        QTest::newRow("bad EEPROM text")
            << package(ini, image, "01 XY") << "配置包中的EEPROM文件有误：eeprom数据中有非法字符！";
        // A section of an unknown kind goes between the header and the ini section; mid() drops
        // the header of whole so that it does not appear twice. The package must unpack as if the
        // extra section were not there.
        QTest::newRow("another section with a long tag")
            << header() + section(QString(5000, 'X'), "skipped") + whole.mid(header().size()) << "";
        QTest::newRow("a model without EEPROM, its text empty")
            << package("[param]\nctype=0\n", image.left(4080), "") << "";
    }
    // Unpacks over a folder that already has all three target files, plus a hidden file and a
    // subfolder. The old contents differ from those in the packages, so a partial write shows up
    // as a difference between the two folder snapshots.
    void unpackAllOrNothing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, refusal);
        const QString target = dir.filePath("kept");
        QDir(target).removeRecursively();
        QVERIFY(QDir().mkpath(target + "/sub"));
        put("kept/vireo.ini", "[param]\nctype=2\n");
        put("kept/DEMO.bin", "the old image");
        put("kept/eeprom.txt", "AA");
        put("kept/.hidden", "hidden");
        put("kept/sub/notes.txt", "notes");
        const QMap<QString, QByteArray> before = folderContents(target);
        put("in.pkg", bytes);

        const ToolRun result = run({"pkg", "unpack", "in.pkg", "-d", "kept"});
        if (!refusal.isEmpty()) {
            QCOMPARE(result.exitCode, 1);
            QCOMPARE(result.out, QString());
            // Only the end of stderr is fixed: other lines may come first, but the refusal must be
            // the last one.
            QVERIFY2(result.err.endsWith("in.pkg: 配置包未导入：" + refusal + "\n"),
                     qPrintable(result.err));
            QCOMPARE(folderContents(target), before);
            return;
        }
        QCOMPARE(result.err, QString());
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out,
                 QString("ini: kept/vireo.ini\nbin: kept/DEMO.bin\ntxt: kept/eeprom.txt\n"));
        // The expected folder is the old one with just the three unpacked files replaced.
        // Comparing whole maps also catches a leftover temporary file or a lost .hidden or
        // sub/notes.txt.
        QMap<QString, QByteArray> after = before;
        const QMap<QString, QByteArray> held = sections(bytes);
        after["vireo.ini"] = held["INI_FILE"];
        after["DEMO.bin"] = held["BIN_FILE"];
        after["eeprom.txt"] = held["TXT_FILE"];
        QCOMPARE(folderContents(target), after);
    }

    void toolUsageNamesPkg()
    {
        const ToolRun result = run({"--help"});
        QCOMPARE(result.exitCode, 0);
        QVERIFY(result.out.contains("pkg pack --ini F --bin F --txt F -o OUT.pkg"));
        QVERIFY(result.out.contains("pkg unpack IN.pkg -d DIR"));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestKelvoToolPkg)
#include "tst_kelvotool_pkg.moc"
