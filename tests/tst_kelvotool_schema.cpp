// kelvo-tool's one result shape for both programmers: the emulated Vireos
// of the demo build and an emulated Zelko on a pseudo-terminal answer
// through the same keys, whatever the outcome, in JSON and in text; the
// programmers are named the same way; the shared options mean the same.
#include "emulators/emulatedzelko.h"
#include "platform/programmerlock.h"
#include "station/failure.h"
#include "testbytes.h"
#include "toolrun.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// Every key of a result, whichever programmer and outcome.
const QStringList CommonKeys{"device", "serial",      "firmware", "operation", "model",
                             "result", "ok",          "failure",  "image_crc", "image_size",
                             "value",  "duration_ms", "recorded", "port",      "outcome",
                             "code",   "failure_code"};

// One result is one line of JSON, so the first line is enough. Anything that is not an object
// parses to an empty one, and the key comparison in schema() then fails.
QJsonObject jsonOf(const QString &out)
{
    return QJsonDocument::fromJson(out.section('\n', 0, 0).toUtf8()).object();
}

// "key: value" lines of one result.
QMap<QString, QString> linesOf(const QString &out)
{
    // Splits at the first ": " and keeps the rest, so "access: busy: x" gives access and "busy:
    // x". A line without ": " is passed over, and of two lines with one key the later stays.
    QMap<QString, QString> lines;
    for (const QString &line : out.split('\n', Qt::SkipEmptyParts))
        if (line.contains(": "))
            lines.insert(line.section(": ", 0, 0), line.section(": ", 1));
    return lines;
}

} // namespace

// Each test function and each data row gets a new emulated Zelko from init() and loses it in
// cleanup(). Arguments go through run(), which fills in the placeholders by resolved(), sets the
// environment and starts the tool; a test that needs a trace database of its own does these steps
// itself.
class TestKelvoToolSchema : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<emu::EmulatedZelko> zelko;

    // @fw.bin: a file of the folder; %port: the emulated Zelko.
    QStringList resolved(QStringList arguments)
    {
        for (QString &argument : arguments) {
            if (argument.startsWith('@'))
                argument = dir.filePath(argument.mid(1));
            // The data functions run before init(), when the row's emulator does not exist yet, so
            // they can name its port only by a placeholder.
            if (argument == "%port")
                argument = zelko->portPath();
        }
        return arguments;
    }
    ToolRun run(const QStringList &arguments, const QStringList &environment = {})
    {
        QStringList all = environment;
        all << "KELVO_TRACE_DB=" + dir.filePath("trace.sqlite");
        // Set in this process for the tool to inherit. They are removed afterwards and not given
        // back an earlier value, so a KELVO_TRACE_DB set by a test does not survive a call to
        // run().
        for (const QString &entry : all)
            qputenv(entry.section('=', 0, 0).toLocal8Bit(), entry.section('=', 1).toLocal8Bit());
        const ToolRun r = runToolLive(dir.path(), resolved(arguments));
        for (const QString &entry : all)
            qunsetenv(entry.section('=', 0, 0).toLocal8Bit());
        return r;
    }
    QString settingsFile() const
    {
        // The tool's settings lie beside its executable, not in dir, so what a test writes there
        // has to be taken out again.
        return QFileInfo(KELVO_TOOL_PATH).absolutePath() + "/updataFlag/updata.inf";
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        writeFixture(dir.filePath("fw.bin"), pattern(2000));
        writeFixture(dir.filePath("e.txt"), "01 02 03");
    }
    void init()
    {
        zelko = std::make_unique<emu::EmulatedZelko>();
        QVERIFY2(zelko->start(), qPrintable(zelko->errorString()));
    }
    // Called after a failed test too, so the emulator and its port do not outlive their row.
    void cleanup() { zelko.reset(); }

    // The same keys for both programmers and every outcome; the text shows
    // the same values under the same names. A failure of one kind has the
    // same code on both programmers.
    void schema_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<int>("zelkoFault"); // -1: none
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("valueKeys");
        QTest::addColumn<QString>("code"); // "failure_code"; empty: null

        const QStringList model{"--model", "KM2A5207"};
        const QStringList zelkoAt{"zelko", "--device", "%port", "--model", "KM2A41275"};
        const QStringList none;
        const QStringList checksum{"checksum"};
        const QStringList vireo{"vireo", "checksum", "--model", "KM2A5207"};
        QTest::newRow("vireo done") << vireo << none << -1 << "done" << checksum << "";
        QTest::newRow("vireo failed")
            << vireo << QStringList{"KELVO_EMULATED_VIREO_FAULT=1:2:status"} << -1 << "failed"
            << checksum << "programmer-error";
        QTest::newRow("vireo refused") << QStringList{"vireo",    "program",  "@fw.bin", "--model",
                                                      "KM2A4362", "--eeprom", "@e.txt"}
                                       << none << -1 << "refused" << QStringList() << "unsupported";
        // The value keys belong to the operation, not to the outcome: a rolling-code run has both
        // spellings even when no programmer was there to answer.
        QTest::newRow("vireo no programmer")
            << QStringList{"vireo", "rolling-code", "--serial", "EMU0009"} + model << none << -1
            << "no-programmer" << QStringList{"rolling-code", "rolling_code"} << "no-programmer";
        // The upkeep operations answer in the same shape.
        QTest::newRow("vireo iap done") << QStringList{"vireo", "iap", "@fw.bin"} + model << none
                                        << -1 << "done" << QStringList() << "";
        QTest::newRow("vireo read-flash failed")
            << QStringList{"vireo", "read-flash"} + model
            << QStringList{"KELVO_EMULATED_VIREO_FAULT=1:3:status"} << -1 << "failed"
            << QStringList{"flash"} << "programmer-error";
        QTest::newRow("vireo firmware-update unsigned")
            << QStringList{"vireo", "firmware-update", "@fw.bin"} << none << -1 << "refused"
            << QStringList() << "bad-signature";
        QTest::newRow("vireo silent") << vireo
                                      << QStringList{"KELVO_DEMO_VIREO_REPLY_MS=300",
                                                     "KELVO_EMULATED_VIREO_FAULT=1:2:silence"}
                                      << -1 << "failed" << checksum << "no-reply";
        QTest::newRow("vireo option refused")
            << QStringList{"vireo", "store", "@fw.bin", "--count", "0"} + model << none << -1
            << "refused" << checksum << "bad-option";
        QTest::newRow("zelko option refused")
            << zelkoAt + QStringList{"store", "@fw.bin", "--count", "0"} << none << -1 << "refused"
            << checksum << "bad-option";
        QTest::newRow("zelko done") << zelkoAt + checksum << none << -1 << "done" << checksum << "";
        QTest::newRow("zelko failed") << zelkoAt + checksum << none << int(emu::ZelkoFault::Silence)
                                      << "failed" << checksum << "no-reply";
        QTest::newRow("zelko refused")
            << QStringList{"zelko",   "--port",   "%port",    "program", "@fw.bin",
                           "--model", "KM2A410X", "--eeprom", "@e.txt"}
            << none << -1 << "refused" << QStringList() << "unsupported";
        QTest::newRow("zelko no programmer")
            << QStringList{"zelko", "--device", "/nonexistent/tty", "rolling-code"} << none << -1
            << "no-programmer" << QStringList{"rolling-code", "rolling_code"} << "no-programmer";
        QTest::newRow("zelko version")
            << zelkoAt + QStringList{"version"} << none << -1 << "done" << QStringList{"version"}
            << ""; // "firmware" is among the common keys
    }
    void schema()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, environment);
        QFETCH(int, zelkoFault);
        QFETCH(QString, result);
        QFETCH(QStringList, valueKeys);
        QFETCH(QString, code);

        QJsonObject o; // the JSON run's, which the text run's lines repeat
        // JSON first: the text pass compares its lines with the object the JSON pass left in o.
        for (const bool json : {true, false}) {
            if (zelkoFault >= 0)
                zelko->injectFault(emu::ZelkoFault(zelkoFault));
            const ToolRun r =
                run(arguments + (json ? QStringList{"--json"} : QStringList()), environment);
            // 0 for done, 3 when there was no programmer, 1 for failed and refused alike.
            QCOMPARE(r.exitCode, result == "done" ? 0 : result == "no-programmer" ? 3 : 1);
            if (json) {
                o = jsonOf(r.out);
                QStringList keys = o.keys();
                // The whole set is compared, so an extra key fails like a missing one. A checksum
                // run has the 17 common keys and one more, a rolling-code run two more.
                QStringList expected = CommonKeys + valueKeys;
                keys.sort();
                expected.sort();
                QCOMPARE(keys, expected);
                QCOMPARE(o["result"].toString(), result);
                QCOMPARE(o["ok"].toBool(), result == "done");
                // outcome has no value of its own for a missing programmer and calls it failed;
                // result keeps the two apart.
                QCOMPARE(o["outcome"].toString(), result == "no-programmer" ? "failed" : result);
                QCOMPARE(o["port"], o["device"]);
                QCOMPARE(o["failure"].isNull(), result == "done");
                QCOMPARE(o["failure_code"].toString(), code);
                QCOMPARE(o["failure_code"].isNull(), result == "done");
                // Null unless the operation was done and has a value to give; a finished iap, for
                // instance, has none.
                QCOMPARE(o["value"].isNull(), result != "done" || valueKeys.isEmpty());
                for (const QString &key : valueKeys)
                    QCOMPARE(o[key], o["value"]);
                // With no programmer there is no record to report on, so the key is present but
                // null.
                QCOMPARE(o["recorded"].isNull(), result == "no-programmer");
                continue;
            }
            // The text: the same names, each with the JSON's value.
            const QMap<QString, QString> lines = linesOf(r.out);
            QCOMPARE(lines.value("result"), result);
            // A line left out reads as an empty string, and so does a null in the JSON, so absent
            // values match as well.
            for (const char *key :
                 {"device", "serial", "operation", "model", "failure", "failure_code"})
                QCOMPARE(lines.value(key), o[key].toString());
            // The part after "\nfailure: " begins with the failure text, so its second line must
            // be the code. The first condition alone would accept the code anywhere in the output.
            if (result != "done") // the code follows the text it stands beside
                QVERIFY2(r.out.contains("\nfailure_code: " + code + "\n") &&
                             r.out.section("\nfailure: ", 1).section('\n', 1, 1) ==
                                 "failure_code: " + code,
                         qPrintable(r.out));
            // The other direction: the text may not show a name that the JSON does not have.
            for (const QString &key : lines.keys())
                QVERIFY2(CommonKeys.contains(key) || valueKeys.contains(key) || key == "firmware",
                         qPrintable(key));
            QCOMPARE(lines.contains("failure"), result != "done");
            QCOMPARE(lines.contains("failure_code"), result != "done");
            // Unlike the JSON, which shows null, the text leaves the value lines out unless the
            // operation was done.
            for (const QString &key : valueKeys)
                QCOMPARE(lines.contains(key), result == "done");
            zelko->clearFaults();
        }
    }

    // The failure codes are a documented interface: every one has a name
    // of its own, in kebab case, and the README's table lists exactly these.
    void failureCodesDocumented()
    {
        QStringList named;
        // Walks the enum without knowing its size: past the last value failureRow() gives a row
        // whose own failure is another one, which ends the loop. This needs values without gaps,
        // as a gap would end it early.
        for (int i = int(Station::Failure::None) + 1;
             Station::failureRow(Station::Failure(i)).failure == Station::Failure(i); ++i) {
            const QString name = Station::failureName(Station::Failure(i));
            // Lower-case words joined by single hyphens, as no-reply. The pattern for the README
            // below allows the same characters.
            QVERIFY2(QRegularExpression("^[a-z]+(-[a-z]+)*$").match(name).hasMatch(),
                     qPrintable(name));
            QVERIFY2(!named.contains(name), qPrintable(name));
            named << name;
        }
        QFile readme(KELVO_TOOLS_README);
        QVERIFY(readme.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(readme.readAll());
        // The text from the heading to the next one of the same level, or to the end of the file
        // if none follows.
        const QString table = text.section("## Failure codes", 1).section("\n## ", 0, 0);
        QStringList documented;
        // Takes the name in backquotes from the first cell of a table row; a line that starts
        // otherwise does not match.
        const QRegularExpression row("^\\| `([a-z-]+)` \\|", QRegularExpression::MultilineOption);
        for (auto m = row.globalMatch(table); m.hasNext();)
            documented << m.next().captured(1);
        // Lists and not sets are compared, so the README has to keep the order of the enum too.
        QCOMPARE(documented, named);
    }

    // --count and its old name --burn-count set the same burn-count limit
    // for both programmers; the record says what was sent.
    void countAlias_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // The option stands last because countAlias() appends its number, 4321.
        QTest::newRow("vireo --count")
            << QStringList{"vireo", "store", "@fw.bin", "--model", "KM2A5207", "--count"};
        QTest::newRow("vireo --burn-count")
            << QStringList{"vireo", "store", "@fw.bin", "--model", "KM2A5207", "--burn-count"};
        QTest::newRow("zelko --count") << QStringList{
            "zelko", "--device", "%port", "store", "@fw.bin", "--model", "KM2A5207B", "--count"};
        QTest::newRow("zelko --burn-count") << QStringList{
            "zelko", "--port", "%port", "store", "@fw.bin", "--model", "KM2A5207B", "--burn-count"};
    }
    void countAlias()
    {
        QFETCH(QStringList, arguments);
        // Counts the rows, so each has a new database and the export holds exactly one record.
        static int row = 0;
        const QString database = dir.filePath(QString("count-%1.sqlite").arg(++row));
        // Set by hand and not through run(), which would replace it with trace.sqlite. It must
        // stay set for both the store and the export.
        qputenv("KELVO_TRACE_DB", database.toLocal8Bit());
        const ToolRun r = runToolLive(dir.path(), resolved(arguments + QStringList{"4321"}));
        const ToolRun exported = runToolLive(dir.path(), {"log", "export", "--json"});
        // Removed before the checks, which leave the function when they fail.
        qunsetenv("KELVO_TRACE_DB");
        QCOMPARE(r.exitCode, 0);
        const QJsonArray written = QJsonDocument::fromJson(exported.out.toUtf8()).array();
        QCOMPARE(written.size(), 1);
        QCOMPARE(written[0].toObject()["burn_count"].toString(), QString("4321"));
    }

    // Programmers named by serial number; a serial given as a path is told
    // apart from a programmer that is not there.
    void bySerial()
    {
        const QStringList environment{"KELVO_EMULATED_VIREOS=3"};
        // emulated-vireo-1 is named twice, by path and by serial number, and answers once; the
        // results come in the order of the programmers, 1 before 3, though EMU0003 was asked for
        // first.
        ToolRun r = run({"vireo", "sn", "--json", "--serial", "EMU0003", "--device",
                         "emulated-vireo-1", "--serial", "EMU0001"},
                        environment);
        QCOMPARE(r.exitCode, 0);
        QStringList devices;
        for (const QString &line : r.out.split('\n', Qt::SkipEmptyParts))
            devices << QJsonDocument::fromJson(line.toUtf8()).object()["device"].toString();
        QCOMPARE(devices, (QStringList{"emulated-vireo-1", "emulated-vireo-3"}));

        r = run({"vireo", "sn", "--device", "EMU0002"}, environment);
        QCOMPARE(r.exitCode, 3);
        // The serial number was given as a path. No programmer is chosen in its place; the run
        // ends with 3 and the text names the option to use.
        QVERIFY2(r.out.contains("failure: no Vireo programmer at the path EMU0002; EMU0002 is "
                                "the serial number of emulated-vireo-2: use --serial EMU0002"),
                 qPrintable(r.out));
        r = run({"vireo", "sn", "--serial", "EMU0009"}, environment);
        QCOMPARE(r.exitCode, 3);
        QVERIFY(r.out.contains("serial: EMU0009\nresult: no-programmer\n"));

        // The Zelko takes one port a run.
        r = run({"zelko", "--serial", "SN1", "--device", "%port", "version"});
        QCOMPARE(r.exitCode, 2);
        // Two programmers are a usage error, found before anything goes out to the port that does
        // exist.
        QVERIFY(zelko->requests().isEmpty());
    }

    // zelko list: the ports the window offers, the emulated one among them
    // by the window's setting, busy while another program holds it.
    void zelkoList()
    {
        // The temporary QSettings writes the file when it is destroyed at the end of the
        // statement, so the tool started next finds the port.
        QSettings(settingsFile(), QSettings::IniFormat).setValue("/ports/extra", zelko->portPath());
        ToolRun r = run({"zelko", "list", "--json"});
        // The name has to be the one the tool builds for this port, with links resolved; otherwise
        // the lock holds something else and the second list shows the port as free.
        ProgrammerLock lock("zelko-" + QFileInfo(zelko->portPath()).canonicalFilePath());
        QVERIFY(lock.tryLock());
        const ToolRun held = run({"zelko", "list"});
        lock.unlock();
        // The settings file outlives the test, so the entry goes before the comparisons, which may
        // return early.
        QSettings(settingsFile(), QSettings::IniFormat).remove("/ports/extra");

        QCOMPARE(r.exitCode, 0);
        QJsonObject listed;
        // The machine may have ports of its own, so the emulated one is picked out by its path.
        for (const QString &line : r.out.split('\n', Qt::SkipEmptyParts)) {
            const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
            if (o["device"].toString() == zelko->portPath())
                listed = o;
        }
        QCOMPARE(listed["access"].toString(), QString("ok"));
        QCOMPARE(held.exitCode, 0);
        QVERIFY2(
            held.out.contains("device: " + zelko->portPath() + "\naccess: busy: " + lock.device()),
            qPrintable(held.out));
        QVERIFY(zelko->requests().isEmpty()); // nothing is sent to a listed port
    }

    // Both programmers' help reads the same way, and the commands that take
    // no model print nothing but their result.
    void helpAndQuiet()
    {
        for (const QString &programmer : QStringList{"vireo", "zelko"}) {
            const ToolRun group = run({programmer, "--help"});
            QCOMPARE(group.exitCode, 0);
            QVERIFY2(group.out.startsWith("Usage: kelvo-tool " + programmer +
                                          " OPERATION [options] ...\n"),
                     qPrintable(group.out));
            for (const char *heading :
                 {"\nOperations:\n", "\nOptions:\n", "--serial <SN>", "\nExit codes: 0"})
                QVERIFY2(group.out.contains(heading), heading);
            const ToolRun store = run({programmer, "store", "--help"});
            QVERIFY2(
                store.out.startsWith("Usage: kelvo-tool [options] " + programmer + " store IMAGE"),
                qPrintable(store.out));
            // The option and its older name share one line of the help, so both are matched
            // together.
            for (const char *option : {"--count, --burn-count <N>", "--rolling <INIT,STEP>",
                                       "--device", "--verify", "\nExit codes: 0"})
                QVERIFY2(store.out.contains(option), option);
            // One operation's help leaves out the options of the others.
            const ToolRun checksum = run({programmer, "checksum", "--help"});
            QVERIFY(!checksum.out.contains("--count"));
            for (const ToolRun *help : {&group, &store, &checksum})
                QCOMPARE(help->err, QString()); // no parser warning either
        }
        QVERIFY(run({"zelko", "--help"}).out.contains("(default KM2A410X)"));
        // No --model is given; a complaint about that on standard error would fail the check, even
        // with exit 0.
        for (const char *command : {"sn", "version"}) {
            const ToolRun r = run({"vireo", command});
            QCOMPARE(r.exitCode, 0);
            QCOMPARE(r.err, QString());
        }
    }
};

QTEST_GUILESS_MAIN(TestKelvoToolSchema)
#include "tst_kelvotool_schema.moc"
