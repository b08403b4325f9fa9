// kelvo-tool vireo against the demo build's emulated programmers: how many
// are attached, which one may not be opened, which one fails or is pulled in
// the middle of a transfer are set through the demo's environment.
#include "emulators/vireowire.h"
#include "toolrun.h"

#include <QFile>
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
        QVERIFY(r.out.contains("crc: " + crcText(imageBytes()) + "\nsize: 8000\n"));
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
        QCOMPARE(results[1]["result"].toString(), QString("failed"));
        QCOMPARE(results[1]["failure"].toString(), QString("更新失败！"));
        QCOMPARE(results[2]["result"].toString(), QString("done"));
        QCOMPARE(results[2]["ok"].toBool(), true);
        QVERIFY(results[2]["failure"].isNull());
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
