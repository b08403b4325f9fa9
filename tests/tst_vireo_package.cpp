// Configuration package export and import through the real window against
// the emulated programmer: what a package holds, what an import restores,
// and that a package the workbench cannot use changes nothing.
#include "emulators/emulatedvireo.h"
#include "formaccess.h"
#include "hexrecords.h"
#include "images/packagefolders.h"
#include "images/parameterfile.h"
#include "modalcloser.h"
#include "packagebytes.h"
#include "production/models.h"
#include "station/vireosession.h"
#include "testbytes.h"
#include "toolrun.h"
#include "update/updatesettings.h"
#include "vireo/rwthread.h"
#include "workbench/vireo/vireo.h"
#include "workerrecords.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QGroupBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace packagebytes;

// Drives the real window through its widgets by object name, with file dialogs answered from
// strings and message boxes recorded by the closer, and compares the packages, kept copies, log
// lines and emulated device memory that result. A test sets chosen or saveAs first and then
// clicks, because the dialog hooks read these strings at the moment of the click. An export
// gathers its files in the export folder and packs them into saveAs; an import unpacks into the
// kept folder and loads from there. Those two folders and the settings file lie outside the
// temporary directory, so init and cleanup clear them separately. The emulator is one shared
// instance that a test may reset halfway to stand for another device.
class TestVireoPackage : public QObject
{
    Q_OBJECT

    emu::EmulatedVireo &vireo = emu::EmulatedVireo::instance();
    // Declared before the window, so that even without cleanup the directory would be removed
    // after the window that has files from it loaded.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<Vireo> window;
    std::unique_ptr<ModalCloser> closer;
    // An empty string stands for a cancelled dialog, here and in saveAs; init empties both, so a
    // test that sets neither cancels whatever dialog it opens.
    QString chosen; // what the open dialog answers
    QString saveAs; // what the save dialog answers
    const QString exportFolder = PackageFolders::exportFolder();
    const QString keptFolder = PackageFolders::importFolder();

    // Looks the widget up afresh in the current window. Don't keep the pointer across
    // window.reset() or restartWindow(), which destroy the widget.
    template <typename T> T *child(const char *name) const
    {
        return formChild<T>(window.get(), name);
    }
    // Goes through the button, so slots on clicked() run as for an operator. check() below merely
    // sets the state: Qt then emits toggled() but not clicked(), and nothing at all if the box is
    // already checked. That is why eeprom_checkBox and clear_cBox are clicked in the tests.
    void click(const char *button) { clickButton(window.get(), button); }
    void check(const char *box) { child<QCheckBox>(box)->setChecked(true); }
    QString text(const char *lineEdit) const { return child<QLineEdit>(lineEdit)->text(); }
    void setText(const char *lineEdit, const QString &value)
    {
        child<QLineEdit>(lineEdit)->setText(value);
    }
    QString log() const { return child<QPlainTextEdit>("download_plainTextEdit")->toPlainText(); }
    // Carriage returns and blank lines are dropped, so the size of the list is the number of
    // messages, which remembersTheLastSetUp counts.
    QStringList logLines() const { return log().remove('\r').split('\n', Qt::SkipEmptyParts); }

    // Gives back the path, ready to be put in chosen. Writing the same name again replaces the
    // content, which is how tests let a file change between two windows.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        return writeFixture(dir->filePath(name), bytes);
    }

    void startWindow()
    {
        // The assignment builds the new window before it destroys an old one. A caller replacing a
        // window must reset the pointer first, or two windows exist at once.
        window = std::make_unique<Vireo>();
        // Timing belongs to the worker of this very window, so it has to be set again for every
        // window a test creates.
        setTiming(window->programmingSession()->programmerWorker(), &RWthread::Timing::reply, 300);
        setTiming(window->programmingSession()->programmerWorker(), &RWthread::Timing::slowReply,
                  300);
        // Starts from the window's present hooks and replaces just the two file dialogs; the
        // others stay as they are. The lambdas capture the test object, not the strings' values,
        // so later changes to chosen and saveAs take effect.
        VireoDialogs hooks = window->dialogs();
        hooks.openFile = [this](const QString &, const QString &) { return chosen; };
        hooks.saveFile = [this](const QString &) { return saveAs; };
        window->setDialogs(hooks);
        window->show();
    }
    // The window the chooser opens: it takes up what the last one remembered.
    void restartWindow()
    {
        // The old window has to be gone first, so that the new one reads what it left behind and
        // the two never overlap.
        window.reset();
        startWindow();
        // startWindow() alone doesn't do this, so the windows of the other tests open without
        // taking up a remembered set-up.
        window->rememberSetUp();
    }
    // The last set-up, remembered in the settings file beside the test program.
    static void forgetStation()
    {
        // Removing a group name drops all keys below it, including the station/vireoModel that
        // remembersTheLastSetUp writes by hand.
        QSettings settings(UpdateSettings::appFilePath(), QSettings::IniFormat);
        settings.remove("station");
    }

    // No working folders beside the program, as after installing it.
    void freshInstallation()
    {
        // Removing a folder that doesn't exist counts as success in Qt, so this can be called at
        // any time, but not while a window still relies on its kept copies.
        QDir(exportFolder).removeRecursively();
        QDir(keptFolder).removeRecursively();
    }

    // Starts a device operation and returns when it has ended. A timeout in here leaves just this
    // helper and the calling test goes on, so callers compare the log or the device memory
    // afterwards.
    void run(const char *button)
    {
        click(button);
        // Ended: its record written, the window told.
        QTRY_VERIFY_WITH_TIMEOUT(!window->programmingSession()->operationRunning(), 20000);
        // The session can report the end while the worker thread is still finishing; both must be
        // idle before a test reads the emulator's memory or destroys the window.
        QTRY_VERIFY(!window->programmingSession()->programmerWorker().isBusy());
        QTest::qWait(20); // let the last queued reports arrive
    }

    // Leaves chosen pointing at in.pkg, so a later click on the import button would import it
    // again unless the test changes chosen.
    void importPackage(const QByteArray &bytes)
    {
        chosen = writeFile("in.pkg", bytes);
        click("importBtn");
    }

    // Reads the file named by saveAs now, so call it after the export. A missing section and an
    // empty one both come back as an empty array; where the difference matters, compare the keys
    // of sections() instead.
    QByteArray exportedSection(const char *tag) const { return sections(readAll(saveAs))[tag]; }

    // The burn page's set-up as the operator sees it.
    QStringList setupShown() const
    {
        // Entries have the form "autoBurn_checkBox=1", so a failed comparison shows which control
        // differs. File paths are left out on purpose of comparison: after an import the fields
        // name the kept copies, while the rest must equal the set-up before the export.
        QStringList shown{child<QComboBox>("mcuType_cBox")->currentText()};
        for (const char *box :
             {"autoBurn_checkBox", "burnTimes_checkBox", "rollingCode_checkBox", "eeprom_checkBox",
              "restoration_checkBox", "clear_checkBox", "clear_cBox", "chkBox"})
            shown << QString("%1=%2").arg(box).arg(child<QCheckBox>(box)->isChecked());
        for (const char *field : {"burnTimes_lineEdit", "rollinginitial_lineEdit",
                                  "stepValue_lineEdit", "checkSum_lineEdit", "fileSizelineEdit"})
            shown << QString("%1=%2").arg(field, text(field));
        shown
            << QString("eeprom_gBox enabled=%1").arg(child<QGroupBox>("eeprom_gBox")->isEnabled());
        return shown;
    }

    // Everything an import may change, files kept in temp included.
    QStringList workbenchState() const
    {
        // Combines what is shown with what the session would send next, since a refused import
        // could leave the page alone and still have altered the command. The EEPROM buffer is
        // hashed at its full size, so a change behind the used bytes shows too.
        const VireoCommandJob &w = window->programmingSession()->nextCommand();
        QStringList state = setupShown();
        state << text("loadFile_lineEdit") << text("loadEepromFile_lineEdit")
              << QString("firmware %1 eeprom %2 length %3")
                     .arg(window->programmingSession()->state().firmwareLoaded)
                     .arg(window->programmingSession()->state().eepromLoaded)
                     .arg(window->programmingSession()->state().imageLength)
              << QString("eepromAfterDownload %1 eraseEepromAfterDownload %2")
                     .arg(w.eepromAfterDownload)
                     .arg(w.eraseEepromAfterDownload)
              << hash(window->programmingSession()->loadedImage())
              << hash(
                     QByteArray(reinterpret_cast<const char *>(w.eepromData), sizeof w.eepromData));
        // Name and content hash of each kept file: one added, removed or rewritten changes the
        // list. A missing folder gives no entries.
        for (const QString &name : QDir(keptFolder).entryList(QDir::Files))
            state << name + " " + hash(readAll(keptFolder + "/" + name));
        return state;
    }
    // Where the burn page lists a model with or without EEPROM, from the catalogue.
    static int modelIndex(bool eeprom)
    {
        // modelAt() returns null past the last model, which ends the loop. The result is used
        // directly as an index of mcuType_cBox, so the box must list the models in catalogue
        // order; -1 means no such model.
        for (int i = 0; const Production::Model *m = Production::modelAt(ModelBox, i); ++i)
            if (m->hasEeprom() == eeprom)
                return i;
        return -1;
    }
    static int eepromModelIndex() { return modelIndex(true); }
    static constexpr Production::ModelBox ModelBox = Production::ModelBox::VireoBurn;

    static QString hash(const QByteArray &bytes)
    {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
    }

private slots:
    // Qt Test runs this before each data row, not just once per test function, so rows share no
    // files, window or device state. The folders are cleared here too, in case a run that was
    // broken off left them.
    void init()
    {
        vireo.reset();
        dir = std::make_unique<QTemporaryDir>();
        freshInstallation();
        chosen.clear();
        saveAs.clear();
        startWindow();
        closer = std::make_unique<ModalCloser>();
    }
    // The window goes before the directory, folders and settings are cleared, so nothing it still
    // writes while closing can reach the next test.
    void cleanup()
    {
        closer.reset();
        window.reset();
        dir.reset();
        freshInstallation();
        forgetStation();
    }

    // Checks the export at each place it leaves a trace: the log, the package bytes, the files in
    // the export folder and the parameters read back from vireo.ini.
    void exportAfterLoadingHex()
    {
        const QByteArray image = pattern(600, 3);
        child<QComboBox>("mcuType_cBox")->setCurrentIndex(3); // KM2A5207B
        chosen = writeFile("fw.hex", hexrecords::file(image));
        click("loadFirmwareFile_pBt");
        chosen = writeFile("e.txt", "11 22 33\n");
        click("loadEepromFile_pBt");
        click("eeprom_checkBox");
        check("burnTimes_checkBox");
        setText("burnTimes_lineEdit", "500");
        check("restoration_checkBox");

        saveAs = dir->filePath("setup.pkg");
        click("exportBtn");
        // Success is reported in the log alone; a message box here would mean a refusal.
        QCOMPARE(closer->seen, QStringList());
        QVERIFY(log().trimmed().endsWith(":导出成功：" + QDir::toNativeSeparators(saveAs)));
        const QByteArray ini = exportedSection("INI_FILE");
        QCOMPARE(exportedSection("BIN_FILE"), image);
        QCOMPARE(readAll(dir->filePath("fw.bin")), image); // the converter's copy
        // Comparing with a package built by the test's own helper fixes the header, the order of
        // the sections and their framing, which the single-section checks above don't cover.
        QCOMPARE(readAll(saveAs), package(ini, image, "11 22 33\n"));
        // The export folder keeps the names of the loaded files, e.txt and fw.bin, whereas an
        // import unpacks under the fixed names DEMO.bin and eeprom.txt.
        QCOMPARE(QDir(exportFolder).entryList(QDir::Files),
                 (QStringList{"e.txt", "fw.bin", "vireo.ini"}));
        QCOMPARE(readAll(exportFolder + "/vireo.ini"), ini);
        const VireoParameters p = readParameterFile(exportFolder + "/vireo.ini");
        QCOMPARE(p.modelIndex, 3);
        // Ties each box to its parameter: burnTimes to burnLimit, restoration to powerTarget. The
        // two boxes left alone must read back as off.
        QVERIFY(p.burnLimit && p.eeprom && p.powerTarget && !p.autoBurn && !p.eraseEeprom);
        QCOMPARE(p.burnCount, QString("500"));
        QCOMPARE(p.checksum, text("checkSum_lineEdit"));

        // With the EEPROM option off the text an earlier export left goes in.
        click("eeprom_checkBox");
        // A second name, so that the section read below can't come from the first package. The
        // text is packed although the parameters now say EEPROM off; on a fresh installation the
        // same set-up is refused, see exportRefusals.
        saveAs = dir->filePath("again.pkg");
        click("exportBtn");
        QCOMPARE(exportedSection("TXT_FILE"), QByteArray("11 22 33\n"));
        QVERIFY(!readParameterFile(exportFolder + "/vireo.ini").eeprom);
    }

    // A model without EEPROM exports its set-up with an empty EEPROM text,
    // on a fresh installation and after an export under a model with EEPROM
    // left its text in VireoCfg; the window and kelvo-tool import it.
    void modelWithoutEepromRoundTrip_data()
    {
        QTest::addColumn<bool>("earlierExport");
        QTest::newRow("fresh installation") << false;
        QTest::newRow("after an export with EEPROM") << true;
    }
    void modelWithoutEepromRoundTrip()
    {
        QFETCH(bool, earlierExport);
        // Taken from the catalogue rather than fixed, so the test holds when models are added or
        // moved.
        const int index = modelIndex(false);
        QVERIFY(index >= 0);
        const QString model = QLatin1String(Production::modelAt(ModelBox, index)->name);
        // Leaves big.bin and ee.txt in the export folder. The export that follows must pick up
        // neither: the image is compared in full and no .txt may remain there.
        if (earlierExport) {
            child<QComboBox>("mcuType_cBox")->setCurrentIndex(eepromModelIndex());
            chosen = writeFile("big.bin", pattern(900, 4));
            click("loadFirmwareFile_pBt");
            chosen = writeFile("ee.txt", "5A 5A\n");
            click("loadEepromFile_pBt");
            click("eeprom_checkBox");
            saveAs = dir->filePath("with_eeprom.pkg");
            click("exportBtn");
            QCOMPARE(exportedSection("TXT_FILE"), QByteArray("5A 5A\n"));
        }
        const QByteArray image = pattern(800, 6);
        // Chosen by the operator: the EEPROM controls follow the model only
        // from its first change on.
        child<QComboBox>("mcuType_cBox")->setCurrentIndex(eepromModelIndex());
        child<QComboBox>("mcuType_cBox")->setCurrentIndex(index);
        chosen = writeFile("fw.hex", hexrecords::file(image));
        click("loadFirmwareFile_pBt");
        check("burnTimes_checkBox");
        setText("burnTimes_lineEdit", "20");
        // Taken before the export, to be compared with what a new window shows after the import.
        const QStringList setup = setupShown();
        saveAs = dir->filePath("no_eeprom.pkg");
        closer->seen.clear();
        click("exportBtn");
        QCOMPARE(closer->seen, QStringList());
        QVERIFY(log().trimmed().endsWith(":导出成功：" + QDir::toNativeSeparators(saveAs)));
        const QMap<QString, QByteArray> packed = sections(readAll(saveAs));
        // The keys show that TXT_FILE is present though empty; reading its value alone couldn't
        // tell that from a missing section.
        QCOMPARE(packed.keys(), (QStringList{"BIN_FILE", "INI_FILE", "TXT_FILE"}));
        QCOMPARE(packed["BIN_FILE"], image);
        QCOMPARE(packed["TXT_FILE"], QByteArray());
        QCOMPARE(QDir(exportFolder).entryList({"*.txt"}, QDir::Files), QStringList());

        // kelvo-tool takes it as the window does.
        const QString unpacked = dir->filePath("unpacked");
        QVERIFY(QDir().mkpath(unpacked));
        // The tool must succeed silently and write eeprom.txt as an empty file rather than leave
        // it out.
        const ToolRun tool = runTool(dir->path(), {"pkg", "unpack", saveAs, "-d", unpacked});
        QCOMPARE(tool.err, QString());
        QCOMPARE(tool.exitCode, 0);
        QCOMPARE(folderContents(unpacked),
                 (QMap<QString, QByteArray>{
                     {"DEMO.bin", image}, {"eeprom.txt", ""}, {"vireo.ini", packed["INI_FILE"]}}));

        // Without this the import could succeed on leftovers: a loaded image, a model still
        // selected or files in the working folders.
        window.reset();
        freshInstallation();
        startWindow();
        chosen = saveAs;
        click("importBtn");
        // The closer records a box as one string with its parts divided by "|". The checksum is
        // taken from the page, so the message and the field have to agree.
        QCOMPARE(closer->seen,
                 QStringList{"提示|配置包已导入：" + QDir::toNativeSeparators(saveAs) +
                             "\n芯片型号：" + model + "\n固件：800字节，校验码" +
                             text("checkSum_lineEdit") + "\nEEPROM：不写入|"});
        QCOMPARE(setupShown(), setup);
        QVERIFY(window->programmingSession()->state().firmwareLoaded);
        QVERIFY(!window->programmingSession()->state().eepromLoaded);
        QCOMPARE(text("loadEepromFile_lineEdit"), QString());
        // The page alone doesn't prove the import; the download shows that the imported image is
        // what reaches the device.
        run("offLineDownload_pBt");
        QVERIFY(log().contains(":下载完成!"));
        QCOMPARE(vireo.memory().offlineImage, image);
    }

    // Sections of other tags are skipped, however long their tag.
    void importSkipsOtherSections()
    {
        const QByteArray image = pattern(300, 2);
        // mid() cuts the header off the second part, so the result is one package with a single
        // header and a foreign section, with a tag of 5000 characters, ahead of the three known
        // ones.
        importPackage(header() + section(QString(5000, 'X'), "skipped") +
                      package("[param]\nctype=3\n", image, "01").mid(header().size()));
        QCOMPARE(closer->seen.size(), 1);
        QVERIFY2(closer->seen[0].startsWith("提示|配置包已导入："), qPrintable(closer->seen[0]));
        QCOMPARE(readAll(keptFolder + "/DEMO.bin"), image);
    }

    // Nothing is loaded by hand here: the kept copies serve as the sources of the next export, and
    // ctype=2 has to come back as model index 2.
    void exportAfterImport()
    {
        const QByteArray image = pattern(700, 5);
        importPackage(package("[param]\nctype=2\nepromEn=1\n", image, "AA BB"));
        QCOMPARE(text("loadFile_lineEdit"), keptFolder + "/DEMO.bin");
        QCOMPARE(text("loadEepromFile_lineEdit"), keptFolder + "/eeprom.txt");

        saveAs = dir->filePath("out.pkg");
        click("exportBtn");
        QCOMPARE(exportedSection("BIN_FILE"), image);
        QCOMPARE(exportedSection("TXT_FILE"), QByteArray("AA BB"));
        QCOMPARE(readParameterFile(exportFolder + "/vireo.ini").modelIndex, 2);
    }

    // No usable package: the operator is told why, and no file is left (an
    // earlier one at that path stays as it was).
    void exportRefusals_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        const QString noImage =
            "提示|导出失败：没有可导出的固件bin文件，请先载入固件（HEX文件需已转换出"
            "同名bin文件）。|";
        const QString noText =
            "提示|导出失败：没有可导出的EEPROM文件，请先载入EEPROM文件并勾选EEPROM。|";
        QTest::newRow("nothing loaded") << "" << noImage;
        QTest::newRow("EEPROM off on a fresh installation, a model with EEPROM")
            << "firmware" << noText;
        QTest::newRow("HEX whose .bin is gone") << "hex without bin" << noImage;
        // The expected text is left empty because it contains the path, and data rows are built
        // before init creates the directory; the test fills it in.
        QTest::newRow("output folder missing") << "unwritable" << QString(); // names the path
    }
    void exportRefusals()
    {
        QFETCH(QString, setup);
        QFETCH(QString, message);
        // Both rows load a HEX file, which makes the converter write fw.bin beside it. Loading is
        // what selects the image, but the export packs the .bin file.
        if (setup == "firmware" || setup == "hex without bin") {
            child<QComboBox>("mcuType_cBox")->setCurrentIndex(eepromModelIndex());
            chosen = writeFile("fw.hex", hexrecords::file(pattern(100)));
            click("loadFirmwareFile_pBt");
        }
        // The firmware is still loaded in the window at this point, so the refusal must come from
        // the missing file.
        if (setup == "hex without bin")
            QVERIFY(QFile::remove(dir->filePath("fw.bin")));
        if (setup == "unwritable") {
            child<QComboBox>("mcuType_cBox")->setCurrentIndex(3); // with EEPROM
            chosen = writeFile("fw.bin", pattern(100));
            click("loadFirmwareFile_pBt");
            chosen = writeFile("e.txt", "01");
            click("loadEepromFile_pBt");
            click("eeprom_checkBox");
            // Everything else is ready for export in this row, so the missing folder is the sole
            // reason for the refusal.
            saveAs = dir->filePath("no/such/out.pkg");
            message = "提示|导出失败：无法写入" + QDir::toNativeSeparators(saveAs) + "|";
        } else {
            // A file already at the target path shows that a refused export neither truncates nor
            // removes it.
            saveAs = writeFile("out.pkg", "an earlier package");
        }
        closer->seen.clear();
        click("exportBtn");
        QCOMPARE(closer->seen, QStringList{message});
        QCOMPARE(readAll(saveAs), QByteArray(setup == "unwritable" ? "" : "an earlier package"));
        // No partly written .part file may stay behind either; Hidden is included so that one with
        // a leading dot would be found.
        QCOMPARE(QDir(QFileInfo(saveAs).path()).entryList({"*.part"}, QDir::Files | QDir::Hidden),
                 QStringList());
    }

    void cancelledDialogsChangeNothing()
    {
        // saveAs is still empty from init, so the save dialog is cancelled, and not even the
        // export folder may be created.
        click("exportBtn");
        QVERIFY(!QDir(exportFolder).exists());
        // Gives the second half something to lose: a loaded image and kept copies that a cancelled
        // import might clear.
        importPackage(package("[param]\nctype=3\n", pattern(100), "01"));
        closer->seen.clear();
        const QStringList before = workbenchState();
        chosen.clear();
        click("importBtn"); // the copies of the last import stay
        QCOMPARE(workbenchState(), before);
        QCOMPARE(closer->seen, QStringList());
    }

    // "/param/clrEn" sets the erase box and what it means for the EEPROM
    // controls and the worker, whatever the box showed before.
    void importEraseEeprom_data()
    {
        QTest::addColumn<bool>("eraseBefore");
        QTest::addColumn<int>("clrEn");
        QTest::newRow("1, EEPROM on in the package") << false << 1;
        QTest::newRow("0 over a checked erase box") << true << 0;
    }
    // Erasing wins over writing. With clrEn=1 the box is checked, the EEPROM group disabled and
    // the package's text not loaded, although epromEn=1 asks for it. With clrEn=0 over a checked
    // box all of this is undone and "12 34" is loaded.
    void importEraseEeprom()
    {
        QFETCH(bool, eraseBefore);
        QFETCH(int, clrEn);
        child<QComboBox>("mcuType_cBox")->setCurrentIndex(3); // KM2A5207B
        // Puts the window in the opposite state first and confirms it, so the second row can't
        // pass merely because the defaults already match.
        if (eraseBefore) {
            click("clear_cBox");
            QVERIFY(window->programmingSession()->nextCommand().eraseEepromAfterDownload);
            QVERIFY(!child<QGroupBox>("eeprom_gBox")->isEnabled());
        }
        importPackage(
            package(QString("[param]\nctype=3\nepromEn=1\nclrEn=%1\n").arg(clrEn).toLatin1(),
                    pattern(100), "12 34"));
        const bool erase = clrEn == 1;
        QCOMPARE(child<QCheckBox>("clear_cBox")->isChecked(), erase);
        QCOMPARE(window->programmingSession()->nextCommand().eraseEepromAfterDownload, erase);
        QCOMPARE(child<QGroupBox>("eeprom_gBox")->isEnabled(), !erase);
        QCOMPARE(child<QCheckBox>("eeprom_checkBox")->isChecked(), !erase);
        QCOMPARE(window->programmingSession()->state().eepromLoaded, !erase);
        QCOMPARE(text("loadEepromFile_lineEdit"), erase ? QString() : keptFolder + "/eeprom.txt");
        // Holds in both rows: checking the EEPROM box through an import doesn't by itself set the
        // flag in the next command.
        QVERIFY(!window->programmingSession()->nextCommand().eepromAfterDownload);
        QCOMPARE(closer->seen.size(), 1);
        QVERIFY(closer->seen[0].endsWith(erase ? "EEPROM：擦除|" : "EEPROM：写入|"));
    }

    // Each row breaks one rule, and the message names what is missing or wrong. "%1" stands for
    // the path, which isn't known until the test runs.
    void unusablePackages_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // null: the file does not exist
        QTest::addColumn<QString>("message");
        const QByteArray ini = "[param]\nctype=3\n";
        const QString unreadable = "无法读取%1，或它不是配置包文件。";
        QTest::newRow("not a package") << QByteArray("hello") << unreadable;
        QTest::newRow("wrong marker")
            << header(0x87654321) + section("INI_FILE", ini) << unreadable;
        // A null array, unlike an empty one, tells the test not to write a file at all.
        QTest::newRow("no such file") << QByteArray() << unreadable;
        QTest::newRow("no TXT section")
            << header() + section("INI_FILE", ini) + section("BIN_FILE", "b")
            << "配置包不完整，缺少eeprom.txt。";
        // The section announces 100 bytes but the file ends before them. It has to count as
        // missing; a shortened image must never be taken as the firmware.
        QTest::newRow("BIN cut short")
            << header() + section("TXT_FILE", "01") + section("INI_FILE", ini) +
                   section("BIN_FILE", pattern(100)).left(80)
            << "配置包不完整，缺少DEMO.bin。";
        // An empty INI or BIN section counts as missing. The names are listed in the fixed order
        // vireo.ini, DEMO.bin, eeprom.txt, whatever their order in the file.
        QTest::newRow("empty BIN and INI")
            << package("", "", "01") << "配置包不完整，缺少vireo.ini、DEMO.bin。";
        QTest::newRow("empty sections")
            << package("", "", "") << "配置包不完整，缺少vireo.ini、DEMO.bin、eeprom.txt。";
        // The same empty text is accepted for a model without EEPROM, as
        // modelWithoutEepromRoundTrip shows; here ctype=3 selects a model that has one.
        QTest::newRow("empty EEPROM text for a model with EEPROM")
            << package(ini, "b", "") << "配置包不完整，缺少eeprom.txt。";
        QTest::newRow("model out of range")
            << package("[param]\nctype=9\n", "b", "01") << "配置包中的芯片型号无效（9）。";
        // One byte over the limit, 4081 against 4080, so a check that is off by one would let it
        // through.
        QTest::newRow("image over the model's limit")
            << package("[param]\nctype=0\n", pattern(4081), "01")
            << "配置包中的固件（4081字节）超过KM2A410X的上限（4080字节）。";
        QTest::newRow("bad EEPROM text")
            << package(ini, "b", "01 XY") << "配置包中的EEPROM文件有误：eeprom数据中有非法字符！";
    }
    void unusablePackages()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        // A good import first, so that firmware, EEPROM data, burn count and kept copies are all
        // in place and a refusal that cleared or half replaced them would show.
        importPackage(package("[param]\nctype=2\nepromEn=1\ndNum=1\n", pattern(300), "01 02"));
        // This setting isn't from the package, so re-importing the old one after a failure
        // wouldn't restore it.
        check("autoBurn_checkBox");
        closer->seen.clear();
        const QStringList before = workbenchState();

        chosen = bytes.isNull() ? dir->filePath("none.pkg") : writeFile("bad.pkg", bytes);
        click("importBtn");
        QCOMPARE(closer->seen,
                 QStringList{"提示|配置包未导入：" +
                             message.replace("%1", QDir::toNativeSeparators(chosen)) + "|"});
        QCOMPARE(workbenchState(), before);

        // kelvo-tool refuses the same bytes with the window's text, and
        // records the refusal. Its emulated programmer has the serial number
        // of the window's: its lock goes elsewhere.
        for (const char *operation : {"program", "store"}) {
            // Runs for both operations, since each must refuse the package before it does any
            // work. The failure text is compared with the box the window showed, which keeps the
            // two wordings the same.
            const ToolRun tool = runProgram(KELVO_TOOL_DEMO_PATH, dir->path(),
                                            {"vireo", operation, "--package", chosen, "--json"},
                                            {"KELVO_RUNTIME_DIR=" + dir->filePath("tool-run")});
            QCOMPARE(tool.exitCode, 1);
            const QJsonObject result = QJsonDocument::fromJson(tool.out.toUtf8()).object();
            QCOMPARE(result["result"].toString(), QString("refused"));
            QCOMPARE("提示|" + result["failure"].toString() + "|", closer->seen.value(0));
            QCOMPARE(result["failure_code"].toString(), QString("bad-package"));
            QCOMPARE(result["recorded"].toString(), QString("database"));
        }
    }

    // The station switched off and on again: the chooser's window selects
    // the model of the last run and loads its firmware or package again
    // through the burn page's loaders, so the checksum is that of the file
    // as it is now. What no longer loads is one log line, never a box.
    void remembersTheLastSetUp_data()
    {
        QTest::addColumn<bool>("fromPackage");
        QTest::newRow("firmware file") << false;
        QTest::newRow("configuration package") << true;
    }
    void remembersTheLastSetUp()
    {
        QFETCH(bool, fromPackage);
        // The settings file lies beside the test program and outlives the temporary directory, so
        // an entry from a run that was broken off could still be there.
        forgetStation();
        window->rememberSetUp(); // nothing remembered: nothing changes
        QCOMPARE(child<QComboBox>("mcuType_cBox")->currentIndex(), 0);
        QCOMPARE(log(), QString());
        const QString image = dir->filePath(fromPackage ? "job.pkg" : "fw.bin");
        // Rewrites the same path with a content that depends on the seed, so the remembered path
        // stays valid while the data behind it changes.
        const auto writeImage = [&](int seed) {
            if (fromPackage)
                writeFile("job.pkg", package("[param]\nctype=6\ndNum=1\n[value]\ndNumVal=77\n",
                                             pattern(3000, seed), "01"));
            else
                writeFile("fw.bin", pattern(3000, seed));
        };
        writeImage(1);
        chosen = image;
        // The package selects the model itself through ctype=6; a plain firmware file carries no
        // model, so it is chosen by hand. Both rows end on the same one.
        if (!fromPackage)
            child<QComboBox>("mcuType_cBox")->setCurrentIndex(6);
        click(fromPackage ? "importBtn" : "loadFirmwareFile_pBt");
        QVERIFY(window->programmingSession()->state().firmwareLoaded);
        const QString model = child<QComboBox>("mcuType_cBox")->currentText();
        QCOMPARE(model, QString("KM2B41658"));
        // For a package the field shows the kept copy, yet what is remembered is the package:
        // further down the log names job.pkg, and its new content is loaded.
        const QString firmwareField = fromPackage ? keptFolder + "/DEMO.bin" : image;
        QCOMPARE(text("loadFile_lineEdit"), firmwareField);

        // The file changed meanwhile: the new one is loaded and described.
        writeImage(2);
        closer->seen.clear();
        restartWindow();
        QCOMPARE(closer->seen, QStringList());
        QCOMPARE(child<QComboBox>("mcuType_cBox")->currentText(), model);
        QVERIFY(window->programmingSession()->state().firmwareLoaded);
        QCOMPARE(text("loadFile_lineEdit"), firmwareField);
        // Computed from the second pattern, so a checksum remembered from the first load would
        // fail here.
        QCOMPARE(text("checkSum_lineEdit"),
                 QString::asprintf("%04X", unsigned(crcOf(pattern(3000, 2)))));
        // Just the first 3000 bytes are compared, as the loaded image may be longer than the file.
        QCOMPARE(window->programmingSession()->loadedImage().left(3000), pattern(3000, 2));
        QVERIFY(log().contains(":已重新载入上次的文件：" + QDir::toNativeSeparators(image)));
        // The burn count comes from dNumVal=77, which shows that the package was imported again
        // with its settings and not merely its firmware.
        if (fromPackage)
            QCOMPARE(text("burnTimes_lineEdit"), QString("77"));
        run("offLineDownload_pBt");
        QCOMPARE(vireo.memory().offlineImage, pattern(3000, 2));

        // Grown over the model's limit since: not loaded, said in the log.
        if (fromPackage)
            writeFile("job.pkg", package("[param]\nctype=6\n", pattern(16369), "01"));
        else
            writeFile("fw.bin", pattern(16369));
        restartWindow();
        QCOMPARE(closer->seen, QStringList());
        QCOMPARE(child<QComboBox>("mcuType_cBox")->currentText(), model);
        QVERIFY(!window->programmingSession()->state().firmwareLoaded);
        QCOMPARE(text("loadFile_lineEdit"), QString());
        QCOMPARE(text("fileSizelineEdit"), QString());
        const QString why = fromPackage
                                ? "配置包未导入：配置包中的固件（16369字节）超过KM2B41658的上限"
                                  "（16368字节）。"
                                : "app文件大小超过，请重新载入！";
        // The window is new, so this one line is all that the failed reload may say.
        QCOMPARE(logLines().size(), 1);
        QVERIFY2(logLines().value(0).endsWith(":上次载入的文件未能重新载入：" +
                                              QDir::toNativeSeparators(image) + "（" + why + "）"),
                 qPrintable(log()));

        // Gone since, and a model the box no longer lists: a line each.
        QVERIFY(QFile::remove(image));
        // The temporary object writes its value to the file when it is destroyed at the end of the
        // statement, before the next window reads it.
        QSettings(UpdateSettings::appFilePath(), QSettings::IniFormat)
            .setValue("/station/vireoModel", "KM9");
        restartWindow();
        QCOMPARE(closer->seen, QStringList());
        // An unknown model leaves the box at its first entry. The missing file is still reported,
        // so one failure doesn't hide the other; the model's line comes first.
        QCOMPARE(child<QComboBox>("mcuType_cBox")->currentIndex(), 0);
        QVERIFY(!window->programmingSession()->state().firmwareLoaded);
        QCOMPARE(text("loadFile_lineEdit"), QString());
        QCOMPARE(logLines().size(), 2);
        QVERIFY(logLines().value(0).endsWith(":上次选择的芯片型号KM9已不在型号列表中，未选择。"));
        QVERIFY(logLines().value(1).endsWith(":上次载入的文件已不存在，未载入：" +
                                             QDir::toNativeSeparators(image)));
    }

    // The whole set-up survives an export and an import into a new window on
    // an installation without working folders, with the source files gone:
    // the programmer then gets the same image, record and EEPROM data.
    void roundTripOnFreshStart()
    {
        const QByteArray image = pattern(5000, 9);
        QByteArray eepromText, eepromBytes;
        // Builds the same 128 bytes as text and as data, counting down from 255 to 128, 16 to a
        // line: the first line is "ff fe" and so on to "f0". All values need two hex digits, so no
        // padding is necessary.
        for (int i = 0; i < 128; ++i) {
            eepromText += QByteArray::number(255 - i, 16) + (i % 16 == 15 ? "\n" : " ");
            eepromBytes += char(255 - i);
        }
        child<QComboBox>("mcuType_cBox")->setCurrentIndex(3); // KM2A5207B
        chosen = writeFile("fw.hex", hexrecords::file(image));
        click("loadFirmwareFile_pBt");
        chosen = writeFile("e.txt", eepromText);
        click("loadEepromFile_pBt");
        click("eeprom_checkBox");
        check("autoBurn_checkBox");
        check("burnTimes_checkBox");
        setText("burnTimes_lineEdit", "1000");
        check("rollingCode_checkBox");
        setText("rollinginitial_lineEdit", "87654321");
        setText("stepValue_lineEdit", "1");
        check("restoration_checkBox");
        check("clear_checkBox");
        check("chkBox");
        const QStringList setup = setupShown();
        run("offLineDownload_pBt");
        QVERIFY(log().contains(":下载完成!"));
        // A copy, because the emulator is reset below and then filled again by the second
        // download.
        const emu::VireoMemory first = vireo.memory();
        // The device holds 256 bytes here: the 128 from the text, then zeros.
        QCOMPARE(first.eeprom, eepromBytes + QByteArray(128, '\0'));
        saveAs = dir->filePath("setup.pkg");
        click("exportBtn");
        QCOMPARE(closer->seen, QStringList());

        // Removes every other source the data could come from: window, device memory, working
        // folders and the original files. Only the package is left.
        window.reset();
        vireo.reset();
        freshInstallation();
        for (const char *source : {"fw.hex", "fw.bin", "e.txt"})
            QVERIFY(QFile::remove(dir->filePath(source)));
        // These have the names an import unpacks to and lie next to the package. The import must
        // write to its own folder and leave them as they are, which is checked below.
        for (const char *own : {"vireo.ini", "DEMO.bin", "eeprom.txt"})
            writeFile(own, QByteArray("the operator's ") + own);
        startWindow();

        chosen = saveAs;
        click("importBtn");
        QCOMPARE(closer->seen,
                 QStringList{"提示|配置包已导入：" + QDir::toNativeSeparators(saveAs) +
                             "\n芯片型号：KM2A5207B\n固件：5000字节，校验码" +
                             text("checkSum_lineEdit") + "\nEEPROM：写入|"});
        QCOMPARE(setupShown(), setup);
        QVERIFY(window->programmingSession()->state().firmwareLoaded);
        QVERIFY(window->programmingSession()->state().eepromLoaded);
        QCOMPARE(text("loadFile_lineEdit"), keptFolder + "/DEMO.bin");
        QCOMPARE(text("loadEepromFile_lineEdit"), keptFolder + "/eeprom.txt");
        for (const char *own : {"vireo.ini", "DEMO.bin", "eeprom.txt"})
            QCOMPARE(readAll(dir->filePath(own)), QByteArray("the operator's ") + own);

        run("offLineDownload_pBt");
        QVERIFY(log().contains(":下载完成!"));
        const emu::VireoMemory second = vireo.memory();
        QCOMPARE(second.offlineImage, image);
        // The name differs by design, since the second download has DEMO.bin loaded instead of
        // fw.hex, so the first 19 bytes of the record are skipped.
        QCOMPARE(second.offlineInfo.mid(19), first.offlineInfo.mid(19)); // all but the name
        QCOMPARE(second.lastOfflineOperation, first.lastOfflineOperation);
        QCOMPARE(second.lastModel, first.lastModel);
        QCOMPARE(second.eeprom, first.eeprom);
    }
};

// Creates the QApplication before the test object, which matters because the widgets need it and
// the folder members are filled in the object's constructor.
QTEST_MAIN(TestVireoPackage)
#include "tst_vireo_package.moc"
