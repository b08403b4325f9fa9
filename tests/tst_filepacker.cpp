// The configuration package without a window: its bytes as written, reading
// in any section order, every way a package can be broken, the parameter
// file's keys, and the folder rules of export and import.
#include "images/filepacker.h"
#include "images/packagefolders.h"
#include "images/parameterfile.h"
#include "packagebytes.h"
#include "testbytes.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <climits>

using namespace packagebytes;

// Tests how a configuration package is written and read back, how the parameter file stores its
// keys, and how files are copied into export, import and target folders. Qt Test calls a slot
// ending in _data first, then runs the slot of the same stem once per row, so such pairs must be
// changed together. The slots share one temporary directory, one packer and a folder counter.
// Inputs go through put(), damaged packages are joined from header(), section() and be32(), and
// results are judged by returned flags, file contents, folder listings and the exact list of
// warnings.
class TestFilePacker : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // One packer serves all slots and rows, so anything it carried over from one call to the next
    // would disturb the later cases.
    FilePacker packer;
    int folderCount = 0;

    // Returns the path of the file written, so a call can stand directly where a path argument is
    // expected. The name may contain a subfolder, as in "src/E.TXT". Rows of one test reuse the
    // same name, which replaces the bytes of the row before.
    QString put(const QString &name, const QByteArray &bytes)
    {
        return writeFixture(dir.filePath(name), bytes);
    }
    QByteArray contents(const QString &path) const { return readAll(path); }
    QString newFolder()
    {
        // The counter is raised before use, so the folders are out1, out2 and so on. A test that
        // needs a clean listing must take a new one, since the directory lives as long as the test
        // object.
        const QString path = dir.filePath(QStringLiteral("out%1").arg(++folderCount));
        QDir().mkpath(path);
        return path;
    }
    QStringList entries(const QString &folder) const
    {
        // Hidden files are listed too, so a leftover with a leading dot cannot go unnoticed.
        // Subfolders are left out. QDir sorts by name without regard to case, and the expected
        // lists below are written in that order.
        return QDir(folder).entryList(QDir::Files | QDir::Hidden);
    }

private slots:
    void writtenBytes()
    {
        const QByteArray ini = "[param]\nctype=2\n";
        const QByteArray bin = randomBytes(300);
        const QByteArray txt = "01 02\n";
        const QString out = dir.filePath("written.pkg");
        QVERIFY(packer.packFiles(out, put("a.ini", ini), put("a.bin", bin), put("a.txt", txt)));
        const QByteArray bytes = contents(out);
        // The 58 bytes are a big-endian length of 26, the 13 characters of MULTIFILEPACK at two
        // bytes each, the four marker bytes, a tag length of 16, the 8 characters of INI_FILE, and
        // the content length: 4 + 26 + 4 + 4 + 16 + 4. Tag lengths count bytes, not characters.
        // The last 0x10 is the size of the INI text, which is 16 bytes as well, so a changed INI
        // changes that field.
        QCOMPARE(bytes.left(58).toHex(' '),
                 QByteArray("00 00 00 1a 00 4d 00 55 00 4c 00 54 00 49 00 46 00 49 00 4c 00 45 "
                            "00 50 00 41 00 43 00 4b 12 34 56 78 00 00 00 10 00 49 00 4e 00 49 "
                            "00 5f 00 46 00 49 00 4c 00 45 00 00 00 10"));
        // The first comparison pins the layout to literal bytes; this one extends it to the whole
        // file, including the order INI, BIN, TXT.
        QCOMPARE(bytes, package(ini, bin, txt));
    }

    // A model without EEPROM: the text section is there and empty.
    void packWithoutEeprom()
    {
        const QString out = dir.filePath("no_eeprom.pkg");
        const QString ini = put("n.ini", "[param]\nctype=0\n");
        QVERIFY(packer.packWithoutEeprom(out, ini, put("n.bin", "image")));
        QCOMPARE(contents(out), package("[param]\nctype=0\n", "image", ""));
        PackageWarnings warnings;
        // An empty text section is accepted above, but an empty BIN is refused. It is the same
        // output path on purpose, so that the last check can show the earlier package unchanged
        // after the failure.
        QVERIFY(!packer.packWithoutEeprom(out, ini, put("empty.bin", "")));
        QCOMPARE(warnings.seen(),
                 QStringList{"File is empty: \"" + dir.filePath("empty.bin") + "\""});
        QCOMPARE(contents(out), package("[param]\nctype=0\n", "image", ""));
    }

    void roundTrip()
    {
        // The binary holds the 256 byte values once each, so a text-mode write, a stop at a zero
        // byte or a character conversion would alter it.
        QByteArray everyByte(256, '\0');
        for (int i = 0; i < 256; ++i)
            everyByte[i] = char(i);
        const QByteArray ini = "[value]\ndNumVal=1000\n";
        // Both line endings occur in one text, which shows that neither is converted to the other.
        const QByteArray txt = "AA BB\r\nCC\n";
        const QString out = dir.filePath("trip.pkg");
        QVERIFY(
            packer.packFiles(out, put("t.ini", ini), put("t.bin", everyByte), put("t.txt", txt)));
        const QString folder = newFolder();
        QString iniPath, binPath, txtPath;
        QVERIFY(packer.unpackFiles(out, folder, iniPath, binPath, txtPath));
        // The unpacked names are fixed and do not come from the packed files, which were called
        // t.ini, t.bin and t.txt.
        QCOMPARE(iniPath, folder + "/vireo.ini");
        QCOMPARE(binPath, folder + "/DEMO.bin");
        QCOMPARE(txtPath, folder + "/eeprom.txt");
        QCOMPARE(contents(iniPath), ini);
        QCOMPARE(contents(binPath), everyByte);
        QCOMPARE(contents(txtPath), txt);
        QCOMPARE(entries(folder).size(), 3);
    }

    // Any order, other tags skipped whatever their length, a tag of length
    // 0 ends the sections.
    void sectionsInAnyOrder_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray ini = "[param]\nctype=1\n", bin = "\x01\x02\x03", txt = "0A";
        QTest::newRow("written order") << package(ini, bin, txt);
        QTest::newRow("TXT, BIN, INI and another tag")
            << header() + section("TXT_FILE", txt) + section("NOTES", "ignored") +
                   section("BIN_FILE", bin) + section("INI_FILE", ini);
        // 300 characters take 600 bytes in the file. The tag stands last here, so the three
        // sections have been read by the time it is met.
        QTest::newRow("another tag of 300 characters")
            << package(ini, bin, txt) + section(QString(300, 'N'), "ignored");
        // This tag takes 2 MiB, as each character needs two bytes. It comes before the sections
        // that matter, so the reader has to step over exactly its length and its content to find
        // them.
        QTest::newRow("another tag of 1 MiB characters before the INI")
            << header() + section(QString(1 << 20, QChar(0x4E2D)), "ignored") +
                   section("TXT_FILE", txt) + section("BIN_FILE", bin) + section("INI_FILE", ini);
        // The BIN section behind the empty tag must stay unread. If it were taken, DEMO.bin would
        // hold "after the end" instead of the three bytes compared below.
        QTest::newRow("ended by an empty tag")
            << package(ini, bin, txt) + be32(0) + section("BIN_FILE", "after the end");
    }
    void sectionsInAnyOrder()
    {
        QFETCH(QByteArray, bytes);
        PackageWarnings warnings;
        const QString folder = newFolder();
        UnpackedFiles files;
        QVERIFY(packer.unpackFiles(put("order.pkg", bytes), folder, files));
        QVERIFY(files.complete());
        QCOMPARE(contents(files.iniPath), QByteArray("[param]\nctype=1\n"));
        QCOMPARE(contents(files.binPath), QByteArray("\x01\x02\x03"));
        QCOMPARE(contents(files.txtPath), QByteArray("0A"));
        QCOMPARE(entries(folder).size(), 3);
        // Skipping another tag is normal and must stay silent; a warning for it would fail here.
        QCOMPARE(warnings.seen(), QStringList());
    }

    void refusedFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("folder"); // the path names a folder
        QTest::addColumn<QString>("warning");
        const QByteArray sections = section("INI_FILE", "x") + section("BIN_FILE", "y");
        const QString invalid = "Invalid package file format";
        // The marker differs from the right one in its last digit, while the sections behind it
        // are well formed. The refusal can therefore come from the marker alone.
        QTest::newRow("wrong marker") << header(0x12345679) + sections << false << invalid;
        QTest::newRow("wrong magic")
            << string("MULTIFILEPACX") + be32(0x12345678) + sections << false << invalid;
        // The file ends right after the magic text, so the four marker bytes cannot be read.
        QTest::newRow("no marker") << string("MULTIFILEPACK") << false << invalid;
        // The length is even, so a check for whole two-byte characters would let it pass. It has
        // to be refused because the file is far shorter than that.
        QTest::newRow("magic length huge") << be32(0x7FFFFFFE) + sections << false << invalid;
        QTest::newRow("empty file") << QByteArray() << false << invalid;
        QTest::newRow("a folder") << QByteArray() << true << "Failed to open input file: \"%1\"";
    }
    void refusedFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, folder);
        QFETCH(QString, warning);
        const QString path = folder ? newFolder() : put("refused.pkg", bytes);
        PackageWarnings warnings;
        const QString out = newFolder();
        UnpackedFiles files;
        QVERIFY(!packer.unpackFiles(path, out, files));
        // The placeholder is replaced by the path of this run. Rows without %1 in their warning
        // pass through unchanged.
        QCOMPARE(warnings.seen(), QStringList{QString(warning).replace("%1", path)});
        // The header is judged before the output folder is touched, so a refused file leaves
        // nothing there.
        QCOMPARE(entries(out), QStringList());
    }

    // The sections before the break are written; the reading stops there and
    // reserves nothing for a length the file cannot hold.
    void brokenSection_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray start = header() + section("INI_FILE", "ini");
        const QByteArray bin = pattern(100);
        const QByteArray txt = section("TXT_FILE", "after the break");
        // A section starts with 4 bytes of tag length, 16 of tag and 4 of content length, so 70
        // bytes leave 46 of the 100 announced.
        QTest::newRow("content cut short") << start + section("BIN_FILE", bin).left(70);
        // Cut after 22 bytes, the section keeps its tag but has just two of the four bytes of its
        // content length.
        QTest::newRow("length field cut short") << start + section("BIN_FILE", bin).left(22);
        // The third argument replaces the true length in the field: 101 is announced and 100 bytes
        // follow. This is the smallest overrun and catches a comparison that is off by one.
        QTest::newRow("one byte past the end") << start + section("BIN_FILE", bin, 101);
        // Read as a signed 32-bit number this length is -1. The intact TXT section behind it must
        // not be picked up, because after a bad length there is no telling where the next section
        // starts.
        QTest::newRow("length -1") << start + section("BIN_FILE", bin, 0xFFFFFFFF) + txt;
        QTest::newRow("length INT_MIN") << start + section("BIN_FILE", bin, 0x80000000) + txt;
        QTest::newRow("length INT_MAX") << start + section("BIN_FILE", bin, INT_MAX) + txt;
    }
    void brokenSection()
    {
        QFETCH(QByteArray, bytes);
        PackageWarnings warnings;
        const QString folder = newFolder();
        UnpackedFiles files;
        // A broken section does not make the call fail: it returns true once the header is
        // accepted. Callers have to look at the flags in UnpackedFiles to learn which files
        // arrived.
        QVERIFY(packer.unpackFiles(put("broken.pkg", bytes), folder, files));
        QVERIFY(files.iniWritten);
        QVERIFY(!files.binWritten);
        QVERIFY(!files.txtWritten);
        QCOMPARE(entries(folder), QStringList{"vireo.ini"});
        QCOMPARE(warnings.seen(), QStringList{"Failed to read file content for: \"BIN_FILE\""});
    }

    void malformedTag_data()
    {
        QTest::addColumn<QByteArray>("tag");
        // Tag text uses two bytes per character, so a length of 3 cannot be a whole number of
        // them, although the three bytes are present.
        QTest::newRow("odd length") << be32(3) + "abc";
        // The length is even and two bytes more than what is left, one character past the end.
        QTest::newRow("longer than the rest") << be32(1000) + QByteArray(998, 'a');
        QTest::newRow("cut short") << be32(16) + QByteArray(4, 'a');
    }
    void malformedTag()
    {
        QFETCH(QByteArray, tag);
        PackageWarnings warnings;
        const QString folder = newFolder();
        UnpackedFiles files;
        const QByteArray start = header() + section("INI_FILE", "ini");
        QVERIFY(packer.unpackFiles(put("tag.pkg", start + tag), folder, files));
        QVERIFY(files.iniWritten && !files.binWritten);
        // The offset names the start of the tag's length field, not of its text. Here it is 61: 34
        // bytes of header plus 27 for the INI section, which is 4 + 16 + 4 + 3.
        QCOMPARE(warnings.seen(),
                 QStringList{QStringLiteral("Invalid section tag at offset %1").arg(start.size())});
    }

    // The BIN alone is 4 MiB, so the package with its header and tags is slightly larger. The row
    // above with a 2 MiB tag is still accepted, so the limit lies between the two sizes. Unlike a
    // broken section, this makes the call return false with nothing written.
    void oversizedPackageIsNotRead()
    {
        PackageWarnings warnings;
        const QString path = put("big.pkg", package("i", QByteArray(4 * 1024 * 1024, 'b'), "t"));
        const QString folder = newFolder();
        UnpackedFiles files;
        QVERIFY(!packer.unpackFiles(path, folder, files));
        QCOMPARE(warnings.seen(), QStringList{"Package file too large: \"" + path + "\""});
        QCOMPARE(entries(folder), QStringList());
    }

    // Nothing is written, and what the output held before stays.
    void packRefusals_data()
    {
        QTest::addColumn<QString>("broken"); // which input
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("warning"); // %1: that input's path
        QTest::newRow("INI missing") << "ini"
                                     << "missing"
                                     << "Failed to open file for reading: \"%1\"";
        QTest::newRow("BIN empty") << "bin"
                                   << "empty"
                                   << "File is empty: \"%1\"";
        QTest::newRow("TXT is a folder") << "txt"
                                         << "folder"
                                         << "Failed to open file for reading: \"%1\"";
        // The BIN is 1,048,577 bytes, one more than 1 MiB, and so tests the limit from just above.
        QTest::newRow("BIN over 1 MiB") << "bin"
                                        << "large"
                                        << "File too large: \"%1\"";
        QTest::newRow("output is the TXT") << "txt"
                                           << "output"
                                           << "Output file would replace an input: \"%1\"";
    }
    void packRefusals()
    {
        QFETCH(QString, broken);
        QFETCH(QString, how);
        QFETCH(QString, warning);
        const QString folder = newFolder();
        QMap<QString, QString> inputs;
        // Three good inputs are laid out first and then one is spoiled, so a refusal can be traced
        // to that one input.
        for (const char *kind : {"ini", "bin", "txt"})
            inputs[kind] =
                put(QFileInfo(folder).fileName() + "/in." + kind, QByteArray("data ") + kind);
        QString out = folder + "/out.pkg";
        put(QFileInfo(folder).fileName() + "/out.pkg", "earlier package");
        // This is a reference into the map, not a copy. The "folder" branch changes the entry
        // itself, and the final comparison then reads the folder's path from the same entry.
        const QString &path = inputs[broken];
        if (how == "missing")
            QFile::remove(path);
        else if (how == "empty")
            put(QFileInfo(folder).fileName() + "/in." + broken, "");
        else if (how == "large")
            put(QFileInfo(folder).fileName() + "/in." + broken, QByteArray((1 << 20) + 1, 'x'));
        else if (how == "folder")
            inputs[broken] = folder;
        else if (how == "output")
            out = path;
        // Taken after the input has been spoiled. In the "output" row it therefore holds the TXT
        // itself, and the later check shows that this input was not overwritten.
        const QByteArray before = contents(out);

        PackageWarnings warnings;
        QVERIFY(!packer.packFiles(out, inputs["ini"], inputs["bin"], inputs["txt"]));
        QCOMPARE(warnings.seen(), QStringList{warning.arg(how == "output" ? out : inputs[broken])});
        QCOMPARE(contents(out), before);
        // No file with .part in its name may stay behind in the folder after a refusal.
        QCOMPARE(entries(folder).filter(".part"), QStringList());
    }

    // The target folder does not exist and is not created by unpacking. A failed write does not
    // end the reading: each of the three sections is tried and gives two warnings, one for the
    // path and one for the kind of file. The call still returns true, as the package itself is
    // sound.
    void unwritableSection()
    {
        const QString path = put("w.pkg", package("i", "b", "t"));
        PackageWarnings warnings;
        UnpackedFiles files;
        const QString missing = dir.filePath("no/such/folder");
        QVERIFY(packer.unpackFiles(path, missing, files));
        QVERIFY(!files.iniWritten && !files.binWritten && !files.txtWritten);
        QCOMPARE(warnings.seen(),
                 (QStringList{"Failed to open file for writing: \"" + missing + "/vireo.ini\"",
                              "Failed to write INI file",
                              "Failed to open file for writing: \"" + missing + "/DEMO.bin\"",
                              "Failed to write BIN file",
                              "Failed to open file for writing: \"" + missing + "/eeprom.txt\"",
                              "Failed to write TXT file"}));
    }

    void parameterFile()
    {
        VireoParameters p;
        p.modelIndex = 8;
        p.autoBurn = true;
        p.burnCount = "1000";
        p.rollingCode = true;
        p.rollingInit = "1A";
        // The leading zero must survive, so this value is held and compared as text. A conversion
        // to a number would give back "1".
        p.rollingStep = "01";
        p.powerTarget = true;
        p.eraseEeprom = true;
        p.checksum = "BEEF";
        // Nothing has made cfg/sub before, so writing the parameter file has to create the folders
        // as well.
        const QString path = dir.filePath("cfg/sub/vireo.ini");
        QVERIFY(writeParameterFile(path, p));

        // The file is read with plain QSettings first. A key misspelled alike in writing and
        // reading would pass the round trip below but not this list.
        QSettings written(path, QSettings::IniFormat);
        QStringList keys = written.allKeys();
        keys.sort();
        QCOMPARE(keys, (QStringList{"param/autoD", "param/clrEn", "param/clrPromEn", "param/ctype",
                                    "param/dNum", "param/disPower", "param/epromEn", "param/gEn",
                                    "param/powerEn", "value/checkVal", "value/dNumVal",
                                    "value/gEnIntVal", "value/gEnStepVal"}));
        QCOMPARE(written.value("param/ctype").toString(), QString("8"));
        // Flags are stored as 1 and 0, not as true and false. The unset burnLimit is still
        // written, as dNum with 0, while its count is kept under dNumVal regardless.
        QCOMPARE(written.value("param/autoD").toString(), QString("1"));
        QCOMPARE(written.value("param/dNum").toString(), QString("0"));
        QCOMPARE(written.value("value/gEnIntVal").toString(), QString("1A"));

        const VireoParameters back = readParameterFile(path);
        QCOMPARE(back.modelIndex, 8);
        QVERIFY(back.autoBurn && !back.burnLimit && back.rollingCode && !back.eeprom);
        QVERIFY(back.powerTarget && !back.eraseFlash && back.eraseEeprom && !back.powerOffUpgrade);
        QCOMPARE(back.burnCount, QString("1000"));
        QCOMPARE(back.rollingInit, QString("1A"));
        QCOMPARE(back.rollingStep, QString("01"));
        QCOMPARE(back.checksum, QString("BEEF"));

        // Missing keys read 0 or empty; a flag is on only for 1.
        const VireoParameters other =
            readParameterFile(put("other.ini", "[param]\nautoD=true\ndNum=2\ngEn=1\n"));
        QCOMPARE(other.modelIndex, 0);
        // Of the three flags given, autoD=true and dNum=2 both read as off, and gEn=1 alone reads
        // as on.
        QVERIFY(!other.autoBurn && !other.burnLimit && other.rollingCode);
        QCOMPARE(other.burnCount, QString());
    }

    void firmwareSource_data()
    {
        QTest::addColumn<QString>("loaded");
        QTest::addColumn<QString>("source");
        QTest::newRow("HEX file") << "/w/fw.hex"
                                  << "/w/fw.bin";
        QTest::newRow("BIN file") << "/w/fw.BIN"
                                  << "/w/fw.bin";
        // KEPT stands for a folder whose path is known only at run time; the test puts it in. For
        // a package the firmware comes from that folder, whereas for a HEX or BIN file it is the
        // same path with the suffix .bin.
        QTest::newRow("package") << "/w/set.pkg"
                                 << "KEPT/b.bin";
    }
    void firmwareSource()
    {
        QFETCH(QString, loaded);
        QFETCH(QString, source);
        const QString kept = newFolder();
        // c.bin is written before b.bin, yet b.bin is expected: the choice goes by name, not by
        // the order of creation.
        for (const char *name : {"c.bin", "b.bin", "a.txt", "a.ini"})
            put(QFileInfo(kept).fileName() + "/" + name, "x");
        QCOMPARE(PackageFolders::firmwareSource(loaded, kept), source.replace("KEPT", kept));
        // With no .bin in the kept folder the result is an empty string, which callers must be
        // ready for.
        QCOMPARE(PackageFolders::firmwareSource("/w/set.pkg", newFolder()), QString());
    }

    void copyIntoExportFolder()
    {
        const QString folder = newFolder();
        const QString name = QFileInfo(folder).fileName();
        put(name + "/old.bin", "old");
        put(name + "/OLD2.BIN", "old");
        put(name + "/keep.txt", "keep");

        // A source inside the folder survives its own replacement.
        const QString inside = put(name + "/fw.bin", "image");
        // The source is itself one of the .bin files to be cleared. Deleting first and copying
        // afterwards would lose it, so its content has to be secured before the folder is cleared.
        QCOMPARE(PackageFolders::replaceWithCopy(folder, "bin", inside), inside);
        QCOMPARE(entries(folder), (QStringList{"fw.bin", "keep.txt"}));
        QCOMPARE(contents(inside), QByteArray("image"));
        // The mask keeps the owner, group and other bits and drops those for the current user,
        // which depend on who runs the test. The result must be 0x6044, rw-r--r--; a copy readable
        // by its owner alone would fail.
        QCOMPARE(QFile::permissions(inside) & 0x7077,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                     QFileDevice::ReadOther);

        // Upper-case suffixes are copied; anything else only clears the way.
        const QString upper = put("src/E.TXT", "eeprom");
        QCOMPARE(PackageFolders::replaceWithCopy(folder, "txt", upper), folder + "/E.TXT");
        // A .hex source is not taken as a BIN: the result is empty, but the fw.bin placed earlier
        // is removed all the same. An empty return therefore does not mean that the folder is
        // unchanged.
        QCOMPARE(PackageFolders::replaceWithCopy(folder, "bin", put("src/fw.hex", ":00")),
                 QString());
        QCOMPARE(PackageFolders::replaceWithCopy(folder, "bin", dir.filePath("src/none.bin")),
                 QString());
        QCOMPARE(entries(folder), QStringList{"E.TXT"});

        // The folder is made when missing.
        const QString made = dir.filePath("made/VireoCfg");
        QCOMPARE(PackageFolders::replaceWithCopy(made, "txt", upper), made + "/E.TXT");
    }

    // The three go in together or not at all; the rest of the folder stays.
    void placeFiles_data()
    {
        QTest::addColumn<QString>("obstacle"); // what stands in the way, if anything
        QTest::addColumn<bool>("placed");
        QTest::newRow("earlier files replaced") << "" << true;
        // eeprom.txt is a link to a file outside the folder. Writing through it would change that
        // file, so the link itself has to give way.
        QTest::newRow("a link replaced as a link") << "link" << true;
        QTest::newRow("a folder named DEMO.bin") << "folder" << false;
        // The TXT is deleted after unpacking, so the set is incomplete although the flags in
        // UnpackedFiles were set.
        QTest::newRow("an unpacked file gone") << "source" << false;
    }
    void placeFiles()
    {
        QFETCH(QString, obstacle);
        QFETCH(bool, placed);
        UnpackedFiles files, copies;
        QVERIFY(
            packer.unpackFiles(put("place.pkg", package("ini", "bin", "txt")), newFolder(), files));
        const QString target = newFolder();
        const QString name = QFileInfo(target).fileName();
        put(name + "/vireo.ini", "old ini");
        put(name + "/.hidden", "hidden");
        // Another .bin is left alone here, because placing goes by the three exact names and not
        // by suffix as replaceWithCopy() does.
        put(name + "/other.bin", "other");
        const QString linked = put("linked.txt", "the link's target");
        if (obstacle == "link")
            QVERIFY(QFile::link(linked, target + "/eeprom.txt"));
        if (obstacle == "folder")
            QVERIFY(QDir(target).mkdir("DEMO.bin"));
        if (obstacle == "source")
            QVERIFY(QFile::remove(files.txtPath));
        // Recorded once the obstacle is in place, so that the failure rows compare against the
        // folder with its obstacle.
        const QMap<QString, QByteArray> before = folderContents(target);

        QCOMPARE(PackageFolders::placeFiles(target, files, copies), placed);
        QCOMPARE(contents(linked), QByteArray("the link's target"));
        if (!placed) {
            // The folder must be as before, with "old ini" in vireo.ini. A file already replaced
            // when a later one fails has to be put back.
            QCOMPARE(folderContents(target), before);
            return;
        }
        QMap<QString, QByteArray> after = before;
        after["vireo.ini"] = "ini";
        after["DEMO.bin"] = "bin";
        after["eeprom.txt"] = "txt";
        QCOMPARE(folderContents(target), after);
        QCOMPARE(copies.txtPath, target + "/eeprom.txt");
        QVERIFY(!QFileInfo(copies.txtPath).isSymLink());
    }

    void importCopies()
    {
        const QString kept = newFolder();
        const QString name = QFileInfo(kept).fileName();
        // The old files carry mixed-case suffixes, and x.BIN and z.Ini must go just like y.txt.
        // The .hex is none of the three kinds and stays.
        for (const char *old : {"x.BIN", "y.txt", "z.Ini", "keep.hex"})
            put(name + "/" + old, "old");
        UnpackedFiles files, copies;
        QVERIFY(packer.unpackFiles(put("copies.pkg", package("ini", "bin", "txt")), newFolder(),
                                   files));
        QVERIFY(PackageFolders::keepImportCopies(kept, files, copies));
        QCOMPARE(entries(kept), (QStringList{"DEMO.bin", "eeprom.txt", "keep.hex", "vireo.ini"}));
        QCOMPARE(copies.binPath, kept + "/DEMO.bin");
        QCOMPARE(contents(copies.iniPath), QByteArray("ini"));
        QCOMPARE(contents(copies.binPath), QByteArray("bin"));
        QCOMPARE(contents(copies.txtPath), QByteArray("txt"));
    }
};

// Provides main() with a QCoreApplication, so the test runs without a display. The .moc include
// has to follow because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestFilePacker)
#include "tst_filepacker.moc"
