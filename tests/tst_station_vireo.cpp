// The programming session run without a window, in this process against
// the emulated programmers: what reaches the programmer, several at once,
// the difference between no programmer and no permission, and the record
// each operation leaves.
#include "emulators/emulatedvireo.h"
#include "emulators/vireowire.h"
#include "packagebytes.h"
#include "platform/language.h"
#include "production/models.h"
#include "station/headlessvireo.h"
#include "station/imagejobs.h"
#include "station/tracelog.h"
#include "vireo/hiddevice.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using Station::HeadlessVireo;
using Station::Job;
using Station::Operation;
using Station::Result;

namespace {

// Test image whose byte depends on its block as well as its offset: byte 1 is 13, byte 256 is 3328
// + 1, kept to 8 bits as 1 where byte 0 is 0. Without the i / 256 term each 256-byte block would
// be the same, and a block written to a neighbour's place would still compare equal.
QByteArray imageBytes(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 13 + i / 256) & 0xFF);
    return bytes;
}

// Low byte first: 40 1F reads as 0x1F40, 8000. The uint8_t casts keep a byte of 0x80 or more from
// being sign-extended into the high half. The caller must leave two bytes from at on.
uint16_t le16(const QByteArray &bytes, int at)
{
    return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
}

// Two le16 halves, the low one first: D2 04 00 00 is 1234. The high half is widened before the
// shift so that its top bit does not land in the sign of an int.
uint32_t le32(const QByteArray &bytes, int at)
{
    return le16(bytes, at) | uint32_t(le16(bytes, at + 2)) << 16;
}

// Runs the operation on every handle at once and waits for each result.
QList<Result> runAll(const QList<HidHandle> &handles, Operation operation, Job job)
{
    // Declared before the spies, so destroyed after them. The objects stay behind pointers because
    // a QObject can be neither copied nor moved when the vector grows.
    std::vector<std::unique_ptr<HeadlessVireo>> runs;
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (const HidHandle &handle : handles) {
        runs.push_back(std::make_unique<HeadlessVireo>(handle));
        // Connected before any run starts, so an ended emitted from within start is counted too.
        spies.push_back(std::make_unique<QSignalSpy>(runs.back().get(), &HeadlessVireo::ended));
    }
    job.operation = operation;
    for (auto &run : runs)
        run->start(job);
    QList<Result> results;
    for (auto &spy : spies) {
        // wait reports a signal that arrives during the call. A run that ended while an earlier
        // one was awaited has its signal in the spy already, hence isEmpty first. The 20 seconds
        // count anew for each run, and one that runs out gives an empty list for all of them.
        if (spy->isEmpty() && !spy->wait(20000))
            return {};
        // The result is the first argument of the first ended. Results keep the order of the
        // handles, whichever run finishes first, so callers may index them by programmer.
        results << spy->first().first().value<Result>();
    }
    return results;
}

} // namespace

// The tests share the job and image made in initTestCase, one trace database and the emulated
// programmers, which are reached through static calls. A test that needs another job changes a
// copy; what it does to the programmers is undone by init before the next test or data row.
class TestStationVireo : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    Job job;
    QByteArray image = imageBytes(8000);

    HidHandle open(int index)
    {
        return HidDevice::openPath(emu::EmulatedVireo::device(index).path());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // Set before any operation runs, so the records go to the temporary folder.
        qputenv("KELVO_TRACE_DB", dir.filePath("trace.sqlite").toLocal8Bit());
        // The name without its suffix is the image name recordsOfEachOutcome expects in the trace.
        QFile file(dir.filePath("fw.bin"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(image);
        file.close();
        job.model = Production::modelNamed("KM2A5207");
        job.imagePath = file.fileName();
    }

    void init()
    {
        // Tests detach programmers, deny opening them and plant faults, so each starts again from
        // three attached and reset.
        emu::EmulatedVireo::setAttached(3);
        for (int i = 0; i < 3; ++i)
            emu::EmulatedVireo::device(i).reset();
    }

    void cleanupTestCase() { emu::EmulatedVireo::setAttached(1); }

    // The image lands in the programmer's flash, and the information record
    // before it carries its length and CRC as the programmer computes them.
    void programWritesTheImage()
    {
        const QList<Result> results = runAll({open(0)}, Operation::Program, job);
        QCOMPARE(results.size(), 1);
        QVERIFY2(results[0].ok(), qPrintable(results[0].text()));
        const emu::VireoMemory memory = emu::EmulatedVireo::device(0).memory();
        QCOMPARE(memory.flash.left(image.size()), image);
        QCOMPARE(le16(memory.lastInfo, 19), uint16_t(image.size()));
        QCOMPARE(le16(memory.lastInfo, 21), emu::crc16Xmodem(image));
        // Four digits with leading zeros: a CRC of 0xA2B reads "0A2B".
        QCOMPARE(results[0].imageCrc, QString::asprintf("%04X", emu::crc16Xmodem(image)));
    }

    // A configuration package as the job: the model its index names on the
    // burn page, and its options, image and EEPROM data in what the
    // programmer keeps.
    void packageJobs_data()
    {
        // The enum travels as int, which QTest can store in a column without a metatype of its
        // own, and is cast back in the test.
        QTest::addColumn<int>("operation");
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("eepromWritten");
        // dNumVal is decimal while gEnIntVal is hexadecimal without a prefix: 1A2B is expected as
        // 0x1A2B. clrPromEn stands for erasing the flash, clrEn in the rows below for erasing the
        // EEPROM.
        const QByteArray all = "[param]\nctype=3\nautoD=1\ndNum=1\ngEn=1\nepromEn=1\npowerEn=1\n"
                               "clrPromEn=1\n[value]\ndNumVal=1234\ngEnIntVal=1A2B\n"
                               "gEnStepVal=3\ncheckVal=FFFF\n";
        QTest::newRow("store, every option") << int(Operation::Store) << all << "KM2A5207B" << true;
        QTest::newRow("program, every option")
            << int(Operation::Program) << all << "KM2A5207B" << true;
        // Erasing the EEPROM unchecks writing it, as on the burn page.
        QTest::newRow("store, EEPROM erased")
            << int(Operation::Store) << QByteArray("[param]\nctype=2\nepromEn=1\nclrEn=1\n")
            << "KM2A5207" << false;
        // A model without EEPROM neither writes nor erases it.
        QTest::newRow("store, model without EEPROM")
            << int(Operation::Store) << QByteArray("[param]\nctype=4\nepromEn=1\nclrEn=1\n")
            << "KM2A4362" << false;
    }
    void packageJobs()
    {
        QFETCH(int, operation);
        QFETCH(QByteArray, ini);
        QFETCH(QString, model);
        QFETCH(bool, eepromWritten);
        const QByteArray fw = imageBytes(3000);
        // The text holds the 128 values 80 to ff. The expected memory has them side by side from
        // address 0, or for the KM2A5207 at even addresses, 0x81 at byte 2; the bytes between and
        // after stay zero.
        QByteArray eepromText, eeprom(256, '\0');
        for (int i = 0; i < 128; ++i) {
            eepromText += QByteArray::number(0x80 + i, 16) + ' ';
            eeprom[model == "KM2A5207" ? 2 * i : i] = char(0x80 + i);
        }
        // Each row reuses this path; opening it WriteOnly empties the package of the row before.
        const QString path = dir.filePath("job.pkg");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(packagebytes::package(ini, fw, eepromText));
        file.close();

        Station::PackageJob packaged =
            Station::jobFromPackage(path, Operation(operation), Station::Programmer::Vireo);
        // A failed check leaves the function, so the model pointer below is followed only for an
        // accepted package.
        QVERIFY2(packaged.ok(), qPrintable(packaged.refusal));
        QCOMPARE(QString(packaged.job.model->name), model);
        const QList<Result> results = runAll({open(0)}, Operation(operation), packaged.job);
        QCOMPARE(results.size(), 1);
        QVERIFY2(results[0].ok(), qPrintable(results[0].text()));
        const emu::VireoMemory memory = emu::EmulatedVireo::device(0).memory();
        // Marks the two rows with the full ini; the others expect zeros and an empty burn count.
        const bool every = ini.contains("autoD=1");
        // Store leaves its information record with the offline data, Program in the last one
        // received. The offsets below hold for both.
        const QByteArray info =
            Operation(operation) == Operation::Store ? memory.offlineInfo : memory.lastInfo;
        QCOMPARE(memory.lastModel, int(packaged.job.model->vireoNumber));
        QCOMPARE(le32(info, 23), every ? 1234u : 0u);
        QCOMPARE(le32(info, 27), every ? 0x1A2Bu : 0u);
        QCOMPARE(le32(info, 31), every ? 3u : 0u);
        QCOMPARE(int(info[35]), int(every)); // automatic offline burning
        QCOMPARE(int(info[36]), int(every)); // the target powered
        QCOMPARE(int(info[37]), int(eepromWritten));
        // The EEPROM erase flag, expected in the ctype=2 row alone: the ctype=4 row asks for it as
        // well, but its model has no EEPROM.
        QCOMPARE(int(info[51]), int(ini.contains("ctype=2\nepromEn=1\nclrEn=1")));
        if (Operation(operation) == Operation::Store) {
            QCOMPARE(memory.offlineImage.left(fw.size()), fw);
            QCOMPARE(int(info[50]), int(every)); // the flash erased before each burn
        } else {
            QCOMPARE(memory.flash.left(fw.size()), fw);
        }
        // Compares the whole memory: equal where it was written, and different in the rows that
        // must not write it.
        QCOMPARE(memory.eeprom == eeprom, eepromWritten);
        QCOMPARE(results[0].burnCount, every ? QString("1234") : QString());
        QCOMPARE(results[0].imageName, QString("DEMO"));

        // The unpacked files live as long as the job's folder is kept.
        const QString unpacked = packaged.files->path();
        QVERIFY(QFileInfo(packaged.job.imagePath).isFile());
        packaged.files.reset();
        QVERIFY(!QFileInfo::exists(unpacked));
    }

    // One refuses a record mid-transfer, one is pulled out mid-transfer:
    // the third programs its chip whole, and each result is its own.
    void gangKeepsTheOthersWhole()
    {
        for (int i = 0; i < 3; ++i)
            emu::EmulatedVireo::device(i).setPaced(true);
        emu::EmulatedVireo::device(0).injectFaultAfter(19, emu::Fault::BadStatus);
        emu::EmulatedVireo::device(1).removeAfterReports(60);
        const QList<Result> results = runAll({open(0), open(1), open(2)}, Operation::Program, job);
        QCOMPARE(results.size(), 3);
        QCOMPARE(results[0].ok(), false);
        // The two texts differ in their exclamation marks as well, ASCII here and full-width in
        // the next, and are compared exactly.
        QCOMPARE(results[0].text(), QString("下载失败!"));
        QCOMPARE(results[1].ok(), false);
        QCOMPARE(results[1].text(), QString("更新失败！"));
        QVERIFY2(results[2].ok(), qPrintable(results[2].text()));
        QCOMPARE(emu::EmulatedVireo::device(2).memory().flash.left(image.size()), image);
        QVERIFY(emu::EmulatedVireo::device(0).memory().flash.left(image.size()) != image);
    }

    void openFailures_data()
    {
        QTest::addColumn<int>("attached");
        QTest::addColumn<int>("denied"); // index, -1 for none
        QTest::addColumn<int>("listed");
        QTest::addColumn<int>("why"); // HidOpenFailure after hid_open failed
        QTest::newRow("none") << 0 << -1 << 0 << int(HidOpenFailure::NotFound);
        QTest::newRow("first denied") << 1 << 0 << 1 << int(HidOpenFailure::NoPermission);
        // Here open() has a first programmer to turn to; why counts only if open() fails.
        QTest::newRow("second of two denied") << 2 << 1 << 2 << int(HidOpenFailure::None);
    }
    void openFailures()
    {
        QFETCH(int, attached);
        QFETCH(int, denied);
        QFETCH(int, listed);
        QFETCH(int, why);
        emu::EmulatedVireo::setAttached(attached);
        if (denied >= 0)
            emu::EmulatedVireo::device(denied).setOpenable(false);
        // A programmer that may not be opened is still listed, which is what tells missing
        // permission from a missing programmer.
        QCOMPARE(HidDevice::enumerate().size(), listed);
        HidOpenFailure failure = HidOpenFailure::None;
        for (int i = 0; i < attached; ++i) {
            const HidHandle handle =
                HidDevice::openPath(emu::EmulatedVireo::device(i).path(), &failure);
            QCOMPARE(bool(handle), i != denied);
            QCOMPARE(failure, i == denied ? HidOpenFailure::NoPermission : HidOpenFailure::None);
            if (handle)
                QCOMPARE(handle->serial(), emu::EmulatedVireo::device(i).serial());
        }
        // A path that is not attached gives Failed, while open() with nothing attached gives
        // NotFound. This also shows that failure is overwritten, as a denied row leaves
        // NoPermission in it.
        QVERIFY(!HidDevice::openPath("emulated-vireo-9", &failure));
        QCOMPARE(failure, HidOpenFailure::Failed);
        if (!HidDevice::open())
            QCOMPARE(int(HidDevice::whyNotOpened()), why);
    }

    // A done, a failed and a refused operation each leave one record.
    void recordsOfEachOutcome()
    {
        // Earlier tests write to the same database. Their records are counted here and skipped
        // below, which relies on read returning the older ones first.
        QVector<TraceRecord> before;
        QString error;
        QVERIFY(TraceLog::read(QDateTime(), before, error));
        // Stops the first run only: the third, with the same job and handle, has to succeed.
        emu::EmulatedVireo::device(0).injectFaultAfter(10, emu::Fault::BadStatus);
        Job refused = job;
        // A limited burn count of 0 is turned down, and has to come back as refused rather than as
        // a plain failure.
        refused.burnLimit = true;
        refused.burnCount = "0";
        const HidHandle handle = open(0);
        QCOMPARE(runAll({handle}, Operation::Program, job).value(0).ok(), false);
        QCOMPARE(runAll({handle}, Operation::Program, refused).value(0).refused(), true);
        QCOMPARE(runAll({handle}, Operation::Program, job).value(0).ok(), true);

        QVector<TraceRecord> records;
        QVERIFY(TraceLog::read(QDateTime(), records, error));
        records = records.mid(before.size());
        QCOMPARE(records.size(), 3);
        QCOMPARE(records[0].result, QString("下载失败!"));
        QCOMPARE(records[1].refused, true);
        QCOMPARE(records[1].result, QString("烧录次数需要大于0，请重新输入！"));
        QCOMPARE(records[2].ok, true);
        // The refused operation too has to name its programmer and firmware. Paths and serials
        // count from 1, so device(0) is emulated-vireo-1.
        for (const TraceRecord &r : records) {
            QCOMPARE(r.operation, QString("program"));
            QCOMPARE(r.programmerPath, QString("emulated-vireo-1"));
            QCOMPARE(r.programmerSerial, QString("EMU0001"));
            QCOMPARE(r.programmerFirmware, QString("142"));
            QCOMPARE(r.model, QString("KM2A5207"));
        }
        QCOMPARE(records[2].imageName, QString("fw"));
        QCOMPARE(records[2].imageSize, qint64(image.size()));
    }

    // The worker's lines are in the language shown; the values read back
    // from them, and a store's check against its image, are the same in both.
    void readBackInEitherLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("Chinese") << "zh";
        QTest::newRow("English") << "en";
    }
    void readBackInEitherLanguage()
    {
        QFETCH(QString, language);
        QVERIFY(Language::apply(language));
        const HidHandle handle = open(0);
        const QString crc = QString::asprintf("%04X", emu::crc16Xmodem(image));
        // Has to come before the programming: the chip is blank after init's reset, and the same
        // check afterwards must say otherwise.
        const Result blank = runAll({handle}, Operation::BlankCheck, job).value(0);
        QVERIFY(runAll({handle}, Operation::Program, job).value(0).ok());
        const Result notBlank = runAll({handle}, Operation::BlankCheck, job).value(0);
        Job verified = job;
        verified.verify = true;
        const Result stored = runAll({handle}, Operation::Store, verified).value(0);
        const Result checksum = runAll({handle}, Operation::Checksum, job).value(0);
        const Result rolling = runAll({handle}, Operation::RollingCode, job).value(0);
        // Put back before the comparisons, since one that fails leaves the function and other
        // tests expect Chinese texts.
        Language::apply(QStringLiteral("zh"));

        QCOMPARE(blank.value, QString("blank"));
        QCOMPARE(notBlank.value, QString("not blank"));
        QVERIFY2(stored.ok(), qPrintable(stored.text()));
        QCOMPARE(stored.value, crc);
        QCOMPARE(checksum.value, crc);
        QCOMPARE(rolling.value, QString("12345678"));
    }
};

// No window is needed, but the spies wait in an event loop, which the QCoreApplication made here
// provides.
QTEST_GUILESS_MAIN(TestStationVireo)
#include "tst_station_vireo.moc"
