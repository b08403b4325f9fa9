// The merge, BLX and package jobs: each case run through the station
// function (as the window calls it) and through kelvo-tool, which must
// refuse what the window refuses with the same text and write the same
// bytes when it takes the files.
#include "hexrecords.h"
#include "packagebytes.h"
#include "production/models.h"
#include "station/imagejobs.h"
#include "testbytes.h"
#include "toolrun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace packagebytes;

namespace {

// Ends the run on an unknown name, so callers need no null check. The tests compare addresses of
// models, which relies on a name leading to the same object at each lookup.
const Production::Model &model(const QString &name)
{
    const Production::Model *found = Production::modelNamed(name);
    if (!found)
        qFatal("no model %s", qPrintable(name));
    return *found;
}

// Sets or clears the immutable flag; false where the system does not let us.
bool setImmutable(const QString &path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    // The present flags are read first so that changing the one bit keeps the others.
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    // The short circuit matters: after a failed read, flags would be 0 and writing it back would
    // clear the file's other flags.
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

} // namespace

// The contents below are made once, when the object is built, so all tests compare against the
// same random bytes although they differ from run to run. A job first runs through the station
// functions; its output is read and the folder emptied with fresh before kelvo-tool repeats the
// job.
class TestImageJobs : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Shorter than both application offsets, 0x700 and 0x740, so a merged image has a gap to
    // check.
    const QByteArray boot = randomBytes(1000);
    const QByteArray app = randomBytes(5000);
    const QByteArray source = randomBytes(100);
    // The value 3 is the model's index in the VireoBurn box, as packageImport checks.
    const QByteArray ini = "[param]\nctype=3\n";
    const QByteArray image = randomBytes(3000);
    const QByteArray eeprom = "01 02 03\n";

    QString path(const QString &name) const { return dir.filePath(name); }
    void put(const QString &name, const QByteArray &bytes) { writeFixture(path(name), bytes); }
    // The tool works from the fixture folder, so tests pass it bare file names where the station
    // functions get full paths.
    ToolRun run(const QStringList &arguments) { return runTool(dir.path(), arguments); }

    // Empties (or makes) a folder of the fixture folder.
    void fresh(const QString &name)
    {
        // A failing QVERIFY in this helper marks the test as failed but returns from the helper
        // alone.
        QDir(path(name)).removeRecursively();
        QVERIFY(QDir(dir.path()).mkpath(name));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // The same bytes as HEX text and as binary, so both forms of the boot half must merge to
        // the same image.
        put("boot.hex", hexrecords::file(boot));
        put("boot.bin", boot);
        put("app.bin", app);
        put("empty.bin", "");
        put("bad.hex", "not a hex file\n");
        // One byte over the limit the refusal names: 1.8125 * 1024 = 1856.
        put("big_boot.bin", QByteArray(1857, 'b'));
        put("big_app.bin", QByteArray(14577, 'a'));
        // One content under three suffixes, as the BLX source is judged by its suffix. The .hex
        // file holds these raw bytes, not HEX text.
        put("in.bin", source);
        put("in.bin2", source);
        put("in.hex", source);
        // One byte over the 4080 bytes allowed for KM2A410X.
        put("big.bin", QByteArray(4081, 'c'));
    }

    // What the window says, in its order, against kelvo-tool's one line.
    void merge_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("bootFile");
        QTest::addColumn<QString>("appFile");
        QTest::addColumn<QString>("output"); // -o, in the fixture folder
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("length");

        // 0x700 is 1792, and 1792 + 5000 = 6792 bytes.
        QTest::newRow("boot HEX, app at 0x700") << "KM2A5207"
                                                << "boot.hex"
                                                << "app.bin"
                                                << "out/m.bin" << QStringList() << 6792;
        // 0x740 is 1856, and 1856 + 5000 = 6856 bytes.
        QTest::newRow("app at 0x740") << "KM2B41658"
                                      << "boot.bin"
                                      << "app.bin"
                                      << "out/m.bin" << QStringList() << 6856;
        // Two texts are expected: the half is refused when loaded, and the merge then finds it
        // empty.
        QTest::newRow("boot over the model's limit")
            << "KM2B4X687"
            << "big_boot.bin"
            << "app.bin"
            << "out/m.bin" << QStringList{"boot文件超过1.8125K，请重新载入！", "请载入文件!"} << 0;
        QTest::newRow("app over the model's limit")
            << "KM2A5207"
            << "boot.bin"
            << "big_app.bin"
            << "out/m.bin" << QStringList{"app文件大小超过，请重新载入！", "请载入文件!"} << 0;
        QTest::newRow("boot not a HEX file")
            << "KM2A5207"
            << "bad.hex"
            << "app.bin"
            << "out/m.bin" << QStringList{"错误:不是标准的hex文件!", "请载入文件!"} << 0;
        // Loading an empty file gives no refusal of its own, so the merge must check for empty
        // halves itself.
        QTest::newRow("empty boot: only the merge speaks")
            << "KM2A5207"
            << "empty.bin"
            << "app.bin"
            << "out/m.bin" << QStringList{"请载入文件!"} << 0;
        QTest::newRow("missing app")
            << "KM2A5207"
            << "boot.bin"
            << "none.bin"
            << "out/m.bin" << QStringList{"无法读取,请检查BIN文件路径!", "请载入文件!"} << 0;
        // The folder does not exist. The image is complete by then, so the result carries both the
        // message and all 6792 bytes.
        QTest::newRow("file not writable")
            << "KM2A5207"
            << "boot.bin"
            << "app.bin"
            << "none/m.bin" << QStringList{"hex文件转bin文件失败!"} << 6792;
    }
    void merge()
    {
        QFETCH(QString, model);
        QFETCH(QString, bootFile);
        QFETCH(QString, appFile);
        QFETCH(QString, output);
        QFETCH(QStringList, texts);
        QFETCH(int, length);
        fresh("out");

        // The qualified name is needed because the fetched column hides the function.
        const Production::Model &chosen = ::model(model);
        // Both halves are loaded and the merge is tried even after a refusal, as the texts are
        // collected from all three steps.
        const Station::MergeHalf bootHalf = Station::loadMergeBoot(path(bootFile), chosen);
        const Station::MergeHalf appHalf = Station::loadMergeApp(path(appFile), chosen);
        Station::MergeJob job;
        job.boot = bootHalf.image;
        job.app = appHalf.image;
        job.model = &chosen;
        job.appPath = path(appFile);
        job.outputPath = path(output);
        const Station::MergeResult merged = Station::mergeImages(job);
        QStringList shown;
        // The order of this list is the order in which the texts are expected.
        for (const QString &text : {bootHalf.refusal, appHalf.refusal, merged.message})
            if (!text.isEmpty())
                shown << text;
        QCOMPARE(shown, texts);
        QCOMPARE(merged.image.size(), length);
        if (length > 0) {
            QCOMPARE(merged.image.left(1000), boot);
            // The gap between the halves is zero-filled. Its size is the length less 1000 + 5000:
            // 792 bytes for the offset 0x700, 856 for 0x740.
            QCOMPARE(merged.image.mid(1000, length - 6000), QByteArray(length - 6000, '\0'));
            QCOMPARE(merged.image.right(5000), app);
            // No appModel is set in this job, so the model to select is the one merged for.
            QCOMPARE(merged.select, &chosen);
        }
        if (merged.ok())
            QCOMPARE(readAll(merged.path), merged.image);
        // Has to be read before fresh empties the folder for the tool's run.
        const QByteArray station = readAll(path(output));
        fresh("out");

        const ToolRun tool = run({"merge", "--model", model, bootFile, appFile, "-o", output});
        if (texts.isEmpty()) {
            QCOMPARE(tool.err, QString());
            QCOMPARE(tool.exitCode, 0);
            QCOMPARE(readAll(path(output)), station);
        } else {
            QCOMPARE(tool.exitCode, 1);
            // The tool stops at the first refusal, while the station steps may add a second text.
            QCOMPARE(tool.err, texts.first() + '\n');
            QVERIFY(!QFile::exists(path(output)));
        }
    }

    // The merge box decides the offset when merging; the pages select the
    // model the application was loaded for. The file takes the window's
    // time-stamped name beside the application and never replaces one.
    void mergeAsTheWindowDoes()
    {
        fresh("stamped");
        put("stamped/app.bin", app);
        Station::MergeJob job;
        job.boot = boot;
        job.app = app;
        // The two models have different offsets, 0x740 here and 0x700 for appModel, so the result
        // shows which one was used for what.
        job.model = &model("KM2B41658");
        job.appModel = &model("KM2A5207");
        job.appPath = path("stamped/app.bin");
        // A fixed time makes the file name predictable; no outputPath is set, so the name is built
        // from it.
        job.now = QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9));
        // Occupies the name for that second, which forces the numbered one, with _2 put behind the
        // time stamp.
        put("stamped/2024_03_05_07_08_09_boot_app.bin", "earlier");

        const Station::MergeResult merged = Station::mergeImages(job);
        QVERIFY(merged.ok());
        QCOMPARE(merged.path, path("stamped/2024_03_05_07_08_09_2_boot_app.bin"));
        // 1856 is 0x740: the offset comes from model, while select below names appModel.
        QCOMPARE(readAll(merged.path).mid(1856), app);
        QCOMPARE(merged.select, &model("KM2A5207"));
        QCOMPARE(readAll(path("stamped/2024_03_05_07_08_09_boot_app.bin")), QByteArray("earlier"));

        job.appPath.clear(); // nothing to name the file after: nothing done, nothing said
        const Station::MergeResult stopped = Station::mergeImages(job);
        // An outcome of its own, as the empty message would otherwise look like success.
        QCOMPARE(stopped.outcome, Station::MergeResult::Stopped);
        QCOMPARE(stopped.message, QString());
        // QDir counts "." and ".." too: the application, the earlier file and the merged one make
        // 3, plus 2.
        QCOMPARE(QDir(path("stamped")).count(), 3u + 2u);
    }

    void blx_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("sourceFile");
        QTest::addColumn<QString>("sn");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("exitCode"); // kelvo-tool's
        QTest::addColumn<bool>("uncheck");

        const QString sn = "01 02 03 04 05 06 07 08";
        QTest::newRow("written") << "KM2A410X"
                                 << "in.bin" << sn << "5"
                                 << "out"
                                 << "生成blx文件成功！" << 0 << false;
        // It is enough that the suffix contains "bin"; it need not equal it.
        QTest::newRow("suffix holding bin") << "KM2A410X"
                                            << "in.bin2" << sn << "5"
                                            << "out"
                                            << "生成blx文件成功！" << 0 << false;
        QTest::newRow("over the model's limit") << "KM2A410X"
                                                << "big.bin" << sn << "5"
                                                << "out"
                                                << "app文件大小超过，请重新载入！" << 1 << false;
        QTest::newRow("empty source") << "KM2A410X"
                                      << "empty.bin" << sn << "5"
                                      << "out"
                                      << "请载入bin文件!" << 1 << false;
        QTest::newRow("missing source") << "KM2A410X"
                                        << "none.bin" << sn << "5"
                                        << "out"
                                        << "无法读取,请检查BIN文件路径!" << 1 << false;
        // Both the SN and the count are wrong here; the text expected shows that the SN is checked
        // first.
        QTest::newRow("SN before the count") << "KM2A4X659"
                                             << "in.bin"
                                             << "0102"
                                             << "0"
                                             << "out"
                                             << "输入的SN码有误，请重新输入！" << 1 << false;
        // A count of blanks is treated as empty. This row and the one with 8 digits ask the window
        // to clear its burn limit box; a count of 0 does not.
        QTest::newRow("count empty") << "KM2A4X659"
                                     << "in.bin" << sn << " "
                                     << "out"
                                     << "输入的烧录次数值不能为空，请重新输入！" << 1 << true;
        QTest::newRow("count 0") << "KM2A4X659"
                                 << "in.bin" << sn << "0"
                                 << "out"
                                 << "烧录次数需要大于0，请重新输入！" << 1 << false;
        // The count takes seven digits in the file name, and 10000000 is the first number with
        // eight.
        QTest::newRow("count of 8 digits") << "KM2A4X659"
                                           << "in.bin" << sn << "10000000"
                                           << "out"
                                           << "输入的烧录次数值超过限制，请重新输入！" << 1 << true;
        // Without a folder the tool is called without -o and ends with 2, the other refusals with
        // 1.
        QTest::newRow("no folder") << "KM2A4X659"
                                   << "in.bin" << sn << "5"
                                   << ""
                                   << "请选保存文件的路径！" << 2 << false;
        QTest::newRow("folder missing") << "KM2A4X659"
                                        << "in.bin" << sn << "5"
                                        << "none"
                                        << "生成blx文件失败！" << 1 << false;
    }
    void blx()
    {
        QFETCH(QString, model);
        QFETCH(QString, sourceFile);
        QFETCH(QString, sn);
        QFETCH(QString, count);
        QFETCH(QString, folder);
        QFETCH(QString, text);
        QFETCH(int, exitCode);
        QFETCH(bool, uncheck);
        fresh("out");

        const Station::BlxSource loaded = Station::loadBlxSource(path(sourceFile), &::model(model));
        Station::BlxJob job;
        job.image = loaded.image;
        job.sourcePath = path(sourceFile);
        job.snCode = sn;
        job.burnCount = count;
        // An empty name given to path() would yield the fixture folder itself, so the missing
        // folder is passed as an empty string.
        job.folder = folder.isEmpty() ? QString() : path(folder);
        const Station::BlxResult created = Station::createBlx(job);
        // The window shows the source's refusal when it is loaded; the file
        // is then refused for want of a source.
        const QString shown = loaded.refusal.isEmpty() ? created.message : loaded.refusal;
        QCOMPARE(shown, text);
        QCOMPARE(created.uncheckBurnLimit, uncheck);
        // Exit code 2 belongs to the row without a folder, so it doubles as the expected value of
        // this flag.
        QCOMPARE(created.noFolder, exitCode == 2);
        QByteArray station;
        if (exitCode == 0) {
            QVERIFY(created.path.startsWith(path("out/BLX_CNT_0000005_")));
            station = readAll(created.path);
            // The file is a 12-byte head and the source unchanged: the count 5 in four bytes, high
            // byte first, then the eight bytes of the SN. With 100 bytes of source that makes 112.
            QCOMPARE(station, QByteArray::fromHex("000000050102030405060708") + source);
        } else {
            QVERIFY(created.path.isEmpty());
        }
        fresh("out");

        QStringList arguments{"blx", "create",  "--model", model,     "--sn",
                              sn,    "--count", count,     sourceFile};
        if (!folder.isEmpty())
            arguments << "-o" << folder;
        const ToolRun tool = run(arguments);
        QCOMPARE(tool.exitCode, exitCode);
        if (exitCode == 0) {
            QCOMPARE(tool.err, QString());
            // The tool prints the path it wrote behind six leading characters, relative to the
            // fixture folder, and the line end is trimmed off.
            QCOMPARE(readAll(path(tool.out.mid(6).trimmed())), station);
        } else {
            QCOMPARE(tool.err, text + '\n');
            QCOMPARE(tool.out, QString());
        }
        // "." and ".." make 2, so a refusal must leave the folder empty and a success exactly one
        // file in it.
        QCOMPARE(QDir(path("out")).count(), exitCode == 0 ? 3u : 2u);
    }

    // A source whose suffix holds no "bin" is ignored by the window without
    // a word; kelvo-tool says so.
    void blxSourceNotBin()
    {
        const Station::BlxSource loaded = Station::loadBlxSource(path("in.hex"), nullptr);
        // Neither ok nor a refusal text is set, so a caller that looks at the text alone would
        // miss that nothing was loaded.
        QVERIFY(loaded.notBin && !loaded.ok);
        QCOMPARE(loaded.refusal, QString());
        const ToolRun tool =
            run({"blx", "create", "--sn", "0102030405060708", "--count", "5", "in.hex", "-o", "."});
        QCOMPARE(tool.exitCode, 1);
        QCOMPARE(tool.err, QString("in.hex: not a .bin file\n"));
    }

    void packageImport_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("refusal"); // empty: imported

        const QByteArray whole = package(ini, image, eeprom);
        QTest::newRow("imported") << whole << "";
        // Exchanges the header and keeps the rest byte for byte, so the marker is the sole reason
        // to refuse.
        QTest::newRow("wrong marker") << header(1) + whole.mid(header().size())
                                      << "配置包未导入：无法读取%1，或它不是配置包文件。";
        // The EEPROM text comes last and has 9 bytes, so cutting 4 leaves the parts before it
        // whole and the refusal names that file.
        QTest::newRow("cut short")
            << whole.left(whole.size() - 4) << "配置包未导入：配置包不完整，缺少eeprom.txt。";
        QTest::newRow("model out of range") << package("[param]\nctype=9\n", image, eeprom)
                                            << "配置包未导入：配置包中的芯片型号无效（9）。";
        QTest::newRow("image over the model's limit")
            << package("[param]\nctype=0\n", pattern(4081), "")
            << "配置包未导入：配置包中的固件（4081字节）超过KM2A410X的上限（4080字节）。";
        QTest::newRow("bad EEPROM text")
            << package(ini, image, "01 XY")
            << "配置包未导入：配置包中的EEPROM文件有误：eeprom数据中有非法字符！";
    }
    void packageImport()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, refusal);
        // The temporary path is not known when the rows are built, hence the placeholder.
        refusal.replace("%1", QDir::toNativeSeparators(path("in.pkg")));
        put("in.pkg", bytes);
        fresh("kept");
        // Two files already there: one whose name the package also uses, and one it does not know.
        put("kept/DEMO.bin", "the old image");
        put("kept/other.txt", "an earlier import's");
        const QMap<QString, QByteArray> before = folderContents(path("kept"));

        // With true, as here, a successful import also removes files in the folder that are not
        // part of the package.
        Station::PackageImportJob job{path("in.pkg"), path("kept"), true};
        const Station::PackageImport imported = Station::importPackage(job);
        QCOMPARE(imported.refusal, refusal);
        if (!refusal.isEmpty()) {
            // A refusal must leave the folder exactly as it was, so the package has to be judged
            // before the old files are touched.
            QCOMPARE(folderContents(path("kept")), before);
        } else {
            QCOMPARE(imported.model.name,
                     QString(Production::modelAt(Production::ModelBox::VireoBurn, 3)->name));
            QCOMPARE(imported.parameters.modelIndex, 3);
            QCOMPARE(imported.files.binPath, path("kept/DEMO.bin"));
            const QMap<QString, QByteArray> only{
                {"vireo.ini", ini}, {"DEMO.bin", image}, {"eeprom.txt", eeprom}};
            QCOMPARE(folderContents(path("kept")), only); // the earlier copy went
        }

        // kelvo-tool's unpack leaves the folder's other files.
        fresh("kept");
        put("kept/other.txt", "an earlier import's");
        const ToolRun tool = run({"pkg", "unpack", "in.pkg", "-d", "kept"});
        if (!refusal.isEmpty()) {
            QCOMPARE(tool.exitCode, 1);
            // The tool names the package as it was typed, where the window shows the full path, so
            // the expected text is rewritten in place before it is compared.
            QVERIFY2(tool.err.endsWith(
                         refusal.replace(path("in.pkg"), "in.pkg").prepend("in.pkg: ") + '\n'),
                     qPrintable(tool.err));
            QCOMPARE(folderContents(path("kept")).size(), 1);
        } else {
            QCOMPARE(tool.exitCode, 0);
            // The three files of the package and other.txt.
            QCOMPARE(folderContents(path("kept")).size(), 4);
        }
    }

    // A failure half-way through placing the files, once the first two are
    // in, puts back what was there. The last target is made immutable, so
    // that it cannot be moved aside (needs the right to set that flag).
    void packageImportFailsHalfWay()
    {
        put("in.pkg", package(ini, image, eeprom));
        fresh("kept");
        put("kept/vireo.ini", "[param]\nctype=2\n");
        put("kept/DEMO.bin", "the old image");
        put("kept/eeprom.txt", "AA");
        const QMap<QString, QByteArray> before = folderContents(path("kept"));
        if (!setImmutable(path("kept/eeprom.txt"), true))
            QSKIP("the immutable flag cannot be set here");
        // Clears the flag on every way out, including the early return of a failed check;
        // otherwise the temporary folder could not be removed.
        struct Unset
        {
            QString path;
            ~Unset() { setImmutable(path, false); }
        } unset{path("kept/eeprom.txt")};

        const Station::PackageImport imported =
            Station::importPackage({path("in.pkg"), path("kept"), false});
        QCOMPARE(imported.refusal,
                 "配置包未导入：无法保存到" + QDir::toNativeSeparators(path("kept")));
        // Names and contents are compared, so the two files already replaced must be back with
        // their old bytes.
        QCOMPARE(folderContents(path("kept")), before);

        const ToolRun tool = run({"pkg", "unpack", "in.pkg", "-d", "kept"});
        QCOMPARE(tool.exitCode, 1);
        // Apart from the folder, shown as it was typed, the text is the window's.
        QVERIFY2(tool.err.endsWith("in.pkg: 配置包未导入：无法保存到kept\n"), qPrintable(tool.err));
        QCOMPARE(folderContents(path("kept")), before);
    }
};

QTEST_GUILESS_MAIN(TestImageJobs)
#include "tst_imagejobs.moc"
