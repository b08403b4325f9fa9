// Code series: the rules a lease follows, two stations leasing from one
// series at the same time, and stores that name a series, through the
// Vireo session, kelvo-tool zelko and the Zelko window, against the
// emulated programmers: what the programmer received and what the record
// and the lease say.
#include "emulators/emulatedvireo.h"
#include "emulators/emulatedzelko.h"
#include "formaccess.h"
#include "modalcloser.h"
#include "pgtest.h"
#include "production/models.h"
#include "station/headlessvireo.h"
#include "station/imagejobs.h"
#include "station/tracelog.h"
#include "station/traceseries.h"
#include "testbytes.h"
#include "toolrun.h"
#include "update/updatesettings.h"
#include "vireo/hiddevice.h"
#include "vireo/rwthread.h"
#include "workbench/vireo/vireo.h"
#include "workbench/zelko/zelko.h"
#include "workerrecords.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using TraceSeries::Kind;
using TraceSeries::Lease;
using TraceSeries::Series;

namespace {

// The top of the 8-byte range. SN rows count back from it, because one step past it would wrap
// round to small values.
constexpr quint64 Max64 = std::numeric_limits<quint64>::max();

// Four bytes, most significant first, the order of the Zelko header. The shifts run 24, 16, 8, 0
// and the cast keeps the low byte of each, so 0xA000 gives 00 00 A0 00. Bits above the low 32 are
// dropped.
QByteArray be32(quint64 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char(value >> (24 - 8 * i));
    return bytes;
}

// The order of the Vireo info block: be32() turned round, so 0x12340000 gives 00 00 34 12.
QByteArray le32(quint64 value)
{
    QByteArray bytes = be32(value);
    std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

// Success is read from error, not from create()'s return value, so it counts on create() leaving
// error empty when the series was made. last is inclusive: first 0, step 1, last 0xF makes 16
// codes.
bool createSeries(const QString &name, Kind kind, quint64 first, quint64 step, quint64 last)
{
    Series s;
    s.name = name;
    s.kind = kind;
    s.first = first;
    s.step = step;
    s.last = last;
    QString error;
    if (!TraceSeries::create(s, error))
        qWarning("%s", qPrintable(error));
    return error.isEmpty();
}

// Reads the series back from the store, so the checks see what was kept there and not what a call
// handed out. A failed read only warns; the caller's own comparisons then have to catch it.
// Callers that index leases rely on the order show() gives, oldest first.
Series seriesNamed(const QString &name, QVector<Lease> *leases = nullptr)
{
    Series s;
    QVector<Lease> all;
    QString error;
    if (!TraceSeries::show(name, s, all, error))
        qWarning("%s", qPrintable(error));
    if (leases)
        *leases = all;
    return s;
}

// The newest real record. Writing an empty record first serves as a barrier, and with a server the
// local records are pushed there before the read. With no record found it returns a default one,
// whose empty code fails the caller's comparison.
TraceRecord lastRecord()
{
    TraceLog::write(TraceRecord()); // a record on its way lands before this one
    QVector<TraceRecord> all;
    QString error;
    // With the line's server the records reach it through the forwarder,
    // in its own time: send what it lacks now, as kelvo-tool log sync does.
    qint64 forwarded = 0;
    if (!TraceLog::serverUrl().isEmpty() && !TraceLog::sync(forwarded, error))
        qWarning("%s", qPrintable(error));
    TraceLog::read(QDateTime(), all, error);
    // Walks back from the end and passes over records without an operation, since the barrier
    // written above is one of those.
    for (int i = all.size() - 1; i >= 0; --i)
        if (!all[i].operation.isEmpty())
            return all[i];
    return TraceRecord();
}

} // namespace

// The tests share one pattern: init() points KELVO_TRACE_DB at the store, the test makes a series
// under a fresh() name, drives a lease through one of the programs or classes, then reads the
// outcome back with seriesNamed() and lastRecord(). The variable is how this process and the child
// processes come to use the same store, so it has to be set before either touches a series.
class TestCodeSeries : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    // Counts on across tests and is not reset in init(), as the line's server keeps the series of
    // earlier tests.
    int made = 0;

    // The line's server when KELVO_TEST_SERIES_ON_SERVER=1 (a database of
    // its own on the test run's PostgreSQL), else empty.
    QString server;
    // Belongs to the test object and so outlasts the single tests, unlike dir, which init()
    // replaces each time.
    QTemporaryDir serverData; // the local files of the stations meanwhile

    // Where the series live for every test, set in this one place: a
    // fresh SQLite file each test, or the line's server, where each
    // test's series get names of their own.
    QString location() const
    {
        // The SQLite path lies inside dir, so it holds only between init() and cleanup().
        return server.isEmpty() ? dir->filePath("trace.sqlite") : server;
    }
    // A name no other test or process uses: fresh("RULE") in process 4711 may give "RULE-4711-3".
    // The dashes also make the stem a legal series name, since one without - or _ is refused.
    QString fresh(const QString &stem)
    {
        return QStringLiteral("%1-%2-%3")
            .arg(stem)
            .arg(QCoreApplication::applicationPid())
            .arg(++made);
    }

private slots:
    // Runs once before the tests. Unless the variable is exactly "1", server stays empty and
    // location() falls back to the SQLite file.
    void initTestCase()
    {
        if (qEnvironmentVariable("KELVO_TEST_SERIES_ON_SERVER") != QLatin1String("1"))
            return;
        QString error;
        server = PgTest::freshDatabase("codeseries", error);
        QVERIFY2(!server.isEmpty(), qPrintable(error));
        // The stations' records go to their local files first: not the
        // user's data folder.
        qputenv("XDG_DATA_HOME", serverData.path().toLocal8Bit());
    }
    // Runs before each test and each data row, so a row starts with an empty SQLite store. The
    // variable is set anew each time because the folder's path changes.
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        qputenv("KELVO_TRACE_DB", location().toLocal8Bit());
    }
    void cleanup()
    {
        // The empty record flushes what is still being written, so that no record is on its way to
        // the file when its folder goes.
        TraceLog::write(TraceRecord());
        dir.reset();
    }

    // Rows of series that create() must refuse, with a piece of the expected message. The kind
    // travels as an int, a type QtTest can fetch without registering the enum.
    void createRefusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::addColumn<quint64>("first");
        QTest::addColumn<quint64>("step");
        QTest::addColumn<quint64>("last");
        QTest::addColumn<QString>("refusal");
        const int rolling = int(Kind::Rolling);
        // A name of hex digits alone could not be told from a typed initial value in the
        // rolling-code box.
        QTest::newRow("name all hex") << "CAFE" << rolling << 0ull << 1ull << 9ull << "系列名";
        QTest::newRow("name without - or _")
            << "LINE" << rolling << 0ull << 1ull << 9ull << "系列名";
        QTest::newRow("name starting with -")
            << "-LINE" << rolling << 0ull << 1ull << 9ull << "系列名";
        QTest::newRow("name with a space")
            << "LINE A-" << rolling << 0ull << 1ull << 9ull << "系列名";
        QTest::newRow("step 0") << "LINE-A" << rolling << 0ull << 0ull << 9ull << "步长需要大于0";
        QTest::newRow("first after last")
            << "LINE-A" << rolling << 10ull << 1ull << 9ull << "初值不能大于终值";
        // 0x100000000 is one above 0xFFFFFFFF, the largest value 4 bytes hold.
        QTest::newRow("rolling code over 4 bytes")
            << "LINE-A" << rolling << 0ull << 1ull << 0x100000000ull << "值超过4个字节";
        // TAKEN-1 is a marker: the test swaps it for a fresh name and makes that series first.
        QTest::newRow("name taken") << "TAKEN-1" << rolling << 0ull << 1ull << 9ull << "已存在";
    }
    void createRefusals()
    {
        QFETCH(QString, name);
        QFETCH(int, kind);
        QFETCH(quint64, first);
        QFETCH(quint64, step);
        QFETCH(quint64, last);
        QFETCH(QString, refusal);
        // The first series is made as an SN series while the refused one is a rolling series, so
        // this also shows that a name is taken across both kinds.
        if (name == QLatin1String("TAKEN-1")) {
            name = fresh(name);
            QVERIFY(createSeries(name, Kind::Sn, 0, 1, 5));
        }
        Series s;
        s.name = name;
        s.kind = Kind(kind);
        s.first = first;
        s.step = step;
        s.last = last;
        QString error;
        QVERIFY(!TraceSeries::create(s, error));
        QVERIFY2(error.contains(refusal), qPrintable(error));
        QVector<Series> all;
        QVERIFY(TraceSeries::list(all, error));
        // A refusal must leave the list as it was: one entry for the taken name, none for the
        // others. Entries are counted by name because on the line's server the list also holds
        // series of other tests.
        QCOMPARE(int(std::count_if(all.begin(), all.end(),
                                   [&](const Series &x) { return x.name == name; })),
                 name.startsWith("TAKEN-1") ? 1 : 0);
    }

    // A series made, some of it leased (before), then one more lease: what
    // it gets or why it is refused, and what is left.
    void leaseRules_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<quint64>("first");
        QTest::addColumn<quint64>("step");
        QTest::addColumn<quint64>("last");
        QTest::addColumn<QList<quint64>>("before");
        QTest::addColumn<int>("leaseKind");
        QTest::addColumn<quint64>("count");
        QTest::addColumn<QString>("refusal"); // empty: leased
        QTest::addColumn<quint64>("leaseFirst");
        QTest::addColumn<quint64>("leaseLast");
        QTest::addColumn<quint64>("remaining"); // after it
        // Shorthands for the kind columns; kind is what the series is made as, leaseKind what the
        // last lease asks for.
        const int r = int(Kind::Rolling);
        const int sn = int(Kind::Sn);
        using L = QList<quint64>;
        // The range holds 0x1000 = 4096 codes. Sixteen of them end at 0x1000 + 15 = 0x100F and
        // leave 4080.
        QTest::newRow("first lease") << r << 0x1000ull << 1ull << 0x1FFFull << L{} << r << 16ull
                                     << "" << 0x1000ull << 0x100Full << 4080ull;
        // From 0x10 to 0x40 in threes are 48 / 3 + 1 = 17 codes. Two are gone (0x10, 0x13), so the
        // lease gets 0x16, 0x19 and 0x1C, and 17 - 5 = 12 remain.
        QTest::newRow("after another, step 3") << r << 0x10ull << 3ull << 0x40ull << L{2} << r
                                               << 3ull << "" << 0x16ull << 0x1Cull << 12ull;
        // Fifteen of the 16 codes are leased before; the range includes its last value, so 0xF can
        // still be had and then nothing remains.
        QTest::newRow("the last code")
            << r << 0ull << 1ull << 0xFull << L{15} << r << 1ull << "" << 0xFull << 0xFull << 0ull;
        QTest::newRow("used up") << r << 0ull << 1ull << 0xFull << L{16} << r << 1ull << "已用完"
                                 << 0ull << 0ull << 0ull;
        // A lease is granted whole or not at all: of 16 codes 10 are gone, and asking for 7 leaves
        // the other 6 untouched.
        QTest::newRow("too few left") << r << 0ull << 1ull << 0xFull << L{10} << r << 7ull
                                      << "只剩 6 个码，不够 7 个" << 0ull << 0ull << 6ull;
        // This row and the next ask for the wrong kind, once each way. Both kinds' codes are
        // numbers, so nothing but the kind check keeps an SN out of a rolling-code field.
        QTest::newRow("rolling series, SN asked")
            << r << 0ull << 1ull << 0xFull << L{} << sn << 1ull << "不是SN码系列" << 0ull << 0ull
            << 16ull;
        QTest::newRow("SN series, rolling code asked")
            << sn << 0ull << 1ull << 0xFull << L{} << r << 1ull << "不是滚码系列" << 0ull << 0ull
            << 16ull;
        // The refusal of a zero count does not have to name the series, which is why the test
        // makes an exception for count 0.
        QTest::newRow("none asked") << r << 0ull << 1ull << 0xFull << L{} << r << 0ull
                                    << "需要大于0" << 0ull << 0ull << 16ull;
        // The next code would pass 4 or 8 bytes: the series ends, nothing wraps.
        QTest::newRow("top of 4 bytes") << r << 0xFFFFFFF0ull << 8ull << 0xFFFFFFFFull << L{1} << r
                                        << 1ull << "" << 0xFFFFFFF8ull << 0xFFFFFFF8ull << 0ull;
        // A step of the whole range leaves exactly two codes, 0 and 0xFFFFFFFF, and one lease
        // takes both.
        QTest::newRow("a step of 4 bytes") << r << 0ull << 0xFFFFFFFFull << 0xFFFFFFFFull << L{}
                                           << r << 2ull << "" << 0ull << 0xFFFFFFFFull << 0ull;
        // The two codes are Max64 - 15 and Max64 - 7. The next would be Max64 + 1, which wraps to
        // 0 in 64 bits, so the series has to end here by some other test than next > last.
        QTest::newRow("top of 8 bytes") << sn << Max64 - 15 << 8ull << Max64 << L{} << sn << 2ull
                                        << "" << Max64 - 15 << Max64 - 7 << 0ull;
        QTest::newRow("8 bytes, too few") << sn << Max64 - 15 << 8ull << Max64 << L{} << sn << 3ull
                                          << "只剩 2 个码，不够 3 个" << 0ull << 0ull << 2ull;
        // The series holds 2^64 codes, one more than a quint64 can count. After a lease of 3 the
        // rest is 2^64 - 3 = Max64 - 2, which fits again.
        QTest::newRow("all of 8 bytes")
            << sn << 0ull << 1ull << Max64 << L{} << sn << 3ull << "" << 0ull << 2ull << Max64 - 2;
    }
    // Makes the row's series, takes the leases in before, then tries the lease under test and
    // compares both its answer and the stored state with the row.
    void leaseRules()
    {
        QFETCH(int, kind);
        QFETCH(quint64, first);
        QFETCH(quint64, step);
        QFETCH(quint64, last);
        QFETCH(QList<quint64>, before);
        QFETCH(int, leaseKind);
        QFETCH(quint64, count);
        QFETCH(QString, refusal);
        QFETCH(quint64, leaseFirst);
        QFETCH(quint64, leaseLast);
        QFETCH(quint64, remaining);
        const QString name = fresh("RULE");
        QVERIFY(createSeries(name, Kind(kind), first, step, last));
        Lease lease;
        QString error;
        // These use the series' own kind and must succeed, otherwise the row would test another
        // starting state than it names.
        for (const quint64 n : before)
            QVERIFY2(TraceSeries::lease(name, Kind(kind), n, "st", "P1", "store", lease, error),
                     qPrintable(error));
        // The outcome is kept and judged further down, after the series is read back, so that the
        // remaining count is checked for refusals and leases alike. seriesNamed() has an error
        // string of its own and leaves this one alone.
        const bool leased =
            TraceSeries::lease(name, Kind(leaseKind), count, "st", "P1", "store", lease, error);
        QVector<Lease> leases;
        const Series after = seriesNamed(name, &leases);
        QCOMPARE(after.remaining(), remaining);
        if (!refusal.isEmpty()) {
            QVERIFY(!leased);
            // The message has to name the series so that an operator knows which one to look at; a
            // zero count is exempt.
            QVERIFY2((error.contains(name) || count == 0) && error.contains(refusal),
                     qPrintable(error));
            QCOMPARE(leases.size(), before.size()); // nothing leased by a refusal
            return;
        }
        QVERIFY2(leased, qPrintable(error));
        QCOMPARE(lease.first, leaseFirst);
        QCOMPARE(lease.last, leaseLast);
        QCOMPARE(lease.count, count);
        // The stored lease must agree with the one handed out, or the record of who holds which
        // codes would be wrong.
        QCOMPARE(leases.last().first, leaseFirst);
        QCOMPARE(leases.last().last, leaseLast);
        // exhausted has to flip exactly when the last code goes, not at the next refused lease.
        QCOMPARE(after.exhausted, remaining == 0);
    }

    // Leasing does not make a missing series; the message names the one asked for.
    void unknownSeries()
    {
        Lease lease;
        QString error;
        QVERIFY(
            !TraceSeries::lease("NO-SUCH", Kind::Rolling, 1, "st", "P1", "store", lease, error));
        QCOMPARE(error, QString("码系列 NO-SUCH 不存在！"));
    }

    // The rolling-code box takes either a hex value or a series name, and these rows fix where the
    // line between them runs.
    void rollingFieldRule_data()
    {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("series"); // empty: a typed value
        QTest::newRow("name") << "LINE-A"
                              << "LINE-A";
        // Spaces at the ends are trimmed from the name handed back, and _ marks a name as well as
        // - does.
        QTest::newRow("name with spaces round it") << " KM2A_2026 "
                                                   << "KM2A_2026";
        QTest::newRow("hex") << "12345678"
                             << "";
        // G is no hex digit, but without - or _ the text is no name either, so it stays a typed
        // value.
        QTest::newRow("illegal letter") << "G1"
                                        << "";
        QTest::newRow("leading -") << "-A"
                                   << "";
        // Trimming covers the ends only; a space within the text rules out a name.
        QTest::newRow("space inside") << "LINE -A"
                                      << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void rollingFieldRule()
    {
        QFETCH(QString, initial);
        QFETCH(QString, series);
        QString name;
        // For a typed value the function must return false and also leave name empty, which the
        // comparison after this one checks.
        QCOMPARE(TraceSeries::seriesInRollingFields(initial, &name), !series.isEmpty());
        QCOMPARE(name, series);
    }

    // kelvo-tool series: what create, list and show print, as text and
    // JSON, and their exit codes.
    void toolCommands()
    {
        const QString name = fresh("TOOL");
        // Puts "series" before the arguments and hands the store over explicitly. runTool() blocks
        // this process's event loop meanwhile, which does no harm as no emulator has to answer.
        const auto tool = [this](const QStringList &arguments) {
            return runTool(dir->path(), QStringList{"series"} + arguments,
                           {"KELVO_TRACE_DB=" + location()});
        };
        // The numbers are hex without a prefix, in either case: --step 10 is 16. From FF00 to FFFF
        // that makes 0x100 / 0x10 = 16 codes, and the values are printed padded to 8 digits.
        ToolRun r = tool({"create", name, "--first", "ff00", "--step", "10", "--last", "FFFF"});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.startsWith("name: " + name +
                                  "\nkind: rolling\nfirst: 0000FF00\nstep: "
                                  "00000010\nlast: 0000FFFF\nnext: 0000FF00\nremaining: 16\n"),
                 qPrintable(r.out));
        // A well-formed command that the store refuses ends with 1; a malformed command line ends
        // with 2, as the list below checks.
        r = tool({"create", name, "--first", "0", "--step", "1", "--last", "1"});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err, "kelvo-tool: 码系列 " + name + " 已存在！\n");
        // A value of nine hex digits, a missing --last, an unknown kind, and show without a name.
        for (const QStringList &bad :
             {QStringList{"create", "B-1", "--first", "123456789", "--step", "1", "--last", "1"},
              QStringList{"create", "B-1", "--first", "0", "--step", "1"},
              QStringList{"create", "B-1", "--first", "0", "--step", "1", "--last", "1", "--kind",
                          "serial"},
              QStringList{"show"}})
            QCOMPARE(tool(bad).exitCode, 2);

        // Leased in this process and then read by the tool, so the two must agree on the store.
        // Three codes are FF00, FF10 and FF20, which leaves FF30 next and 16 - 3 = 13.
        Lease lease;
        QString error;
        QVERIFY(
            TraceSeries::lease(name, Kind::Rolling, 3, "st-1", "EMU0001", "store", lease, error));
        r = tool({"show", name});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.contains("\nnext: 0000FF30\nremaining: 13\n"), qPrintable(r.out));
        QVERIFY(r.out.contains(" st-1 EMU0001 0000FF00-0000FF20 3 store\n"));
        r = tool({"show", name, "--json"});
        const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
        // toString() gives an empty string for a JSON number, so these comparisons also fix that
        // the values are written as strings.
        QCOMPARE(o["remaining"].toString(), QString("13"));
        QCOMPARE(o["leases"].toArray().size(), 1);
        QCOMPARE(o["leases"].toArray().first().toObject()["last"].toString(), QString("0000FF20"));
        r = tool({"list"});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.startsWith("name"));
        // The column widths may vary, so the pattern allows one or more spaces between the fields
        // but holds their order and the digits.
        QVERIFY(r.out.contains(QRegularExpression(name + " +rolling +0000FF00 +00000010 +0000FFFF "
                                                         "+0000FF30 +13\n")));
        r = tool({"show", "NO-SUCH"});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err, QString("kelvo-tool: 码系列 NO-SUCH 不存在！\n"));
    }

    // A BLX file's SN from a series of SNs: leased once the checks pass,
    // given back unused when the file cannot be written.
    void blxSnFromSeries()
    {
        const QString sns = fresh("SN");
        // Room for exactly three SNs, ending in 0700, 0800 and 0900, so the fourth request below
        // has to find the series used up.
        QVERIFY(createSeries(sns, Kind::Sn, 0x0102030405060700, 0x100, 0x0102030405060900));
        Station::BlxJob job;
        job.image = pattern(500);
        job.sourcePath = "app.bin";
        job.series = sns;
        job.burnCount = "7";
        job.folder = dir->path();
        Station::BlxResult made = Station::createBlx(job);
        QVERIFY2(made.ok(), qPrintable(made.message));
        QFile file(made.path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file opens with the burn count in 4 bytes and then the SN in 8, both most
        // significant byte first.
        QCOMPARE(file.read(12).toHex(), QByteArray("000000070102030405060700"));

        job.burnCount = "0"; // refused: nothing leased
        QVERIFY(!Station::createBlx(job).ok());
        job.burnCount = "7";
        // The missing folder makes the write fail after the SN ending in 0800 was leased; that SN
        // is marked unused.
        job.folder = dir->filePath("no-such-folder");
        made = Station::createBlx(job);
        QVERIFY(!made.ok());
        job.folder = dir->path();
        // This takes the SN ending in 0900, the last one. The next request is refused although
        // 0800 was given back: a returned SN is not handed out a second time.
        QVERIFY(Station::createBlx(job).ok());
        made = Station::createBlx(job);
        QVERIFY(!made.ok());
        QCOMPARE(made.message, "码系列 " + sns + " 已用完！");

        QVector<Lease> leases;
        seriesNamed(sns, &leases);
        // Two files made and one failed write are three leases. The zero burn count and the
        // refusal at the end of the series must not appear here.
        QCOMPARE(leases.size(), 3);
        QCOMPARE(leases[0].purpose, QString("blx"));
        QCOMPARE(leases[1].purpose, QString("blx/unused"));
        QCOMPARE(leases[1].first, 0x0102030405060800ull);
        QCOMPARE(leases[2].purpose, QString("blx"));

        // A rolling series is turned down where an SN is wanted, even though it has codes left.
        const QString rolling = fresh("ROLL");
        QVERIFY(createSeries(rolling, Kind::Rolling, 0, 1, 9));
        job.series = rolling;
        QCOMPARE(Station::createBlx(job).message, "码系列 " + rolling + " 不是SN码系列！");
    }

    // Two stations, each its own process, lease 10,000 codes from one
    // series at the same time in leases of 1 to 9, and give some back
    // unused: the leases tile the series from its first code without a
    // code twice or one skipped; the unused are marked.
    void twoStationsNeverOverlap()
    {
        const QString name = fresh("LINE-CC");
        // Ten thousand codes in threes end at 0x100 + 9999 * 3 = 30253, far below the series' end,
        // so neither station can be refused for want of codes.
        const quint64 first = 0x100, step = 3;
        QVERIFY(createSeries(name, Kind::Rolling, first, step, 0xFFFFFFFF));
        QProcess stations[2];
        // Both are started before either is waited for; otherwise they would run one after the
        // other and never compete.
        for (int i = 0; i < 2; ++i) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("KELVO_TRACE_DB", location());
            stations[i].setProcessEnvironment(env);
            stations[i].start(SERIES_LEASER_PATH, {name, "5000", QString("station-%1").arg(i)});
        }
        QSet<quint64> unusedTold;
        for (QProcess &station : stations) {
            QVERIFY(station.waitForFinished(120000));
            QVERIFY2(station.exitCode() == 0, station.readAllStandardError().constData());
            // Each line reads "first count used" or "first count unused". The space in " unused"
            // belongs to the match, and the first field identifies the lease.
            for (const QByteArray &line : station.readAllStandardOutput().split('\n'))
                if (line.endsWith(" unused"))
                    unusedTold << line.split(' ').first().toULongLong();
        }
        QVector<Lease> leases;
        const Series after = seriesNamed(name, &leases);
        // The stations' leases interleave in an unpredictable way, so they are put in code order
        // before checking that each begins where the one before it ended.
        std::sort(leases.begin(), leases.end(),
                  [](const Lease &a, const Lease &b) { return a.first < b.first; });
        quint64 expected = first;
        quint64 codes = 0;
        QSet<quint64> unusedMarked;
        QSet<QString> stationsSeen;
        for (const Lease &l : leases) {
            // A start below expected would mean a code given twice, one above it a code skipped. A
            // lease of 4 from 0x100 in threes ends at 0x109, and the next must start at 0x10C.
            QCOMPARE(l.first, expected);
            QCOMPARE(l.last, l.first + (l.count - 1) * step);
            expected = l.last + step;
            codes += l.count;
            stationsSeen << l.station;
            if (l.purpose == "store/unused")
                unusedMarked << l.first;
            else
                QCOMPARE(l.purpose, QString("store"));
        }
        QCOMPARE(codes, 10000ull);
        QCOMPARE(after.next, expected);
        // The leases marked in the store must be exactly those the stations said they gave back.
        QCOMPARE(unusedMarked, unusedTold);
        // Guards the comparison above, which two empty sets would also pass. Each station makes
        // 1002 leases and returns 200 of them.
        QVERIFY(!unusedMarked.isEmpty());
        QCOMPARE(stationsSeen.size(), 2);
    }

    // A store leases its burn count of codes for that programmer and sends
    // the first and the series' step; an online download leases one code a
    // chip; a store without a burn count leases nothing; a store that fails
    // gives its codes back unused.
    void vireoWithSeries()
    {
        emu::EmulatedVireo::setAttached(1);
        emu::EmulatedVireo &programmer = emu::EmulatedVireo::device(0);
        // The emulated device is shared by the tests of this process, so what an earlier one
        // stored is cleared first.
        programmer.reset();
        const QString name = fresh("LINE-V");
        QVERIFY(createSeries(name, Kind::Rolling, 0x12340000, 0x10, 0x1234FFFF));
        const QString image = writeFixture(dir->filePath("fw.bin"), pattern(4000));
        Station::HeadlessVireo vireo(HidDevice::openPath(programmer.path()));
        QSignalSpy ended(&vireo, &Station::HeadlessVireo::ended);
        // Runs one job to its end. A refusal may be signalled from within start(), before any
        // waiting, so the spy is looked at first; waiting then would miss the signal and run into
        // the timeout.
        const auto run = [&](Station::Job job) {
            ended.clear();
            vireo.start(job);
            if (ended.isEmpty() && !ended.wait(20000))
                return Station::Result();
            return ended.first().first().value<Station::Result>();
        };
        Station::Job store;
        store.operation = Station::Operation::Store;
        store.model = Production::modelNamed("KM2A5207");
        store.imagePath = image;
        store.burnLimit = true;
        store.burnCount = "100";
        store.rollingCode = true;
        store.series = name;

        Station::Result result = run(store);
        QVERIFY2(result.ok(), qPrintable(result.text()));
        // In the info block the first code lies at bytes 27 to 30 and the step at 31 to 34, least
        // significant byte first.
        const QByteArray info = programmer.memory().offlineInfo;
        QCOMPARE(info.mid(27, 4), le32(0x12340000));
        QCOMPARE(info.mid(31, 4), le32(0x10));
        // The burn count of 100 sets the lease: 0x12340000 + 99 * 0x10 = 0x12340630.
        QCOMPARE(result.code, QString("12340000-12340630"));
        QCOMPARE(result.rollingCode, QString("12340000,00000010"));
        QCOMPARE(lastRecord().code, QString("12340000-12340630"));

        // The same job as an online download. It gets the single code after the store's hundred,
        // 0x12340000 + 100 * 0x10 = 0x12340640.
        Station::Job program = store;
        program.operation = Station::Operation::Program;
        program.burnLimit = false;
        result = run(program);
        QVERIFY2(result.ok(), qPrintable(result.text()));
        QCOMPARE(programmer.memory().lastInfo.mid(27, 4), le32(0x12340640));
        QCOMPARE(lastRecord().code, QString("12340640"));

        // Without a burn count it is unknown how many codes the programmer would use up, so the
        // store is refused before a lease is taken.
        Station::Job unlimited = store;
        unlimited.burnLimit = false;
        result = run(unlimited);
        QVERIFY(result.refused());
        QCOMPARE(result.failure, TraceSeries::needsBurnLimitText());

        // A BLX image brings its burn count: that many codes.
        Station::Job blx = unlimited;
        blx.imagePath =
            writeFixture(dir->filePath("fw.blx"),
                         QByteArray::fromHex("000000050102030405060708") + pattern(4000));
        result = run(blx);
        QVERIFY2(result.ok(), qPrintable(result.text()));
        // Five codes from 0x12340650 end at 0x12340690. That the first is 650 also shows that the
        // refused store took none.
        QCOMPARE(result.code, QString("12340650-12340690"));

        // The fault strikes during the exchange, after the lease was made, so the result is a
        // failure and not a refusal.
        programmer.injectFaultAfter(5, emu::Fault::BadStatus);
        result = run(store);
        QVERIFY(!result.ok() && !result.refused());
        QVector<Lease> leases;
        const Series after = seriesNamed(name, &leases);
        // Store, download, BLX store and the failed store; the job refused for its missing burn
        // count left no entry.
        QCOMPARE(leases.size(), 4);
        QCOMPARE(leases[0].programmerSerial, programmer.serial());
        QCOMPARE(leases[0].purpose, QString("store"));
        QCOMPARE(leases[1].purpose, QString("program"));
        QCOMPARE(leases[2].count, 5ull);
        QCOMPARE(leases[3].purpose, QString("store/unused"));
        QCOMPARE(leases[3].first, 0x123406A0ull);
        // The failed store's 100 codes stay behind the series' next code. Some may already have
        // reached the programmer, so they are marked but not leased again.
        QCOMPARE(after.next, 0x123406A0ull + 100 * 0x10);
    }

    // kelvo-tool zelko store --series: the header carries the lease's
    // first code and the series' step, most significant byte first.
    void zelkoToolWithSeries()
    {
        emu::EmulatedZelko zelko;
        QVERIFY2(zelko.start(), qPrintable(zelko.errorString()));
        const QString name = fresh("LINE-Z");
        QVERIFY(createSeries(name, Kind::Rolling, 0xA000, 2, 0xAFFF));
        const QString image = writeFixture(dir->filePath("app.bin"), pattern(1000, 3));
        const QStringList store = {"zelko",   "--port",    zelko.portPath(), "store", image,
                                   "--model", "KM2A5207B", "--burn-count",   "50",    "--series",
                                   name};
        // The emulator answers from this process, so its event loop must run while the tool works.
        // The tool finds the series through KELVO_TRACE_DB, which it inherits from init().
        ToolRun run = runToolLive(dir->path(), store);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains("code: 0000A000-0000A062\n"), qPrintable(run.out));
        // Bytes 16 to 19 hold the first code and 20 to 23 the step. Fifty codes in twos run from
        // A000 to A000 + 98 = A062.
        QCOMPARE(zelko.memory().header.mid(16, 8), be32(0xA000) + be32(2));
        QCOMPARE(lastRecord().code, QString("0000A000-0000A062"));
        // Typed codes and a series together are a usage error, found before any lease: next is
        // still A064 afterwards.
        run = runToolLive(dir->path(), store + QStringList{"--rolling", "1,1"});
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.err.contains("--rolling and --series exclude each other"));
        QCOMPARE(seriesNamed(name).next, 0xA064ull);
    }

    // The Zelko window's rolling-code box: a series name in the initial
    // value leases as kelvo-tool does; an unknown one refuses, sending
    // nothing and keeping the box checked.
    void zelkoWindowTakesSeriesName()
    {
        emu::EmulatedZelko zelko;
        QVERIFY2(zelko.start(), qPrintable(zelko.errorString()));
        // Offers the emulator's port to the window, and has to be written before the window is
        // made.
        QSettings(UpdateSettings::appFilePath(), QSettings::IniFormat)
            .setValue("/ports/extra", zelko.portPath());
        const QString name = fresh("LINE-W");
        QVERIFY(createSeries(name, Kind::Rolling, 0x500, 5, 0x5FF));
        {
            // The window lives in a block of its own, so it is gone before the settings file is
            // removed and the series read a last time.
            Zelko window;
            window.show();
            formChild<QComboBox>(&window, "comboPort")->setCurrentText(zelko.portPath());
            clickButton(&window, "openOrClosePbt");
            QVERIFY(window.portOpen);
            ModalCloser closer;
            // Not cleared between the two downloads, so the second one is awaited as a count of 2.
            QSignalSpy ended(window.zelkoSession(), &ZelkoSession::ended);
            formChild<QComboBox>(&window, "mcuType_cBox")->setCurrentIndex(3);
            formChild<QLineEdit>(&window, "appPathLineEdit")
                ->setText(writeFixture(dir->filePath("app.bin"), pattern(600, 4)));
            formChild<QCheckBox>(&window, "burnTimesCheckBox")->setChecked(true);
            formChild<QLineEdit>(&window, "burnTimesLineEdit")->setText("4");
            QCheckBox *rolling = formChild<QCheckBox>(&window, "rollingCodeCheckBox");
            rolling->setChecked(true);
            formChild<QLineEdit>(&window, "rollinginitialLineEdit")->setText(name);
            // The typed step must lose to the series' own: the header below has to carry 5. Four
            // codes are 500, 505, 50A and 50F.
            formChild<QLineEdit>(&window, "stepValueLineEdit")->setText("1"); // the series' counts
            clickButton(&window, "offLineDownloadPBt");
            QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 10000);
            const Station::Result stored = ended.first().first().value<Station::Result>();
            QVERIFY2(stored.ok(), qPrintable(stored.text()));
            QCOMPARE(zelko.memory().header.mid(16, 8), be32(0x500) + be32(5));
            QCOMPARE(stored.code, QString("00000500-0000050F"));
            QVERIFY2(closer.seen.isEmpty(), qPrintable(closer.seen.join('\n')));

            // Taken after the good download, so that an equal count at the end proves the refused
            // one sent nothing to the programmer.
            const int requests = zelko.requests().size();
            formChild<QLineEdit>(&window, "rollinginitialLineEdit")->setText("NO-SUCH");
            clickButton(&window, "offLineDownloadPBt");
            QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 2, 10000);
            QVERIFY(ended.last().first().value<Station::Result>().refused());
            // Polled, because the message box may open only after the session has signalled its
            // end.
            QTRY_COMPARE(closer.seen, QStringList{"提示|码系列 NO-SUCH 不存在！|"});
            QVERIFY(rolling->isChecked());
            QCOMPARE(zelko.requests().size(), requests);
        }
        QFile::remove(UpdateSettings::appFilePath());
        QCOMPARE(seriesNamed(name).next, 0x514ull);
    }

    // The Vireo window's rolling-code box takes a series name the same way.
    void vireoWindowTakesSeriesName()
    {
        emu::EmulatedVireo::setAttached(1);
        emu::EmulatedVireo &programmer = emu::EmulatedVireo::device(0);
        programmer.reset();
        const QString name = fresh("LINE-VW");
        QVERIFY(createSeries(name, Kind::Rolling, 0x7000, 4, 0x7FFF));
        const QString image = writeFixture(dir->filePath("fw.bin"), pattern(3000));
        Vireo window;
        RWthread &worker = window.programmingSession()->programmerWorker();
        setTiming(worker, &RWthread::Timing::reply, 300);
        setTiming(worker, &RWthread::Timing::slowReply, 300);
        // Starts from the window's own dialogs and replaces the file choice alone. The lambda
        // refers to image, which is declared before the window and so outlives it.
        VireoDialogs hooks = window.dialogs();
        hooks.openFile = [&image](const QString &, const QString &) { return image; };
        window.setDialogs(hooks);
        window.show();
        ModalCloser closer;
        // Clicks and waits until the operation is over and the worker idle too, so that the
        // programmer's memory and the record can be read without racing it.
        const auto run = [&](const char *button) {
            clickButton(&window, button);
            QTRY_VERIFY_WITH_TIMEOUT(!window.programmingSession()->operationRunning(), 20000);
            QTRY_VERIFY(!worker.isBusy());
        };
        clickButton(&window, "loadFirmwareFile_pBt");
        QVERIFY(window.programmingSession()->state().firmwareLoaded);
        formChild<QCheckBox>(&window, "burnTimes_checkBox")->setChecked(true);
        formChild<QLineEdit>(&window, "burnTimes_lineEdit")->setText("20");
        QCheckBox *rolling = formChild<QCheckBox>(&window, "rollingCode_checkBox");
        rolling->setChecked(true);
        formChild<QLineEdit>(&window, "rollinginitial_lineEdit")->setText(name);
        // As in the Zelko window, the typed step gives way to the series': the programmer must
        // receive 4, not 1.
        formChild<QLineEdit>(&window, "stepValue_lineEdit")->setText("1");
        run("offLineDownload_pBt");
        QVERIFY2(closer.seen.isEmpty(), qPrintable(closer.seen.join('\n')));
        // Eight bytes compared at once, the first code and then the step. Twenty codes in fours
        // end at 0x7000 + 76 = 0x704C.
        QCOMPARE(programmer.memory().offlineInfo.mid(27, 8), le32(0x7000) + le32(4));
        QCOMPARE(lastRecord().code, QString("00007000-0000704C"));

        formChild<QLineEdit>(&window, "rollinginitial_lineEdit")->setText("NO-SUCH");
        run("offLineDownload_pBt");
        QTRY_VERIFY(closer.seen.join('\n').contains("码系列 NO-SUCH 不存在！"));
        QVERIFY(rolling->isChecked());
        // 0x7000 + 20 * 4: the first download's lease and nothing more, so the refused one did not
        // touch this series.
        QCOMPARE(seriesNamed(name).next, 0x7050ull);
    }
};

// Provides the application object the windows need and runs the private slots in their order of
// declaration. The moc file is included because the class with Q_OBJECT is defined in this source
// file.
QTEST_MAIN(TestCodeSeries)
#include "tst_codeseries.moc"
