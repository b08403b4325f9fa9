// The line's PostgreSQL server as the record store: the server stopped while
// chips are programmed keeps every record locally, tells the operator once,
// and once it is back forwards each record exactly once by itself;
// forwarding again never doubles one; kelvo-tool's --db and KELVO_TRACE_DB
// take a URL, and one carrying a password is refused; stations starting at
// once on a new server migrate it once; a server with a newer schema is
// left alone.
#include "pgtest.h"
#include "station/tracelog.h"
#include "station/traceseries.h"
#include "station/tracestore.h"
#include "toolrun.h"

#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>
#include <set>

namespace {

TraceRecord sample(int n)
{
    TraceRecord r;
    r.timeUtc = QDateTime(QDate(2026, 12, 18), QTime(9, 0), Qt::UTC).addSecs(n);
    r.station = QStringLiteral("line-3");
    r.programmerPath = QStringLiteral("/dev/hidraw%1").arg(n % 4);
    r.programmerSerial = QStringLiteral("SN%1").arg(n);
    r.operation = QStringLiteral("program");
    r.model = QStringLiteral("KM2A41275");
    r.ok = true;
    r.result = QStringLiteral("done");
    r.durationMs = 1200 + n;
    return r;
}

// Child mode: a station starting on the server, which migrates it.
int runMigrate(const QString &url)
{
    TraceStore::Connection c(url, 10000, false);
    if (c.ok() && TraceStore::prepareForWriting(c))
        return 0;
    fprintf(stderr, "%s\n", qPrintable(c.failure));
    return 1;
}

QString databaseOf(const QString &url)
{
    return QUrl(url).path().mid(1);
}

} // namespace

class TestTraceStorePg : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString server; // this test's database on the server
    QString local;  // the local file records go to first

    // One number from the test's database on the server.
    qint64 number(const QString &statement)
    {
        TraceStore::Connection c(server, 5000, false);
        // -1 also while the forwarder has not made the tables yet.
        const QVariant value = c.value(statement);
        return value.isValid() ? value.toLongLong() : -1;
    }

    // A private server of the test's own (scripts/pg-test-server.sh), to
    // stop in the middle of a run and start again.
    bool serverScript(const QString &action, QString *url = nullptr)
    {
        QProcess script;
        script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        script.start(QStringLiteral(KELVO_PG_SCRIPT), {action, dir.filePath("own-server")});
        if (!script.waitForFinished(60000) || script.exitCode() != 0)
            return false;
        if (url)
            *url = QString::fromUtf8(script.readAllStandardOutput()).trimmed();
        return true;
    }
    qint64 unforwarded()
    {
        TraceCheck check;
        QString error;
        if (!TraceLog::check(check, error))
            qWarning() << error;
        return check.unforwarded;
    }

private slots:
    void init()
    {
        QString error;
        server = PgTest::freshDatabase(QTest::currentTestFunction(), error);
        QVERIFY2(!server.isEmpty(), qPrintable(error));
        const QString data = dir.filePath(databaseOf(server));
        qputenv("XDG_DATA_HOME", data.toLocal8Bit());
        qputenv("KELVO_TRACE_DB", server.toLocal8Bit());
        TraceLog::setSettingsFile(dir.filePath("updata.inf"));
        local = TraceLog::databasePath();
        QCOMPARE(local, data + "/KelvoProgrammer/trace.sqlite");
    }

    // Programming goes on while the server is stopped: every record is kept
    // locally, the operator hears of it once, and once the server is back
    // the forwarder sends each record by itself, exactly once.
    void serverAwayThenBack()
    {
        QVERIFY(serverScript("start", &server));
        struct Stop
        {
            TestTraceStorePg *test;
            ~Stop() { test->serverScript("stop"); }
        } stop{this};
        qputenv("KELVO_TRACE_DB", server.toLocal8Bit());
        QVERIFY(TraceLog::append(sample(0)));
        QTRY_COMPARE_WITH_TIMEOUT(number("SELECT COUNT(*) FROM records"), 1, 20000);

        QVERIFY(serverScript("pause"));
        int written = 1;
        QString notice;
        // The forwarder's first failure comes with the next record's result.
        // (The macro evaluates its condition once more at the end.)
        auto untilTold = [&] {
            if (notice.isEmpty()) {
                const TraceWrite w = TraceLog::write(sample(written++));
                if (w.where != TraceWrite::Where::Database)
                    qWarning() << "not in the local file";
                notice = w.noticeOnce;
            }
            return !notice.isEmpty();
        };
        QTRY_VERIFY_WITH_TIMEOUT(untilTold(), 20000);
        QVERIFY2(notice.contains("服务器") && notice.contains("烧录不受影响"), qPrintable(notice));
        for (int n = 0; n < 5; ++n) {
            const TraceWrite w = TraceLog::write(sample(written++));
            QCOMPARE(int(w.where), int(TraceWrite::Where::Database));
            QVERIFY(w.noticeOnce.isEmpty());
        }
        QCOMPARE(unforwarded(), written - 1);
        qint64 forwarded = 0;
        QString error;
        QVERIFY(!TraceLog::sync(forwarded, error));
        QVERIFY(!error.isEmpty());
        const ToolRun away = runTool(dir.path(), {"log", "sync"});
        QCOMPARE(away.exitCode, 1);
        QVERIFY(away.out.contains(QString("unforwarded: %1").arg(written - 1)));
        QVERIFY(!away.err.isEmpty());
        const ToolRun check = runTool(dir.path(), {"log", "check"});
        QCOMPARE(check.exitCode, 1);
        QVERIFY(check.out.contains("result: fault"));

        // Back: no sync asked for, the forwarder's back-off finds it.
        QVERIFY(serverScript("resume"));
        QTRY_COMPARE_WITH_TIMEOUT(number("SELECT COUNT(*) FROM records"), qint64(written), 30000);
        QCOMPARE(number("SELECT COUNT(DISTINCT uid) FROM records"), qint64(written));
        // The forwarder notes how far it got in the local file after the
        // server's commit: the server may hold the batch a moment before the
        // note says so.
        QTRY_COMPARE_WITH_TIMEOUT(unforwarded(), qint64(0), 10000);

        // Each as it is locally: its uid, its local row, the local store's id.
        const QString source = [&] {
            TraceStore::Connection c(local, 1000, true);
            return c.value("SELECT value FROM store_info WHERE key = 'source'").toString();
        }();
        QVERIFY(!source.isEmpty());
        TraceStore::Connection l(local, 1000, true);
        QSqlQuery q(l.db());
        QVERIFY(q.exec("SELECT id, uid FROM records ORDER BY id"));
        int checked = 0;
        while (q.next()) {
            QCOMPARE(number(QString("SELECT source_id FROM records WHERE uid = '%1' AND source = "
                                    "'%2'")
                                .arg(q.value(1).toString(), source)),
                     q.value(0).toLongLong());
            ++checked;
        }
        QCOMPARE(checked, written);
        const ToolRun ok = runTool(dir.path(), {"log", "check"});
        QCOMPARE(ok.exitCode, 0);
        QVERIFY(ok.out.contains("unforwarded: 0"));
    }

    // The mark lost (a crash between the server's commit and the local
    // note): everything goes again and nothing is doubled.
    void forwardedTwice()
    {
        for (int n = 0; n < 30; ++n)
            QVERIFY(TraceLog::append(sample(n)));
        qint64 forwarded = 0;
        QString error;
        QVERIFY2(TraceLog::sync(forwarded, error), qPrintable(error));
        QCOMPARE(number("SELECT COUNT(*) FROM records"), 30);
        // The mark lost: everything goes again, by this sync or by the
        // background forwarder still waking from the appends (which of the
        // two sends it is theirs to settle), and nothing is doubled.
        {
            TraceStore::Connection l(local, 1000, false);
            QVERIFY(l.exec("DELETE FROM forwarded"));
        }
        QVERIFY2(TraceLog::sync(forwarded, error), qPrintable(error));
        QCOMPARE(number("SELECT COUNT(*) FROM records"), 30);
        QCOMPARE(unforwarded(), 0);
    }

    // kelvo-tool: the URL from --db or KELVO_TRACE_DB; log export and stats
    // read the server; --db PATH is a file as before.
    void toolWithUrl()
    {
        for (int n = 0; n < 3; ++n)
            QVERIFY(TraceLog::append(sample(n)));
        QTRY_COMPARE_WITH_TIMEOUT(number("SELECT COUNT(*) FROM records"), 3, 20000);
        const QString file = dir.filePath("other.sqlite");
        const QStringList env{"KELVO_TRACE_DB=" + file};
        // KELVO_TRACE_DB names a file; --db wins.
        const ToolRun exported = runTool(dir.path(), {"--db", server, "log", "export"}, env);
        QCOMPARE(exported.exitCode, 0);
        QCOMPARE(exported.out.count("\r\n"), 4);
        QVERIFY(exported.out.contains("SN2"));
        const ToolRun stats = runTool(dir.path(), {"--db=" + server, "log", "stats"}, env);
        QCOMPARE(stats.exitCode, 0);
        QVERIFY(stats.out.contains("KM2A41275"));
        const ToolRun sync = runTool(dir.path(), {"log", "sync"});
        QCOMPARE(sync.exitCode, 0);
        QVERIFY(sync.out.contains("unforwarded: 0"));
        const ToolRun fromFile = runTool(dir.path(), {"--db", file, "log", "check"});
        QCOMPARE(fromFile.exitCode, 0);
        QVERIFY(fromFile.out.contains("integrity: no database yet"));
        QVERIFY(!fromFile.out.contains("server:"));
        const ToolRun missing = runTool(dir.path(), {"--db"});
        QCOMPARE(missing.exitCode, 2);
        QVERIFY(runTool(dir.path(), {"--help"}).out.contains("--db URL|PATH"));
    }

    // The roles of the line's set-up script: the tables made by kelvo_admin,
    // and a station logged in as kelvo_station forwards its records, reads
    // them and takes codes, but can change or remove no record.
    void stationRoleAddsAndReadsOnly()
    {
        QFile script(QStringLiteral(KELVO_LINE_SETUP_SQL));
        QVERIFY(script.open(QIODevice::ReadOnly));
        const QString setup = QString::fromUtf8(script.readAll());
        auto as = [this](const QString &role) {
            QUrl url(server);
            url.setUserName(role);
            return url.toString();
        };
        auto runSetup = [&] {
            TraceStore::Connection c(server, 5000, false);
            QVERIFY2(c.exec(setup), qPrintable(c.failure));
        };
        runSetup(); // the roles
        {
            TraceStore::Connection admin(as("kelvo_admin"), 5000, false);
            QVERIFY2(admin.ok() && TraceStore::prepareForWriting(admin),
                     qPrintable(admin.failure));
        }
        runSetup(); // the grants on the tables
        qputenv("KELVO_TRACE_DB", as("kelvo_admin").toLocal8Bit());
        TraceSeries::Series series;
        series.name = QStringLiteral("L3-roles");
        series.first = 0x100;
        series.last = 0x1FF;
        QString error;
        QVERIFY2(TraceSeries::create(series, error), qPrintable(error));

        const QString station = as("kelvo_station");
        qputenv("KELVO_TRACE_DB", station.toLocal8Bit());
        for (int n = 0; n < 3; ++n)
            QVERIFY(TraceLog::append(sample(n)));
        qint64 forwarded = 0;
        QVERIFY2(TraceLog::sync(forwarded, error), qPrintable(error));
        QCOMPARE(unforwarded(), 0);
        QVector<TraceRecord> records;
        QVERIFY2(TraceLog::read(QDateTime(), records, error), qPrintable(error));
        QCOMPARE(records.size(), 3);
        TraceSeries::Lease lease;
        QVERIFY2(TraceSeries::lease(series.name, TraceSeries::Kind::Rolling, 4, "station-1", "P1",
                                    "store", lease, error),
                 qPrintable(error));
        QCOMPARE(lease.first, 0x100ull);

        TraceStore::Connection c(station, 5000, false);
        for (const char *forbidden :
             {"UPDATE records SET result = 'forged'", "DELETE FROM records",
              "UPDATE leases SET purpose = 'store/unused'", "DELETE FROM leases",
              "DELETE FROM series", "DROP TABLE records",
              "INSERT INTO series (name, kind, first_value, step, last_value, next_value, "
              "created_utc) VALUES ('X-1', 'sn', '0', '1', '1', '0', '')"}) {
            QVERIFY2(!c.exec(QLatin1String(forbidden)), forbidden);
            QVERIFY2(c.failure.contains("permission denied") || c.failure.contains("must be owner"),
                     qPrintable(c.failure));
        }
        QCOMPARE(number("SELECT COUNT(*) FROM records WHERE result = 'done'"), 3);
    }

    // log check walks the server's copy too, each station's chain by
    // source: a record changed there is named, its station's source with it.
    void serverCopyChecked()
    {
        for (int n = 0; n < 5; ++n)
            QVERIFY(TraceLog::append(sample(n)));
        qint64 forwarded = 0;
        QString error;
        QVERIFY2(TraceLog::sync(forwarded, error), qPrintable(error));
        TraceCheck check;
        QVERIFY2(TraceLog::check(check, error), qPrintable(error));
        QVERIFY(check.breaks.isEmpty());
        QVERIFY(check.ok());
        {
            TraceStore::Connection c(server, 5000, false);
            QVERIFY(c.exec("UPDATE records SET result = 'forged' WHERE source_id = 3"));
        }
        QVERIFY2(TraceLog::check(check, error), qPrintable(error));
        QCOMPARE(check.breaks.size(), 1);
        const TraceChainBreak b = check.breaks.first();
        QVERIFY(!b.source.isEmpty());
        QCOMPARE(int(b.kind), int(TraceChainBreak::Kind::Changed));
        QCOMPARE(b.time, QString("2026-12-18T09:00:02.000Z")); // the third record
        QVERIFY(!check.ok());
        const ToolRun tool = runTool(dir.path(), {"log", "check"});
        QCOMPARE(tool.exitCode, 1);
        QVERIFY2(tool.out.contains("chain of source " + b.source), qPrintable(tool.out));
    }

    void passwordRefused_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("refused");
        QTest::newRow("user:password") << "postgresql://line:secret@db.example/trace" << true;
        QTest::newRow("password parameter")
            << "postgres://line@/trace?host=/run/postgresql&password=secret" << true;
        QTest::newRow("no password") << "postgresql://line@db.example:5433/trace" << false;
        QTest::newRow("a file") << "/var/lib/trace:secret@x.sqlite" << false;
    }
    void passwordRefused()
    {
        QFETCH(QString, url);
        QFETCH(bool, refused);
        const QString why = TraceLog::urlRefusal(url);
        QCOMPARE(!why.isEmpty(), refused);
        if (!refused)
            return;
        QVERIFY(why.contains("pgpass"));
        QVERIFY(!why.contains("secret"));
        TraceStore::Connection c(url, 1000, true);
        QCOMPARE(c.failure, why);
        const ToolRun option = runTool(dir.path(), {"--db", url, "log", "stats"});
        QCOMPARE(option.exitCode, 2);
        QVERIFY(option.err.contains("password"));
        QVERIFY(option.out.isEmpty());
        const ToolRun variable = runTool(dir.path(), {"log", "export"}, {"KELVO_TRACE_DB=" + url});
        QCOMPARE(variable.exitCode, 1);
        QVERIFY(variable.err.contains("password"));
    }

    // Stations starting at once on a new server: all of them get on, and
    // the steps ran once.
    void stationsMigrateAtOnce()
    {
        for (int round = 0; round < 5; ++round) {
            QString error;
            const QString fresh = PgTest::freshDatabase("migrate", error);
            QVERIFY2(!fresh.isEmpty(), qPrintable(error));
            std::vector<std::unique_ptr<QProcess>> stations;
            for (int n = 0; n < 4; ++n) {
                stations.push_back(std::make_unique<QProcess>());
                stations.back()->setProcessChannelMode(QProcess::ForwardedErrorChannel);
                stations.back()->start(QCoreApplication::applicationFilePath(),
                                       {"--migrate", fresh});
            }
            for (auto &station : stations) {
                QVERIFY(station->waitForFinished(30000));
                QCOMPARE(station->exitCode(), 0);
            }
            const QString keep = server;
            server = fresh;
            QCOMPARE(number("SELECT COUNT(*) FROM schema_version"), 1);
            QCOMPARE(number("SELECT version FROM schema_version"), TraceLog::SchemaVersion);
            QCOMPARE(number("SELECT COUNT(*) FROM store_info WHERE key = 'source'"), 1);
            server = keep;
        }
    }

    // A server of a newer program: left alone, its records not read as ours,
    // and nothing forwarded to it; the records stay in the local file.
    void newerServerRefused()
    {
        {
            TraceStore::Connection c(server, 5000, false);
            QVERIFY(TraceStore::prepareForWriting(c));
            QVERIFY(c.exec(QString("UPDATE schema_version SET version = %1")
                               .arg(TraceLog::SchemaVersion + 1)));
        }
        QCOMPARE(int(TraceLog::write(sample(1)).where), int(TraceWrite::Where::Database));
        qint64 forwarded = 0;
        QString error;
        QVERIFY(!TraceLog::sync(forwarded, error));
        QVERIFY(error.contains("newer"));
        QVector<TraceRecord> records;
        QVERIFY(!TraceLog::read(QDateTime(), records, error));
        QVERIFY(error.contains("newer"));
        QCOMPARE(unforwarded(), 1);
        QCOMPARE(number("SELECT version FROM schema_version"), TraceLog::SchemaVersion + 1);
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--migrate")
        return runMigrate(QString::fromLocal8Bit(argv[2]));
    TestTraceStorePg test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tracestore_pg.moc"
