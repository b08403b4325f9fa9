// The language kelvo-tool prints in: the locale's messages, Chinese unless
// they ask for English. Scripts read the keys and the machine values, which
// stay the same in every language; only the texts the operator reads change.
#include "emulators/emulatedzelko.h"
#include "platform/language.h"
#include "toolrun.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// localeOnly() and fromLocale() both walk this list. A locale variable that the tool reads but
// that is missing here would leak in from the shell the tests are started from and change the
// expected language.
const char *const LocaleVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

// Every locale variable taken out, then the entries given.
QStringList localeOnly(const QStringList &entries)
{
    // A bare name with no '=' stands for a variable to take out. These go in front, so
    // localeOnly({"LANG=C"}) gives LANGUAGE, LC_ALL, LC_MESSAGES, LANG, LANG=C, and LANG is first
    // taken out and then set.
    QStringList environment;
    for (const char *name : LocaleVariables)
        environment << QString::fromLatin1(name);
    return environment + entries;
}

// One failing or refused operation and what its failure says in each language.
struct Case
{
    const char *name;
    QStringList arguments; // "@zelko" stands for the emulated Zelko's port
    QStringList environment;
    int fault; // the emulated Zelko's, -1: none
    QString result;
    QString operation;
    QString chinese;
    QString english;
};

QList<Case> cases()
{
    const QStringList vireoProgram{"vireo", "program", "fw.bin", "--model", "KM2A5207"};
    const QStringList zelkoProgram{"zelko", "--port", "@zelko", "program", "fw.bin"};
    return {
        {"Vireo fails mid-transfer",
         vireoProgram,
         {"KELVO_EMULATED_VIREO_FAIL=1:20"},
         -1,
         "failed",
         "program",
         "下载失败!",
         "Download failed!"},
        {"Vireo refuses a zero burn count",
         vireoProgram + QStringList{"--count", "0"},
         {},
         -1,
         "refused",
         "program",
         "烧录次数需要大于0，请重新输入！",
         "The burn count must be greater than 0, please enter it again!"},
        {"Zelko answers the handshake with garbage",
         zelkoProgram + QStringList{"--model", "KM2A41275"},
         {},
         int(emu::ZelkoFault::Garbage),
         "failed",
         "program",
         "在线烧录失败！下载握手失败！下载器回复：\\x8F:\\xE1",
         "Online programming failed! Download handshake failed! Programmer reply: \\x8F:\\xE1"},
        {"Zelko refuses an EEPROM the model lacks",
         zelkoProgram + QStringList{"--model", "KM2A410X", "--eeprom", "e.txt"},
         {},
         -1,
         "refused",
         "program",
         "KM2A410X不支持EEPROM更新！",
         "KM2A410X does not support EEPROM update!"},
    };
}

} // namespace

// Two levels are tested: fromLocale() calls Language::fromLocale() inside this process, so it has
// to change and restore the process's own environment, while the other tests start the tool and
// hand it the locale as environment entries.
class TestKelvoToolLanguage : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // The case run under locale, through an emulated Zelko of its own when
    // it names one.
    ToolRun run(const Case &c, const QStringList &locale, bool json)
    {
        QStringList arguments = c.arguments;
        if (json)
            arguments << "--json";
        const QStringList environment =
            c.environment + locale + QStringList{"KELVO_TRACE_DB=" + dir.filePath("trace.sqlite")};
        if (!arguments.contains("@zelko"))
            return runTool(dir.path(), arguments, environment);
        // A new emulator per run keeps an injected fault from reaching the next one. It stays in
        // scope until runToolLive() has returned.
        emu::EmulatedZelko zelko;
        // QVERIFY cannot be used here, as it returns without a value. The empty ToolRun makes the
        // caller's checks on the output fail instead.
        if (!zelko.start())
            return ToolRun();
        if (c.fault >= 0)
            zelko.injectFault(emu::ZelkoFault(c.fault));
        arguments.replace(arguments.indexOf("@zelko"), zelko.portPath());
        return runToolLive(dir.path(), arguments, environment);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // The cases name fw.bin and e.txt without a folder, so both are written into dir, which
        // the runs are given.
        QFile image(dir.filePath("fw.bin"));
        QVERIFY(image.open(QIODevice::WriteOnly));
        image.write(QByteArray(8000, '\x5A'));
        // Closed here so the bytes are in the file before a run; the EEPROM file is closed when
        // its QFile goes out of scope.
        image.close();
        QFile eeprom(dir.filePath("e.txt"));
        QVERIFY(eeprom.open(QIODevice::WriteOnly));
        eeprom.write("01 02");
    }

    // Which variable decides, as gettext reads them: LANGUAGE (its first
    // entry), then LC_ALL, LC_MESSAGES, LANG; C and POSIX are no language,
    // and under them LANGUAGE counts for nothing.
    void fromLocale_data()
    {
        QTest::addColumn<QStringList>("set");
        QTest::addColumn<QString>("language");
        QTest::newRow("nothing set") << QStringList() << "zh";
        QTest::newRow("LANG=C") << QStringList{"LANG=C"} << "zh";
        QTest::newRow("LANG=POSIX") << QStringList{"LANG=POSIX"} << "zh";
        QTest::newRow("LANG=C.UTF-8") << QStringList{"LANG=C.UTF-8"} << "zh";
        QTest::newRow("LANG=zh_CN.UTF-8") << QStringList{"LANG=zh_CN.UTF-8"} << "zh";
        QTest::newRow("LANG=en_US.UTF-8") << QStringList{"LANG=en_US.UTF-8"} << "en";
        QTest::newRow("LANG=en") << QStringList{"LANG=en"} << "en";
        QTest::newRow("LANGUAGE=en over LANG=zh_CN")
            << QStringList{"LANGUAGE=en", "LANG=zh_CN.UTF-8"} << "en";
        QTest::newRow("LANGUAGE=zh_CN over LANG=en_US")
            << QStringList{"LANGUAGE=zh_CN", "LANG=en_US.UTF-8"} << "zh";
        // LANGUAGE holds a colon-separated list: en_GB comes first, so the answer is en and zh_CN
        // has no say.
        QTest::newRow("LANGUAGE's first entry") << QStringList{"LANGUAGE=en_GB:zh_CN"} << "en";
        // An unset locale does not switch LANGUAGE off; in the rows below, an explicit C or POSIX
        // does.
        QTest::newRow("LANGUAGE alone") << QStringList{"LANGUAGE=en"} << "en";
        QTest::newRow("LANGUAGE not under LC_ALL=C")
            << QStringList{"LANGUAGE=en", "LC_ALL=C"} << "zh";
        // C.UTF-8 is still the C locale in spite of its codeset, so both entries of LANGUAGE are
        // ignored.
        QTest::newRow("LANGUAGE not under LANG=C.UTF-8")
            << QStringList{"LANGUAGE=en_US:en", "LANG=C.UTF-8"} << "zh";
        QTest::newRow("LANGUAGE not under LANG=POSIX")
            << QStringList{"LANGUAGE=en", "LANG=POSIX"} << "zh";
        QTest::newRow("empty LANGUAGE is not set")
            << QStringList{"LANGUAGE=", "LANG=en_US.UTF-8"} << "en";
        QTest::newRow("LC_ALL over LANGUAGE's absence")
            << QStringList{"LC_ALL=en_US.UTF-8", "LANG=zh_CN.UTF-8"} << "en";
        QTest::newRow("LC_ALL=C over LANG=en")
            << QStringList{"LC_ALL=C", "LANG=en_US.UTF-8"} << "zh";
        QTest::newRow("LC_ALL over LC_MESSAGES")
            << QStringList{"LC_ALL=zh_CN.UTF-8", "LC_MESSAGES=en_US.UTF-8"} << "zh";
        QTest::newRow("LC_MESSAGES over LANG")
            << QStringList{"LC_MESSAGES=en_US.UTF-8", "LANG=zh_CN.UTF-8"} << "en";
    }
    void fromLocale()
    {
        QFETCH(QStringList, set);
        QFETCH(QString, language);
        // Holds the variables that were set and no others, so an unset one is left unset
        // afterwards and not turned into an empty one.
        QHash<QByteArray, QByteArray> saved;
        for (const char *name : LocaleVariables) {
            if (qEnvironmentVariableIsSet(name))
                saved.insert(name, qgetenv(name));
            qunsetenv(name);
        }
        // Splits at the first '=': "LANG=en_US.UTF-8" gives LANG and en_US.UTF-8, and "LANGUAGE="
        // gives LANGUAGE with an empty value, which the row about an empty LANGUAGE needs.
        for (const QString &entry : set)
            qputenv(entry.section('=', 0, 0).toLatin1().constData(),
                    entry.section('=', 1).toUtf8());
        // Kept until the environment is back: QCOMPARE returns on failure, and comparing here
        // would leave the row's locale set for the tests that follow.
        const QString chosen = Language::fromLocale();
        for (const char *name : LocaleVariables) {
            qunsetenv(name);
            if (saved.contains(name))
                qputenv(name, saved.value(name));
        }
        QCOMPARE(chosen, language);
    }

    // A failed and a refused operation on each programmer: the failure in
    // the locale's language, as a line and in --json; the result, the
    // operation and the keys as a Chinese run gives them.
    void failureInTheLocalesLanguage_data()
    {
        QTest::addColumn<QStringList>("locale");
        QTest::addColumn<bool>("english");
        QTest::newRow("unset") << localeOnly({}) << false;
        QTest::newRow("C") << localeOnly({"LANG=C"}) << false;
        QTest::newRow("zh_CN.UTF-8") << localeOnly({"LANG=zh_CN.UTF-8"}) << false;
        QTest::newRow("en_US.UTF-8") << localeOnly({"LANG=en_US.UTF-8"}) << true;
        QTest::newRow("LANGUAGE=en, LANG=zh_CN")
            << localeOnly({"LANGUAGE=en", "LANG=zh_CN.UTF-8"}) << true;
    }
    // Each case runs three times, as text, as JSON and as JSON under LANG=C for comparison, so
    // five rows of four cases start the tool 60 times.
    void failureInTheLocalesLanguage()
    {
        QFETCH(QStringList, locale);
        QFETCH(bool, english);
        for (const Case &c : cases()) {
            const QString failure = english ? c.english : c.chinese;
            const ToolRun lines = run(c, locale, false);
            QVERIFY2(lines.exitCode == 1, c.name);
            // The line breaks are part of the match: the failure must follow the result directly
            // and hold nothing beyond the expected text.
            QVERIFY2(lines.out.contains("result: " + c.result + "\nfailure: " + failure + "\n"),
                     qPrintable(QString(c.name) + ": " + lines.out));

            const ToolRun json = run(c, locale, true);
            QVERIFY2(json.exitCode == 1, c.name);
            const QJsonObject shown = QJsonDocument::fromJson(json.out.toUtf8()).object();
            QCOMPARE(shown.value("failure").toString(), failure);
            QCOMPARE(shown.value("result").toString(), c.result);
            QCOMPARE(shown.value("operation").toString(), c.operation);
            // The default of true makes a missing "ok" fail, where toBool() alone would read it as
            // false and pass.
            QCOMPARE(shown.value("ok").toBool(true), false);

            const ToolRun chinese = run(c, localeOnly({"LANG=C"}), true);
            const QJsonObject baseline = QJsonDocument::fromJson(chinese.out.toUtf8()).object();
            QCOMPARE(baseline.value("failure").toString(), c.chinese);
            // QJsonObject returns its keys sorted, so this compares the names whatever order they
            // were printed in.
            QCOMPARE(shown.keys(), baseline.keys());
            // Compared as QJsonValue, so a change of type shows as well. Keys such as duration_ms
            // may differ from run to run and are left out.
            for (const char *key : {"result", "outcome", "operation", "model", "recorded"})
                QCOMPARE(shown.value(key), baseline.value(key));
        }
    }

    // The usage text is English already and the same in every locale.
    void usageTheSameInEveryLocale()
    {
        const QStringList help{"--help"};
        const ToolRun chinese = runTool(dir.path(), help, localeOnly({"LANG=zh_CN.UTF-8"}));
        const ToolRun english = runTool(dir.path(), help, localeOnly({"LANG=en_US.UTF-8"}));
        QCOMPARE(chinese.exitCode, 0);
        QVERIFY(chinese.out.startsWith("Usage: kelvo-tool"));
        QCOMPARE(english.out, chinese.out);
        QCOMPARE(english.err, QString());
    }
};

// Needs no display, as the application object is a QCoreApplication. The .moc include below
// supplies the meta-object code for a Q_OBJECT class defined in a .cpp file.
QTEST_GUILESS_MAIN(TestKelvoToolLanguage)
#include "tst_kelvotool_language.moc"
