// kelvo-tool vireo against the demo build's emulated programmers: how many
// are attached, which one may not be opened, which one fails or is pulled in
// the middle of a transfer are set through the demo's environment.
#include "emulators/vireowire.h"
#include "packagebytes.h"
#include "platform/programmerlock.h"
#include "toolrun.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// 8000 bytes: 32 data records, so a fault at request 20 lands mid-transfer.
QByteArray imageBytes()
{
    QByteArray bytes(8000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7 + i / 256) & 0xFF);
    return bytes;
}

QList<QJsonObject> jsonLines(const QString &out)
{
    QList<QJsonObject> objects;
    for (const QString &line : out.split('\n', Qt::SkipEmptyParts))
        objects << QJsonDocument::fromJson(line.toUtf8()).object();
    return objects;
}

QString crcText(const QByteArray &bytes)
{
    return QString::asprintf("%04X", unsigned(emu::crc16Xmodem(bytes)));
}

// What an emulated programmer told to keep a differing image stores.
QByteArray storedDiffering(QByteArray image)
{
    image[0] = char(~image[0]);
    return image;
}

const char InterruptedText[] = "操作被中断（信号 15）";

} // namespace

class TestKelvoToolVireo : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    ToolRun run(const QStringList &arguments, const QStringList &environment = {})
    {
        return runTool(dir.path(), arguments, environment);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QFile image(dir.filePath("fw.bin"));
        QVERIFY(image.open(QIODevice::WriteOnly));
        image.write(imageBytes());
        image.close();
        QFile eeprom(dir.filePath("e.txt"));
        QVERIFY(eeprom.open(QIODevice::WriteOnly));
        eeprom.write("00112233");
        // Burn count 5, SN 01..08, then the image.
        QFile blx(dir.filePath("fw.blx"));
        QVERIFY(blx.open(QIODevice::WriteOnly));
        blx.write(QByteArray::fromHex("000000050102030405060708") + imageBytes());
        // Store KM2A5207B with a burn limit and a rolling code; a model
        // index the burn page does not have.
        QFile job(dir.filePath("job.pkg"));
        QVERIFY(job.open(QIODevice::WriteOnly));
        job.write(packagebytes::package("[param]\nctype=3\ndNum=1\ngEn=1\n[value]\ndNumVal=500\n"
                                        "gEnIntVal=1A\ngEnStepVal=2\n",
                                        imageBytes(), "00"));
        job.close();
        QFile odd(dir.filePath("odd.pkg"));
        QVERIFY(odd.open(QIODevice::WriteOnly));
        odd.write(packagebytes::package("[param]\nctype=9\n", imageBytes(), "00"));
        odd.close();
        QFile notAFolder(dir.filePath("file"));
        QVERIFY(notAFolder.open(QIODevice::WriteOnly));
        QFile empty(dir.filePath("empty.bin"));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        // Programmer firmware: signed with the demo key the demo tool trusts,
        // unsigned, and carrying another file's signature.
        QFile big(dir.filePath("big.bin"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        big.write(QByteArray(70000, char(0x5A)));
        big.close();
        QVERIFY(QFile::copy(dir.filePath("fw.bin"), dir.filePath("signed.bin")));
        QVERIFY(QFile::copy(dir.filePath("fw.bin"), dir.filePath("unsigned.bin")));
        QVERIFY(QFile::copy(dir.filePath("big.bin"), dir.filePath("forged.bin")));
        const QString key = KELVO_DEMO_UPDATE_ROOT "/keys/DEMO-ONLY-update-key.pem";
        QCOMPARE(run({"sign", "--key", key, "signed.bin"}).exitCode, 0);
        QVERIFY(QFile::copy(dir.filePath("signed.bin.sig"), dir.filePath("forged.bin.sig")));
    }

    // The records a database holds, oldest first.
    QJsonArray records(const QString &database)
    {
        const ToolRun exported = run({"log", "export", "--json"}, {"KELVO_TRACE_DB=" + database});
        if (exported.exitCode != 0)
            return {};
        return QJsonDocument::fromJson(exported.out.toUtf8()).array();
    }

    // The programmer's answer is checked by the emulator too: it refuses an
    // image whose header's length or CRC does not match what arrived.
    void programOne()
    {
        const ToolRun r = run({"vireo", "program", "fw.bin", "--model", "KM2A5207"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err, QString());
        QVERIFY2(r.out.startsWith("device: emulated-vireo-1\nserial: EMU0001\nresult: done\n"),
                 qPrintable(r.out));
        // The file's CRC, named so: nothing was read back.
        QVERIFY(r.out.contains("image_crc: " + crcText(imageBytes()) + "\nimage_size: 8000\n"));
        QVERIFY(r.out.endsWith("recorded: database\n"));
    }

    void exitCodes_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said"); // on stdout or stderr

        const QStringList program{"vireo", "program", "fw.bin", "--model", "KM2A5207"};
        QTest::newRow("done") << program << QStringList() << 0 << "result: done";
        QTest::newRow("group alone")
            << QStringList{"vireo"} << QStringList() << 2 << "  program IMAGE --model M";
        QTest::newRow("nested group")
            << QStringList{"vireo", "eeprom"} << QStringList() << 2 << "  write FILE --model M";
        QTest::newRow("no image") << QStringList{"vireo", "program", "--model", "KM2A5207"}
                                  << QStringList() << 2 << "takes 1 file";
        QTest::newRow("no model") << QStringList{"vireo", "program", "fw.bin"} << QStringList() << 2
                                  << "needs --model";
        QTest::newRow("unknown model")
            << QStringList{"vireo", "program", "fw.bin", "--model", "KM9"} << QStringList() << 2
            << "unknown model";
        QTest::newRow("rolling without step")
            << program + QStringList{"--rolling", "12"} << QStringList() << 2 << "INIT,STEP";
        QTest::newRow("burn count refused")
            << program + QStringList{"--count", "0"} << QStringList() << 1
            << "failure: 烧录次数需要大于0，请重新输入！";
        QTest::newRow("model without EEPROM")
            << QStringList{"vireo", "program", "fw.bin", "--model", "KM2A4362", "--eeprom", "e.txt"}
            << QStringList() << 1 << "failure: KM2A4362不支持EEPROM更新！";
        QTest::newRow("too large for the model")
            << QStringList{"vireo", "program", "fw.bin", "--model", "KM2A41093"} << QStringList()
            << 1 << "failure: app文件大小超过，请重新载入！ / 请打开需要下载的固件!";
        QTest::newRow("missing image")
            << QStringList{"vireo", "program", "none.bin", "--model", "KM2A5207"} << QStringList()
            << 1 << "result: refused";
        QTest::newRow("no programmer")
            << program << QStringList{"KELVO_EMULATED_VIREOS=0"} << 3 << "no Vireo programmer";
        QTest::newRow("device not attached")
            << program + QStringList{"--device", "emulated-vireo-9"} << QStringList() << 3
            << "result: no-programmer";
        QTest::newRow("no permission") << program << QStringList{"KELVO_EMULATED_VIREO_DENIED=1"}
                                       << 4 << "70-kelvo-vireo.rules";
        QTest::newRow("status refusal mid-transfer")
            << program << QStringList{"KELVO_EMULATED_VIREO_FAIL=1:20"} << 1
            << "failure: 下载失败!";
        const QStringList package{"vireo", "store", "--package", "job.pkg"};
        QTest::newRow("package") << package << QStringList() << 0 << "model: KM2A5207B";
        QTest::newRow("package refused")
            << QStringList{"vireo", "program", "--package", "odd.pkg"} << QStringList() << 1
            << "failure: 配置包未导入：配置包中的芯片型号无效（9）。";
        QTest::newRow("package and image")
            << package + QStringList{"fw.bin"} << QStringList() << 2 << "takes the place of IMAGE";
        QTest::newRow("package and model") << package + QStringList{"--model", "KM2A5207"}
                                           << QStringList() << 2 << "--model does not go with";
        QTest::newRow("package and a production option")
            << package + QStringList{"--count", "5"} << QStringList() << 2
            << "--count does not go with --package";
        QTest::newRow("package without a programmer")
            << package << QStringList{"KELVO_EMULATED_VIREOS=0"} << 3 << "no Vireo programmer";
        QTest::newRow("checksum") << QStringList{"vireo", "checksum", "--model", "KM2A5207"}
                                  << QStringList() << 0 << "checksum: ";
        QTest::newRow("sn") << QStringList{"vireo", "sn"} << QStringList() << 0
                            << "sn: 01 02 03 04 05 06 07 08";
        QTest::newRow("eeprom write")
            << QStringList{"vireo", "eeprom", "write", "e.txt", "--model", "KM2A5207"}
            << QStringList() << 0 << "result: done";
        QTest::newRow("eeprom read, model without EEPROM")
            << QStringList{"vireo", "eeprom", "read", "--model", "KM2A4362"} << QStringList() << 1
            << "KM2A4362不支持EEPROM读取！";
    }
    void exitCodes()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, environment);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        const ToolRun r = run(arguments, environment);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2((r.out + r.err).contains(said), qPrintable(r.out + r.err));
    }

    // The record keeps a read-back bare; the output spaces its bytes as the
    // window shows them.
    void readBackOutput_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("shown");
        QString dump;
        for (int line = 0; line < 16; ++line)
            dump += QString("FF ").repeated(15) + "FF\r\n";
        QTest::newRow("blank") << QStringList{"blank", "--model", "KM2A5207"} << "blank: yes\n";
        QTest::newRow("rolling code")
            << QStringList{"rolling-code", "--model", "KM2A5207"} << "rolling-code: 12 34 56 78\n";
        QTest::newRow("sn") << QStringList{"sn"} << "sn: 01 02 03 04 05 06 07 08\n";
        QTest::newRow("version") << QStringList{"version"} << "firmware: 142\n";
        QTest::newRow("eeprom") << QStringList{"eeprom", "read", "--model", "KM2A5207"}
                                << "eeprom:\n" + dump + "duration_ms: ";
    }
    void readBackOutput()
    {
        QFETCH(QStringList, command);
        QFETCH(QString, shown);
        const ToolRun r = run(QStringList{"vireo"} + command);
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.contains(shown), qPrintable(r.out));
    }

    void helpNamesExitCodes_data()
    {
        QTest::addColumn<QStringList>("command");
        QTest::newRow("list") << QStringList{"vireo", "list"};
        QTest::newRow("program") << QStringList{"vireo", "program"};
        QTest::newRow("eeprom write") << QStringList{"vireo", "eeprom", "write"};
        QTest::newRow("hex2bin") << QStringList{"hex2bin"};
    }
    void helpNamesExitCodes()
    {
        QFETCH(QStringList, command);
        const ToolRun r = run(command + QStringList{"--help"});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.contains("Exit codes: 0"), qPrintable(r.out));
    }

    void list_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("access"); // per listed programmer
        QTest::newRow("none") << QStringList{"KELVO_EMULATED_VIREOS=0"} << 3 << QStringList();
        QTest::newRow("one") << QStringList{"KELVO_EMULATED_VIREOS=1"} << 0 << QStringList{"ok"};
        QTest::newRow("three") << QStringList{"KELVO_EMULATED_VIREOS=3"} << 0
                               << QStringList{"ok", "ok", "ok"};
        QTest::newRow("one not openable")
            << QStringList{"KELVO_EMULATED_VIREOS=3", "KELVO_EMULATED_VIREO_DENIED=2"} << 4
            << QStringList{"ok", "no-permission", "ok"};
    }
    void list()
    {
        QFETCH(QStringList, environment);
        QFETCH(int, exitCode);
        QFETCH(QStringList, access);
        const ToolRun r = run({"vireo", "list", "--json"}, environment);
        QCOMPARE(r.exitCode, exitCode);
        const QList<QJsonObject> listed = jsonLines(r.out);
        QCOMPARE(listed.size(), access.size());
        for (int i = 0; i < listed.size(); ++i) {
            QCOMPARE(listed[i]["device"].toString(), QString("emulated-vireo-%1").arg(i + 1));
            QCOMPARE(listed[i]["serial"].toString(), QString("EMU000%1").arg(i + 1));
            QCOMPARE(listed[i]["access"].toString(), access[i]);
            QCOMPARE(listed[i]["firmware"].isString(), access[i] == "ok");
        }
        if (exitCode == 3)
            QVERIFY(r.err.contains("no Vireo programmer is attached"));
        if (exitCode == 4)
            QVERIFY(r.err.contains("sudo cp resources/udev/70-kelvo-vireo.rules"));
    }

    // Three at once: one refuses a record in the middle of the transfer, one
    // is pulled out during it; the third is done and each says what happened.
    void gang()
    {
        const ToolRun r =
            run({"vireo", "program", "fw.bin", "--model", "KM2A5207", "--all", "--json"},
                {"KELVO_EMULATED_VIREOS=3", "KELVO_EMULATED_VIREO_FAIL=1:20",
                 "KELVO_EMULATED_VIREO_PULL=2:60"});
        QCOMPARE(r.exitCode, 1);
        const QList<QJsonObject> results = jsonLines(r.out);
        QCOMPARE(results.size(), 3);
        QCOMPARE(results[0]["device"].toString(), QString("emulated-vireo-1"));
        QCOMPARE(results[0]["result"].toString(), QString("failed"));
        QCOMPARE(results[0]["failure"].toString(), QString("下载失败!"));
        QCOMPARE(results[0]["failure_code"].toString(), QString("programmer-error"));
        QCOMPARE(results[1]["result"].toString(), QString("failed"));
        QCOMPARE(results[1]["failure"].toString(), QString("更新失败！"));
        QCOMPARE(results[1]["failure_code"].toString(), QString("link-lost"));
        QCOMPARE(results[2]["result"].toString(), QString("done"));
        QCOMPARE(results[2]["ok"].toBool(), true);
        QVERIFY(results[2]["failure"].isNull());
        QVERIFY(results[2]["failure_code"].isNull());
        for (const QJsonObject &result : results) {
            QCOMPARE(result["operation"].toString(), QString("program"));
            QCOMPARE(result["image_crc"].toString(), crcText(imageBytes()));
            QCOMPARE(result["image_size"].toInt(), 8000);
            QVERIFY(result["duration_ms"].toDouble() >= 0);
        }
    }

    // Several --device name the programmers; each result names its own.
    void devicesByPath()
    {
        const ToolRun r = run({"vireo", "program", "fw.bin", "--model", "KM2A5207", "--json",
                               "--device", "emulated-vireo-3", "--device", "emulated-vireo-2"},
                              {"KELVO_EMULATED_VIREOS=3"});
        QCOMPARE(r.exitCode, 0);
        const QList<QJsonObject> results = jsonLines(r.out);
        QCOMPARE(results.size(), 2);
        QCOMPARE(results[0]["device"].toString(), QString("emulated-vireo-3"));
        QCOMPARE(results[1]["device"].toString(), QString("emulated-vireo-2"));
    }

    // Each operation meets one fault of the programmer (or of the station)
    // and must end once, telling it, with one true record. Faults strike at
    // the emulated programmer's n-th request frame; the first is the version
    // request, the second the operation's command record.
    void faultTable_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("lockHeld"); // a programmer lock this test holds meanwhile
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("said");      // each on stdout or stderr, besides resultHas
        QTest::addColumn<QString>("recorded");      // the JSON "recorded"; empty: null
        QTest::addColumn<QString>("outcome");       // the record's; empty: no record
        QTest::addColumn<QStringList>("resultHas"); // in the record's text and kelvo-tool's failure
        QTest::addColumn<QString>("code");          // the JSON "failure_code"; empty: null

        const QStringList program{"vireo", "program", "fw.bin", "--model", "KM2A5207", "--json"};
        const QStringList store{"vireo", "store", "fw.bin", "--model", "KM2A5207", "--json"};
        const QStringList checksum{"vireo", "checksum", "--model", "KM2A5207", "--json"};
        // A reply time-out of 1.5 s, so silence and late replies show soon.
        const QString quick = "KELVO_DEMO_VIREO_REPLY_MS=1500";
        const auto fault = [quick](const char *knob) {
            return QStringList{quick, QStringLiteral("KELVO_EMULATED_VIREO_FAULT=") + knob};
        };
        const auto row = [](const char *name) { return &QTest::newRow(name); };

        *row("program, silence at the handshake")
            << program << fault("1:2:silence") << "" << 1 << QStringList() << "database"
            << "failed" << QStringList{"在线下载握手超时!"} << "no-reply";
        *row("program, silence mid-transfer")
            << program << fault("1:20:silence") << "" << 1 << QStringList() << "database"
            << "failed" << QStringList{"下载接收返回超时！"} << "no-reply";
        // The reply that comes after the time-out changes nothing.
        *row("program, late reply")
            << program << fault("1:20:late:2500") << "" << 1 << QStringList() << "database"
            << "failed" << QStringList{"下载接收返回超时！"} << "no-reply";
        *row("program, garbage") << program << fault("1:20:garbage") << "" << 1 << QStringList()
                                 << "database"
                                 << "failed" << QStringList{"下载CRC校验失败!"} << "bad-reply";
        *row("program, the programmer's own status")
            << program << QStringList{"KELVO_EMULATED_VIREO_FAIL=1:20"} << "" << 1
            << QStringList{"下载失败!"} << "database"
            << "failed" << QStringList{"下载失败!"} << "programmer-error";
        *row("program, pulled mid-transfer")
            << program << QStringList{"KELVO_EMULATED_VIREO_PULL=1:60"} << "" << 1
            << QStringList{"更新失败！"} << "database"
            << "failed" << QStringList{"更新失败！"} << "link-lost";
        *row("program, a BLX image")
            << QStringList{"vireo", "program", "fw.blx", "--model", "KM2A5207", "--json"}
            << QStringList() << "" << 1
            << QStringList{"BLX文件自带烧录次数，只能更新离线数据，不支持在线烧录！",
                           "\"result\":\"refused\""}
            << "database"
            << "refused" << QStringList{"BLX文件自带烧录次数，只能更新离线数据，不支持在线烧录！"}
            << "unsupported";
        *row("program --verify") << program + QStringList{"--verify"} << QStringList() << "" << 2
                                 << QStringList{"--verify is not possible with program"} << ""
                                 << "" << QStringList() << "";
        *row("program, the same programmer twice")
            << program + QStringList{"--device", "emulated-vireo-1", "--device", "emulated-vireo-1"}
            << QStringList() << "" << 0 << QStringList{"\"result\":\"done\""} << "database"
            << "done" << QStringList{"done"} << "";
        *row("program, --device and --all name the same one")
            << program + QStringList{"--device", "emulated-vireo-1", "--all"} << QStringList() << ""
            << 0 << QStringList{"\"result\":\"done\""} << "database"
            << "done" << QStringList{"done"} << "";
        // Nothing is sent: not even the version request.
        *row("program, programmer locked by another program")
            << program << QStringList() << "vireo-EMU0001" << 5
            << QStringList{"正被另一个程序使用（tst_kelvotool_vireo (pid", "\"result\":\"busy\"",
                           "\"firmware\":\"\""}
            << ""
            << "" << QStringList() << "busy";
        *row("program, record lost")
            << program << QStringList{"KELVO_TRACE_DB=" + dir.filePath("file/trace.sqlite")} << ""
            << 6
            << QStringList{"\"result\":\"done\"", "\"recorded\":\"lost\"",
                           "emulated-vireo-1: the traceability record of this operation was lost"}
            << "lost"
            << "" << QStringList() << "";
        // A database that cannot be written (here a folder in its place): the
        // record waits in the spool, the operator is told once.
        *row("program, record spooled")
            << program << QStringList{"KELVO_TRACE_DB=" + dir.filePath("folder.sqlite")} << "" << 0
            << QStringList{"\"recorded\":\"spool\"", "kelvo-tool: "} << "spool"
            << "" << QStringList() << "";
        *row("store, the programmer's own status on the information record")
            << store << fault("1:3:status") << "" << 1 << QStringList() << "database"
            << "failed" << QStringList{"固件信息传输失败!"} << "programmer-error";
        *row("store, garbage") << store << fault("1:20:garbage") << "" << 1 << QStringList()
                               << "database"
                               << "failed" << QStringList{"下载CRC校验失败!"} << "bad-reply";
        const QString imageCrc = crcText(imageBytes());
        const QString storedCrc = crcText(storedDiffering(imageBytes()));
        *row("store --verify, stored image differs")
            << store + QStringList{"--verify"}
            << QStringList{"KELVO_EMULATED_VIREO_STORE_DIFFERS=1"} << "" << 1
            << QStringList{imageCrc, storedCrc, "\"result\":\"failed\""} << "database"
            << "failed" << QStringList{imageCrc, storedCrc} << "verify-mismatch";
        *row("store --verify, good") << store + QStringList{"--verify"} << QStringList() << "" << 0
                                     << QStringList{"\"value\":\"" + imageCrc + "\""} << "database"
                                     << "done" << QStringList{"done"} << "";
        *row("checksum, silence") << checksum << fault("1:2:silence") << "" << 1 << QStringList()
                                  << "database"
                                  << "failed" << QStringList{"读校验和超时!"} << "no-reply";
        *row("checksum, garbage") << checksum << fault("1:2:garbage") << "" << 1 << QStringList()
                                  << "database"
                                  << "failed" << QStringList{"读校验和CRC校验失败!"} << "bad-reply";
        *row("checksum, the programmer's own status")
            << checksum << fault("1:2:status") << "" << 1 << QStringList() << "database"
            << "failed" << QStringList{"读校验和失败!"} << "programmer-error";
        *row("blank, the programmer's own status")
            << QStringList{"vireo", "blank", "--model", "KM2A5207", "--json"} << fault("1:2:status")
            << "" << 1 << QStringList() << "database"
            << "failed" << QStringList{"查空操作失败!"} << "programmer-error";
        *row("erase, the programmer's own status")
            << QStringList{"vireo", "erase", "--model", "KM2A5207", "--json"} << fault("1:2:status")
            << "" << 1 << QStringList() << "database"
            << "failed" << QStringList{"擦除操作失败!"} << "programmer-error";
        *row("eeprom write, handshake refused")
            << QStringList{"vireo", "eeprom", "write", "e.txt", "--model", "KM2A5207", "--json"}
            << fault("1:2:status") << "" << 1 << QStringList() << "database"
            << "failed" << QStringList{"更新EEPROM握手失败!"} << "programmer-error";
        // The upkeep operations: IAP, flash read, the programmer's own firmware.
        const QStringList iap{"vireo", "iap", "fw.bin", "--model", "KM2A5207", "--json"};
        *row("iap, good") << iap << QStringList() << "" << 0 << QStringList{"\"result\":\"done\""}
                          << "database"
                          << "done" << QStringList{"done"} << "";
        *row("iap, application over the model's limit")
            << QStringList{"vireo", "iap", "big.bin", "--model", "KM2A5207", "--json"}
            << QStringList() << "" << 1 << QStringList{"\"result\":\"refused\""} << "database"
            << "refused" << QStringList{"app文件大小超过，请重新载入！"} << "image-too-large";
        // An empty application is told, not refused without a word.
        *row("iap, an empty application")
            << QStringList{"vireo", "iap", "empty.bin", "--model", "KM2A5207", "--json"}
            << QStringList() << "" << 1 << QStringList{"\"result\":\"refused\""} << "database"
            << "refused" << QStringList{"载入app数据失败！"} << "image-load";
        *row("iap, the programmer's own status")
            << iap << fault("1:3:status") << "" << 1 << QStringList() << "database"
            << "failed" << QStringList{"MCU IAP升级失败!"} << "programmer-error";
        *row("iap, a model without IAP")
            << QStringList{"vireo", "iap", "fw.bin", "--model", "KM2A410X"} << QStringList() << ""
            << 2 << QStringList{"unknown model"} << ""
            << "" << QStringList() << "";
        *row("read-flash, the programmer's own status")
            << QStringList{"vireo", "read-flash", "--model", "KM2A5207", "--json"}
            << fault("1:3:status") << "" << 1 << QStringList{"\"flash\":null"} << "database"
            << "failed" << QStringList{"read flash data error！"} << "programmer-error";
        const QStringList firmware{"vireo", "firmware-update", "signed.bin", "--json"};
        *row("firmware-update, signed") << firmware << QStringList() << "" << 0
                                        << QStringList{"\"result\":\"done\""} << "database"
                                        << "done" << QStringList{"done"} << "";
        // Refused before anything is sent, recorded all the same.
        *row("firmware-update, no signature")
            << QStringList{"vireo", "firmware-update", "unsigned.bin", "--json"} << QStringList()
            << "" << 1 << QStringList{"\"result\":\"refused\""} << "database"
            << "refused" << QStringList{"升级文件签名校验失败"} << "bad-signature";
        *row("firmware-update, another file's signature")
            << QStringList{"vireo", "firmware-update", "forged.bin", "--json"} << QStringList()
            << "" << 1 << QStringList{"\"result\":\"refused\""} << "database"
            << "refused" << QStringList{"升级文件签名校验失败"} << "bad-signature";
        *row("firmware-update, the programmer's own status")
            << firmware << fault("1:3:status") << "" << 1 << QStringList() << "database"
            << "failed" << QStringList{"Vireo更新失败!"} << "programmer-error";
        *row("sn, the programmer's own status")
            << QStringList{"vireo", "sn", "--json"} << fault("1:2:status") << "" << 1
            << QStringList() << "database"
            << "failed" << QStringList{"获取SN码失败!"} << "programmer-error";
    }

    void faultTable()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, environment);
        QFETCH(QString, lockHeld);
        QFETCH(int, exitCode);
        QFETCH(QStringList, said);
        QFETCH(QString, recorded);
        QFETCH(QString, outcome);
        QFETCH(QStringList, resultHas);
        QFETCH(QString, code);

        static int rowNumber = 0;
        const QString database = dir.filePath(QStringLiteral("faults-%1.sqlite").arg(++rowNumber));
        bool ownDatabase = true;
        for (const QString &entry : environment)
            ownDatabase = ownDatabase && !entry.startsWith("KELVO_TRACE_DB=");
        if (ownDatabase)
            environment << "KELVO_TRACE_DB=" + database;
        if (QTest::currentDataTag() == QLatin1String("program, record spooled"))
            QVERIFY(QDir(dir.path()).mkpath("folder.sqlite"));

        ProgrammerLock lock(lockHeld);
        if (!lockHeld.isEmpty())
            QVERIFY(lock.tryLock());
        const ToolRun r = run(arguments, environment);
        lock.unlock();

        const QString all = r.out + r.err;
        QCOMPARE(r.exitCode, exitCode);
        for (const QString &text : said)
            QVERIFY2(all.contains(text), qPrintable(all));
        if (exitCode == 2)
            QCOMPARE(r.out, QString());
        else {
            const QList<QJsonObject> results = jsonLines(r.out);
            QCOMPARE(results.size(), 1); // one programmer, one result
            QCOMPARE(results[0]["recorded"].toString(), recorded);
            QCOMPARE(results[0]["recorded"].isNull(), recorded.isEmpty());
            QCOMPARE(results[0]["failure_code"].toString(), code);
            QCOMPARE(results[0]["failure_code"].isNull(), code.isEmpty());
            for (const QString &text : resultHas)
                if (text != "done")
                    QVERIFY2(results[0]["failure"].toString().contains(text),
                             qPrintable(results[0]["failure"].toString()));
        }
        if (!ownDatabase)
            return;
        const QJsonArray written = records(database);
        QCOMPARE(written.size(), outcome.isEmpty() ? 0 : 1);
        if (outcome.isEmpty())
            return;
        QCOMPARE(written[0].toObject()["outcome"].toString(), outcome);
        for (const QString &text : resultHas)
            QVERIFY2(written[0].toObject()["result"].toString().contains(text),
                     qPrintable(written[0].toObject()["result"].toString()));
    }

    // A package's job leaves the record of what it sent; a refused package
    // the record every refusal leaves, with the import's text.
    void packageRecords()
    {
        const QString database = dir.filePath("package.sqlite");
        const QStringList environment{"KELVO_TRACE_DB=" + database};
        QCOMPARE(run({"vireo", "store", "--package", "job.pkg", "--verify"}, environment).exitCode,
                 0);
        QCOMPARE(run({"vireo", "program", "--package", "odd.pkg"}, environment).exitCode, 1);
        const QJsonArray written = records(database);
        QCOMPARE(written.size(), 2);
        const QJsonObject stored = written[0].toObject();
        QCOMPARE(stored["outcome"].toString(), QString("done"));
        QCOMPARE(stored["model"].toString(), QString("KM2A5207B"));
        QCOMPARE(stored["image_name"].toString(), QString("DEMO"));
        QCOMPARE(stored["image_crc"].toString(), crcText(imageBytes()));
        QCOMPARE(stored["burn_count"].toString(), QString("500"));
        QCOMPARE(stored["rolling_code"].toString(), QString("0000001A,00000002"));
        const QJsonObject refused = written[1].toObject();
        QCOMPARE(refused["outcome"].toString(), QString("refused"));
        QCOMPARE(refused["operation"].toString(), QString("program"));
        QCOMPARE(refused["result"].toString(),
                 QString("配置包未导入：配置包中的芯片型号无效（9）。"));
    }

    // The flash read: shown 16 values a line, or written whole to --out;
    // a file that cannot be written fails the command and leaves nothing.
    void readFlash()
    {
        const QString database = "KELVO_TRACE_DB=" + dir.filePath("flash.sqlite");
        const ToolRun shown = run({"vireo", "read-flash", "--model", "KM2A5207"}, {database});
        QCOMPARE(shown.exitCode, 0);
        const int at = shown.out.indexOf("flash:\n");
        QVERIFY2(at >= 0, qPrintable(shown.out));
        const QString dump = shown.out.mid(at + 7, 48 * 49);
        // The emulated programmer announces 0x300 bytes: 48 lines, no more.
        QCOMPARE(dump.count("\r\n"), 48);
        QVERIFY(shown.out.mid(at + 7 + 48 * 49).startsWith("duration_ms: "));

        const ToolRun saved =
            run({"vireo", "read-flash", "--model", "KM2A5207", "--out", "flash.txt"}, {database});
        QCOMPARE(saved.exitCode, 0);
        QVERIFY(!saved.out.contains("flash:"));
        QFile file(dir.filePath("flash.txt"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromLatin1(file.readAll()), QString(dump).replace("\r\n", "\n"));

        const ToolRun failed =
            run({"vireo", "read-flash", "--model", "KM2A5207", "--out", "missing/flash.txt"},
                {database});
        QCOMPARE(failed.exitCode, 1);
        QVERIFY2(failed.out.contains("result: failed\nfailure: 保存失败："),
                 qPrintable(failed.out));
        QVERIFY2(failed.out.contains("\nfailure_code: save-failed\n"), qPrintable(failed.out));
        QVERIFY(!QFile::exists(dir.filePath("missing")));

        // One file, one programmer.
        const ToolRun gang =
            run({"vireo", "read-flash", "--model", "KM2A5207", "--all", "--out", "two.txt"},
                {database, "KELVO_EMULATED_VIREOS=2"});
        QCOMPARE(gang.exitCode, 2);
        QVERIFY(!QFile::exists(dir.filePath("two.txt")));
    }

    // A programmer another program drives is left alone; the others of the
    // gang still run.
    void lockedProgrammerInGang()
    {
        ProgrammerLock lock("vireo-EMU0002");
        QVERIFY(lock.tryLock());
        const QString database = dir.filePath("locked-gang.sqlite");
        const ToolRun r =
            run({"vireo", "program", "fw.bin", "--model", "KM2A5207", "--all", "--json"},
                {"KELVO_EMULATED_VIREOS=3", "KELVO_TRACE_DB=" + database});
        QCOMPARE(r.exitCode, 5);
        const QList<QJsonObject> results = jsonLines(r.out);
        QCOMPARE(results.size(), 3);
        QCOMPARE(results[0]["result"].toString(), QString("done"));
        QCOMPARE(results[1]["result"].toString(), QString("busy"));
        QCOMPARE(results[1]["failure_code"].toString(), QString("busy"));
        QCOMPARE(results[2]["result"].toString(), QString("done"));
        QCOMPARE(records(database).size(), 2);
    }

    // SIGTERM while two of three programmers are in the middle of their
    // transfer (their request 20 unanswered): those two end failed, recorded
    // so and never done; the third had finished. The tool exits as a shell
    // reports the signal.
    void interruptedGang()
    {
        const QString database = dir.filePath("interrupted.sqlite");
        QProcess tool;
        tool.setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KELVO_EMULATED_VIREOS", "3");
        env.insert("KELVO_EMULATED_VIREO_FAULT", "1:20:silence,2:20:silence");
        env.insert("KELVO_DEMO_VIREO_REPLY_MS", "60000");
        env.insert("KELVO_TRACE_DB", database);
        tool.setProcessEnvironment(env);
        tool.setReadChannel(QProcess::StandardError);
        tool.start(KELVO_TOOL_PATH,
                   {"vireo", "program", "fw.bin", "--model", "KM2A5207", "--all", "--json"});
        QVERIFY(tool.waitForStarted());
        // The emulated programmers say when their request 20 went unanswered.
        QByteArray told;
        while (!(told.contains("emulated-vireo-1: silence") &&
                 told.contains("emulated-vireo-2: silence"))) {
            QVERIFY2(tool.waitForReadyRead(30000), told.constData());
            told += tool.readAllStandardError();
        }
        // And the third has finished: its record is in.
        const QDeadlineTimer deadline(30000);
        while (records(database).size() < 1) {
            QVERIFY(!deadline.hasExpired());
            QThread::msleep(20);
        }
        tool.terminate();
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.exitCode(), 143);

        const QList<QJsonObject> results =
            jsonLines(QString::fromUtf8(tool.readAllStandardOutput()));
        QCOMPARE(results.size(), 3);
        for (int i : {0, 1}) {
            QCOMPARE(results[i]["result"].toString(), QString("failed"));
            QCOMPARE(results[i]["failure"].toString(), QString(InterruptedText));
            QCOMPARE(results[i]["failure_code"].toString(), QString("abandoned"));
            QCOMPARE(results[i]["recorded"].toString(), QString("database"));
        }
        QCOMPARE(results[2]["result"].toString(), QString("done"));

        const QJsonArray written = records(database);
        QCOMPARE(written.size(), 3);
        for (const QJsonValue &value : written) {
            const QJsonObject record = value.toObject();
            const bool cut = record["programmer_path"].toString() != "emulated-vireo-3";
            QCOMPARE(record["outcome"].toString(), QString(cut ? "failed" : "done"));
            if (cut)
                QCOMPARE(record["result"].toString(), QString(InterruptedText));
        }
    }

    // A BLX image brings its burn count: the store's record keeps it.
    void blxStoreRecordsItsCount()
    {
        const QString database = dir.filePath("blx.sqlite");
        const ToolRun r = run({"vireo", "store", "fw.blx", "--model", "KM2A5207"},
                              {"KELVO_TRACE_DB=" + database});
        QCOMPARE(r.exitCode, 0);
        const QJsonArray written = records(database);
        QCOMPARE(written.size(), 1);
        QCOMPARE(written[0].toObject()["burn_count"].toString(), QString("5"));
        QCOMPARE(written[0].toObject()["sn_written"].toString(), QString("0102030405060708"));
        // Its own count is all it takes; a second one is refused.
        QCOMPARE(run({"vireo", "store", "fw.blx", "--model", "KM2A5207", "--count", "9"},
                     {"KELVO_TRACE_DB=" + database})
                     .exitCode,
                 2);
    }

    // Each operation leaves one record, whichever way it ended.
    void recordsWritten()
    {
        const QString database = dir.filePath("trace.sqlite");
        const QStringList environment{"KELVO_TRACE_DB=" + database, "KELVO_EMULATED_VIREOS=2",
                                      "KELVO_EMULATED_VIREO_FAIL=2:20"};
        QCOMPARE(run({"vireo", "program", "fw.bin", "--model", "KM2A5207", "--all", "--count",
                      "1000", "--rolling", "12345678,1"},
                     environment)
                     .exitCode,
                 1);
        const ToolRun exported = run({"log", "export", "--json"}, environment);
        QCOMPARE(exported.exitCode, 0);
        const QJsonArray records = QJsonDocument::fromJson(exported.out.toUtf8()).array();
        QCOMPARE(records.size(), 2);
        QJsonObject good = records[0].toObject(), bad = records[1].toObject();
        if (good["programmer_path"].toString() != "emulated-vireo-1")
            std::swap(good, bad);
        QCOMPARE(good["outcome"].toString(), QString("done"));
        QCOMPARE(good["programmer_serial"].toString(), QString("EMU0001"));
        QCOMPARE(good["image_crc"].toString(), crcText(imageBytes()));
        QCOMPARE(good["burn_count"].toString(), QString("1000"));
        QCOMPARE(good["rolling_code"].toString(), QString("12345678,00000001"));
        QCOMPARE(bad["outcome"].toString(), QString("failed"));
        QCOMPARE(bad["result"].toString(), QString("下载失败!"));
    }
};

QTEST_GUILESS_MAIN(TestKelvoToolVireo)
#include "tst_kelvotool_vireo.moc"
