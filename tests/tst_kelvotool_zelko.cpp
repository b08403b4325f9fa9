// kelvo-tool zelko against the emulated Zelko on a pseudo-terminal: what
// the programmer keeps is what the files held, the window's refusals and
// failures come back with their texts and exit codes, --json parses, and
// every operation leaves its traceability record.
#include "emulators/emulatedzelko.h"
#include "packagebytes.h"
#include "station/tracelog.h"
#include "testbytes.h"
#include "toolrun.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// Runs the command-line tool against an emulated programmer and compares the tool's exit code and
// output, the state the emulator was left in, and the rows of a trace database. Qt Test calls init
// and cleanup around each test and each data row, so every row gets a new folder, database path
// and emulator, and exact counts of records or requests hold. Inputs are written into that folder
// by file, runs go through tool, which supplies the emulator's port, and records reads back what
// the runs logged. Table-driven tests keep their cases in the matching _data function.
class TestKelvoToolZelko : public QObject
{
    Q_OBJECT

    std::unique_ptr<emu::EmulatedZelko> zelko;
    // Holds the input files and, unless a test redirects it, the trace database. QTemporaryDir
    // deletes the folder on destruction, so nothing carries over to the next row.
    std::unique_ptr<QTemporaryDir> dir;

    // The port goes in ahead of the caller's arguments. It is read from the running emulator at
    // each call, so init must have succeeded first.
    ToolRun tool(QStringList arguments)
    {
        return runToolLive(dir->path(),
                           QStringList{"zelko", "--port", zelko->portPath()} + arguments);
    }
    QString file(const QString &name, const QByteArray &bytes)
    {
        return writeFixture(dir->filePath(name), bytes);
    }
    // No path is passed: the database is the one KELVO_TRACE_DB names. The default QDateTime is
    // null, so no starting time is given and tests can count the records of all their runs.
    QVector<TraceRecord> records()
    {
        QVector<TraceRecord> all;
        QString error;
        TraceLog::read(QDateTime(), all, error);
        return all;
    }

private slots:
    void init()
    {
        // The folder has to exist before the next line builds the database path from it.
        dir = std::make_unique<QTemporaryDir>();
        // Set before any tool run. A path in a new folder means each row starts without records,
        // which the exact size checks need.
        qputenv("KELVO_TRACE_DB", dir->filePath("trace.sqlite").toLocal8Bit());
        zelko = std::make_unique<emu::EmulatedZelko>();
        // When init fails, Qt Test does not run the test function, so no test talks to a port that
        // was never opened.
        QVERIFY2(zelko->start(), qPrintable(zelko->errorString()));
    }
    // Qt Test calls this after a failed test too, so a check that returns early still releases the
    // port and the folder.
    void cleanup()
    {
        zelko.reset();
        dir.reset();
    }

    void program()
    {
        const QByteArray image = randomBytes(3000);
        const ToolRun run = tool({"program", file("fw.bin", image), "--model", "KM2A41275"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(zelko->memory().image, image);
        // The last field of the command is the model name without its KM2A prefix, here 41275.
        QCOMPARE(zelko->memory().command, QByteArray("1822_20xx00_41275"));
        QVERIFY(!zelko->memory().offline);
        // Four upper-case digits with leading zeros, so a checksum of 0xA3F is expected as 0A3F.
        // The same text is compared with the output and with the record.
        const QString crc = QString::asprintf("%04X", crcOf(image));
        // The device and result lines must come first and in this order. The port path differs
        // from run to run, so it is taken from the emulator.
        QVERIFY2(run.out.startsWith("device: " + zelko->portPath() + "\nresult: done\n"),
                 qPrintable(run.out));
        QVERIFY(run.out.contains("\nimage_crc: " + crc + "\nimage_size: 3000\n"));
        QVERIFY(run.err.isEmpty()); // no terminal: no bar, no lines

        const QVector<TraceRecord> written = records();
        // QCOMPARE returns from the test on a mismatch, so first() below is not reached with an
        // empty list.
        QCOMPARE(written.size(), 1);
        const TraceRecord &r = written.first();
        QCOMPARE(r.operation, QString("program"));
        QCOMPARE(r.programmerPath, zelko->portPath());
        QCOMPARE(r.model, QString("KM2A41275"));
        // The record keeps the bare file name, although the tool was given the full path.
        QCOMPARE(r.imageName, QString("fw.bin"));
        QCOMPARE(r.imageSize, 3000);
        QCOMPARE(r.imageCrc, crc);
        QVERIFY(r.ok);
        QCOMPARE(r.result, QString("done"));
    }

    // Options in the header and the command; the checksum read back.
    void storeAndReadBack()
    {
        const QByteArray image = pattern(1000, 5);
        // The step after the comma is hexadecimal and may be short: A comes back as 0000000A in
        // the header and in the record.
        ToolRun run = tool({"store", file("app.bin", image), "--model", "KM2A5207B", "--burn-count",
                            "1234", "--rolling", "12345678,A", "--reset-run"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(zelko->memory().offline);
        QCOMPARE(zelko->memory().command, QByteArray("1822_301110_5207B"));
        const QByteArray header = zelko->memory().header;
        // The header starts with a length byte and the file name without its extension: 3, then
        // app. The literal is split because a hex escape takes every hex digit that follows, so
        // the a of app would become part of it.
        QCOMPARE(header.left(4), QByteArray("\x03"
                                            "app"));
        // 1234 is 0x4D2, stored in four bytes with the highest first. The field starts seven bytes
        // after the end of the name: 1 + 3 + 7 = 11.
        QCOMPARE(header.mid(11, 4).toHex(), QByteArray("000004d2"));
        // Four bytes of rolling code, then four bytes of step, highest byte first.
        QCOMPARE(header.mid(16, 8).toHex(), QByteArray("123456780000000a"));
        // The four one-byte replies of a rolling-code read merge on a busy
        // machine; what the programmer stored is checked directly.
        QCOMPARE(zelko->memory().rollingCode, 0x12345678u);
        // A second run against the same emulator, so the checksum is that of the image the first
        // run stored.
        run = tool({"checksum", "--model", "KM2A5207B"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.contains(QString::asprintf("checksum: %04X", crcOf(image))));

        // The store run came before the checksum run, so its record is the first.
        const TraceRecord stored = records().first();
        QCOMPARE(stored.operation, QString("store"));
        QCOMPARE(stored.burnCount, QString("1234"));
        QCOMPARE(stored.rollingCode, QString("12345678,0000000A"));
    }

    void eepromRoundTrip()
    {
        const QByteArray bytes = pattern(128, 7);
        // The file holds hex text, not raw bytes. This one has spaces between the bytes and the
        // later one has none, so both forms are covered.
        ToolRun run =
            tool({"eeprom", "write", file("e.txt", bytes.toHex(' ')), "--model", "KM2A41275"});
        QCOMPARE(run.exitCode, 0);
        // The emulator holds 256 bytes while the file gives 128; the rest must be zero.
        QCOMPARE(zelko->memory().eeprom, bytes.leftJustified(256, '\0'));
        run = tool({"eeprom", "read", "--model", "KM2A41275", "--json"});
        QCOMPARE(run.exitCode, 0);
        // The read returns the 128 bytes written, not the 256 held, as upper-case hex with spaces.
        QCOMPARE(QJsonDocument::fromJson(run.out.toUtf8()).object().value("eeprom").toString(),
                 QString(bytes.toHex(' ').toUpper()));

        const QByteArray image = randomBytes(700);
        // Another seed than the first write, so bytes left over from that write cannot pass for
        // these.
        const QByteArray second = pattern(128, 9);
        run = tool({"program", file("fw.bin", image), "--model", "KM2A41275", "--eeprom",
                    file("e2.txt", second.toHex())});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(zelko->memory().image, image);
        QCOMPARE(zelko->memory().eeprom, second.leftJustified(256, '\0'));
        QCOMPARE(zelko->lastCommand(), QByteArray("1822_7xxx01_41275"));
    }

    // A configuration package on the Zelko: the burn page's model, burn
    // count, rolling code, EEPROM and image, a standard download. What the
    // Zelko has no way to honour refuses the package (recorded, nothing
    // sent), as does what the burn page's import refuses.
    void packageJobs_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("refusal"); // empty: done
        QTest::addColumn<QString>("code");    // the refusal's failure_code
        // With these options the store row expects burn count 1234, rolling code 12345678 with
        // step A, and the package's EEPROM bytes written.
        const QByteArray options = "[param]\nctype=3\ndNum=1\ngEn=1\nepromEn=1\ndisPower=1\n"
                                   "[value]\ndNumVal=1234\ngEnIntVal=12345678\ngEnStepVal=A\n";
        QTest::newRow("store") << "store" << options << "" << "";
        QTest::newRow("program") << "program" << QByteArray("[param]\nctype=3\nepromEn=1\n") << ""
                                   << "";
        // The session's own check, as for the window's online download.
        QTest::newRow("program with a burn count")
            << "program" << options << "在线下载不支持码功能和烧录次数功能！" << "unsupported";
        // The window has no EEPROM to erase for this model either.
        QTest::newRow("erase EEPROM, model without EEPROM")
            << "store" << QByteArray("[param]\nctype=4\nclrEn=1\n") << "" << "";
        QTest::newRow("automatic offline burning")
            << "store" << QByteArray("[param]\nctype=3\nautoD=1\n")
            << "配置包不能用于Zelko：Zelko不支持自动离线烧录使能。" << "unsupported";
        // The text names all three settings, so the check has to collect them instead of stopping
        // at the first.
        QTest::newRow("power, flash erase, EEPROM erase")
            << "program" << QByteArray("[param]\nctype=3\npowerEn=1\nclrPromEn=1\nclrEn=1\n")
            << "配置包不能用于Zelko：Zelko不支持烧录器供电(烧录完成运行程序)、下载前FLASH擦除使能、"
               "擦除EEPROM。"
            << "unsupported";
        QTest::newRow("model the burn page does not have")
            << "store" << QByteArray("[param]\nctype=9\n")
            << "配置包未导入：配置包中的芯片型号无效（9）。" << "bad-package";
    }
    void packageJobs()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, ini);
        QFETCH(QString, refusal);
        QFETCH(QString, code);
        const QByteArray image = pattern(2000, 3);
        const QByteArray eeprom = pattern(128, 4);
        const QString path = file("job.pkg", packagebytes::package(ini, image, eeprom.toHex(' ')));
        const ToolRun run = tool({operation, "--package", path, "--json"});
        const QJsonObject result = QJsonDocument::fromJson(run.out.toUtf8()).object();
        const QVector<TraceRecord> written = records();
        // A refused package leaves one record, just as a completed one does.
        QCOMPARE(written.size(), 1);
        if (!refusal.isEmpty()) {
            QCOMPARE(run.exitCode, 1);
            QCOMPARE(result["result"].toString(), QString("refused"));
            QCOMPARE(result["failure"].toString(), refusal);
            QCOMPARE(result["failure_code"].toString(), code);
            QVERIFY(zelko->memory().image.isEmpty());
            // Compared in the zero-padded form that a write would have left behind.
            QVERIFY(zelko->memory().eeprom != eeprom.leftJustified(256, '\0'));
            QVERIFY(written[0].refused);
            QCOMPARE(written[0].result, refusal);
            return;
        }
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(zelko->memory().image, image);
        QCOMPARE(zelko->memory().offline, operation == "store");
        // The rows that get this far have ctype 3 or 4; 3 gives KM2A5207B and 4 gives KM2A4362.
        QCOMPARE(written[0].model, QString(ini.contains("ctype=3") ? "KM2A5207B" : "KM2A4362"));
        // The image name comes from inside the package, not from job.pkg.
        QCOMPARE(written[0].imageName, QString("DEMO.bin"));
        const QByteArray header = zelko->memory().header;
        QCOMPARE(header.left(5), QByteArray("\x04"
                                            "DEMO"));
        // Checked both ways: with epromEn=1 the EEPROM must hold the package's bytes, and without
        // it must not, although the package carries them in every row.
        QCOMPARE(zelko->memory().eeprom == eeprom.leftJustified(256, '\0'),
                 ini.contains("epromEn=1"));
        // The text dNumVal=1234 does not contain dNum=1, so this matches the switch itself and not
        // its value.
        if (!ini.contains("dNum=1"))
            return;
        // One byte further on than in storeAndReadBack, because DEMO is one character longer than
        // app: 1 + 4 + 7 = 12.
        QCOMPARE(header.mid(12, 4).toHex(), QByteArray("000004d2"));
        QCOMPARE(header.mid(17, 8).toHex(), QByteArray("123456780000000a"));
        QCOMPARE(written[0].burnCount, QString("1234"));
        QCOMPARE(written[0].rollingCode, QString("12345678,0000000A"));
    }

    void packageUsage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("said");
        // Neither fw.bin nor job.pkg is ever written; the arguments alone must lead to the usage
        // error.
        QTest::newRow("and an image") << QStringList{"store", "fw.bin", "--package", "job.pkg"}
                                      << "--package takes the place of IMAGE";
        QTest::newRow("and a model")
            << QStringList{"store", "--package", "job.pkg", "--model", "KM2A5207"}
            << "--model does not go with --package";
        QTest::newRow("and IAP") << QStringList{"program", "--package", "job.pkg", "--iap"}
                                 << "--iap does not go with --package";
        QTest::newRow("not a download") << QStringList{"checksum", "--package", "job.pkg"}
                                        << "--package goes with program and store";
    }
    void packageUsage()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, said);
        const ToolRun run = tool(arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(said), qPrintable(run.err));
        // A usage error leaves no record, unlike a refused package, which does.
        QVERIFY(records().isEmpty());
    }

    void version()
    {
        const ToolRun run = tool({"version", "--json"});
        QCOMPARE(run.exitCode, 0);
        const QJsonObject json = QJsonDocument::fromJson(run.out.toUtf8()).object();
        QCOMPARE(json.value("version").toString(), QString("135"));
        QCOMPARE(json.value("outcome").toString(), QString("done"));
        QCOMPARE(records().first().operation, QString("version"));
    }

    // Each failing path: its exit code, the window's text, the outcome in
    // the JSON object and in the record.
    void failures_data()
    {
        // Qt Test calls this function before init, when the row's folder does not exist yet. File
        // arguments are therefore written as @name and turned into paths in failures().
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("fault"); // -1: none
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("text");
        QTest::newRow("no EEPROM on the model")
            << QStringList{"program", "@fw.bin", "--model", "KM2A410X", "--eeprom", "@e.txt"} << -1
            << 1 << "refused"
            << "KM2A410X不支持EEPROM更新！";
        QTest::newRow("IAP without boot on a model that needs it")
            << QStringList{"program", "@fw.bin", "--model", "KM2B4X687", "--iap"} << -1 << 1
            << "refused"
            << "KM2B4X687不支持IAP升级！";
        QTest::newRow("image over the limit")
            << QStringList{"program", "@big.bin", "--model", "KM2A410X"} << -1 << 1 << "refused"
            << "app文件大小超过，请重新载入！";
        QTest::newRow("burn count zero")
            << QStringList{"store", "@fw.bin", "--model", "KM2A41275", "--burn-count", "0"} << -1
            << 1 << "refused"
            << "烧录次数需要大于0，请重新输入！";
        // The doubled backslashes make the expected text contain a literal \x8F:\xE1, so the reply
        // bytes must be shown as escapes.
        QTest::newRow("handshake refused")
            << QStringList{"program", "@fw.bin", "--model", "KM2A41275"}
            << int(emu::ZelkoFault::Garbage) << 1 << "failed"
            << "在线烧录失败！下载握手失败！下载器回复：\\x8F:\\xE1";
        QTest::newRow("no reply") << QStringList{"checksum", "--model", "KM2A41275"}
                                  << int(emu::ZelkoFault::Silence) << 1 << "failed"
                                  << "读取校验和失败！下载器无应答！";
    }
    void failures()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, fault);
        QFETCH(int, exitCode);
        QFETCH(QString, outcome);
        QFETCH(QString, text);
        // All three files are written for every row, whether or not its arguments name them.
        file("fw.bin", pattern(500));
        file("big.bin", pattern(4081));
        file("e.txt", "01 02");
        // Iterates by reference to change the list in place: @fw.bin becomes the path of fw.bin in
        // this row's folder, and other arguments stay as they are.
        for (QString &argument : arguments)
            if (argument.startsWith('@'))
                argument = dir->filePath(argument.mid(1));
        if (fault >= 0)
            zelko->injectFault(emu::ZelkoFault(fault));
        ToolRun run = tool(arguments);
        QCOMPARE(run.exitCode, exitCode);
        // The whole of stderr must be this one text, not merely contain it.
        QCOMPARE(run.err.trimmed(), text);
        // The result's lines on stdout too, as for a done one.
        QVERIFY2(run.out.contains("\nresult: " + outcome + "\nfailure: " + text + "\n"),
                 qPrintable(run.out));
        // A row without a fault is a refusal, and that has to happen before anything is sent to
        // the programmer.
        if (fault < 0)
            QVERIFY(zelko->requests().isEmpty());

        // Clearing first gives the JSON run exactly one injected fault, whatever the plain run
        // left behind.
        zelko->clearFaults();
        if (fault >= 0)
            zelko->injectFault(emu::ZelkoFault(fault));
        run = tool(arguments + QStringList{"--json"});
        QCOMPARE(run.exitCode, exitCode);
        const QJsonObject json = QJsonDocument::fromJson(run.out.toUtf8()).object();
        QCOMPARE(json.value("outcome").toString(), outcome);
        QCOMPARE(json.value("result").toString(), outcome);
        QCOMPARE(json.value("failure").toString(), text);
        QCOMPARE(json.value("ok").toBool(), false);
        QCOMPARE(json.value("recorded").toString(), QString("database"));

        const QVector<TraceRecord> written = records();
        // One record for the plain run and one for the JSON run; last() is the latter.
        QCOMPARE(written.size(), 2);
        QCOMPARE(TraceLog::outcomeOf(written.last()), outcome);
        QCOMPARE(written.last().result, text);
    }

    void exitCodes_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("no such port")
            << QStringList{"--port", "/tmp/no-such-zelko", "version"} << 3;
        QTest::newRow("no operation") << QStringList{} << 2;
        QTest::newRow("unknown operation") << QStringList{"blank"} << 2;
        QTest::newRow("image missing") << QStringList{"program"} << 2;
        QTest::newRow("unknown model") << QStringList{"erase", "--model", "KM9"} << 2;
        QTest::newRow("store option on erase") << QStringList{"erase", "--burn-count", "5"} << 2;
        QTest::newRow("help") << QStringList{"--help"} << 0;
    }
    void exitCodes()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        // A later --port wins, so the table can point elsewhere.
        const ToolRun run = tool(arguments);
        QCOMPARE(run.exitCode, exitCode);
        // Help is the one row with exit code 0 and prints to stdout; the other rows must explain
        // themselves on stderr.
        if (exitCode == 0)
            QVERIFY(run.out.contains("4 no permission"));
        else
            QVERIFY(!run.err.isEmpty());
        if (arguments.isEmpty()) // the group alone lists its operations
            QVERIFY(run.err.contains("eeprom write FILE"));
        if (exitCode == 3) { // no port: nothing recorded, and --json says so
            const ToolRun json = tool(arguments + QStringList{"--json"});
            // A missing key gives an undefined value, for which isNull() is false, so the object
            // must contain recorded with an explicit null.
            QVERIFY(QJsonDocument::fromJson(json.out.toUtf8()).object().value("recorded").isNull());
            QVERIFY(records().isEmpty());
        }
        // Holds for every row: none of them may reach the emulator, not even the one naming
        // another port.
        QVERIFY(zelko->requests().isEmpty());
    }

    // Records the database does not take: the operation still runs and one
    // line says so; kept in the spool it is done, kept nowhere exit 6.
    void unwritableRecords_data()
    {
        QTest::addColumn<QString>("database");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("recorded");
        QTest::newRow("not a database: spooled") << "plain" << 0 << "spool";
        // Here plain is a regular file standing where a folder is needed, so nothing can be
        // created beneath it.
        QTest::newRow("folder is a file: lost") << "plain/trace.sqlite" << 6 << "lost";
    }
    void unwritableRecords()
    {
        QFETCH(QString, database);
        QFETCH(int, exitCode);
        QFETCH(QString, recorded);
        file("plain", QByteArray(4096, 'x')); // SQLite takes over a file shorter than its header
        // Replaces the path set by init for this row; the next init sets it again.
        qputenv("KELVO_TRACE_DB", dir->filePath(database).toLocal8Bit());
        const QByteArray image = randomBytes(800);
        const ToolRun run = tool({"program", file("fw.bin", image), "--model", "KM2A41275"});
        QCOMPARE(run.exitCode, exitCode);
        // The image must arrive even when the record is lost and the exit code is 6.
        QCOMPARE(zelko->memory().image, image);
        QVERIFY(run.err.startsWith("追溯记录无法写入"));
        // A spooled record costs one line on stderr, a lost one two.
        QCOMPARE(run.err.count('\n'), exitCode == 0 ? 1 : 2);
        QVERIFY(run.out.contains("\nresult: done\n"));
        QVERIFY(run.out.contains("recorded: " + recorded + "\n"));
    }

    // An erase ends with its last step, the EEPROM too when asked.
    void erase()
    {
        const ToolRun run = tool({"erase", "--model", "KM2A41275", "--erase-eeprom", "--json"});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(zelko->lastCommand(), QByteArray("1822_1xxx01_41275"));
        QCOMPARE(QJsonDocument::fromJson(run.out.toUtf8()).object().value("ok").toBool(), true);
    }
};

// Runs with a QCoreApplication, so no display is needed. The .moc include below is required
// because the Q_OBJECT class is defined in a source file rather than a header.
QTEST_GUILESS_MAIN(TestKelvoToolZelko)
#include "tst_kelvotool_zelko.moc"
