// One station's records in a folder its operators share: kelvo-tool run as
// two operators of the station's group and as a third user outside it, each
// a separate process with its own ids and umask (setpriv), against one
// database in a setgid folder as the package makes it.
#include "station/tracefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Ids no account on a build machine uses; nothing is added to /etc.
constexpr uint StationGroup = 64110;

struct User
{
    const char *name;
    uint uid;
    bool inGroup;
};
const User First{"first", 64101, true};
const User Second{"second", 64102, true};
const User Outsider{"outsider", 64103, false};

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

unsigned modeOf(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

uint groupOf(const QString &path)
{
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_gid : 0;
}

} // namespace

class TestSharedRecords : public QObject
{
    Q_OBJECT

    QTemporaryDir scratch;
    QString tool;    // a copy anyone may run, wherever the build tree lies
    QString station; // the shared folder
    QString db;

    // kelvo-tool as user, with that umask, in the station's group or not.
    Run as(const User &user, const QString &umask, const QStringList &arguments)
    {
        const QString home = scratch.filePath(QString("home-") + user.name);
        if (!QFileInfo::exists(home)) {
            QDir().mkpath(home + "/run");
            for (const QString &folder : {home, home + "/run"})
                if (::chown(QFile::encodeName(folder).constData(), user.uid, user.uid) != 0)
                    qWarning("chown %s failed", qPrintable(folder));
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_DATA_HOME", home + "/data");
        env.insert("KELVO_RUNTIME_DIR", home + "/run");
        env.insert("KELVO_TRACE_DB", db);
        env.insert("KELVO_EMULATED_VIREOS", "1");
        QStringList setpriv{"--reuid", QString::number(user.uid), "--regid",
                            QString::number(user.uid)};
        setpriv += user.inGroup ? QStringList{"--groups", QString::number(StationGroup)}
                                : QStringList{"--clear-groups"};
        setpriv += QStringList{"sh", "-c", "umask " + umask + " && exec \"$@\"", "sh", tool};
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(home);
        process.start("setpriv", setpriv + arguments);
        Run run;
        if (!process.waitForFinished(60000))
            return run;
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = QString::fromUtf8(process.readAllStandardOutput());
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    // One record: the checksum read from the emulated Vireo.
    Run record(const User &user, const QString &umask)
    {
        return as(user, umask, {"vireo", "checksum", "--model", "KM2A5207", "--json"});
    }

    QString recorded(const Run &run)
    {
        const QJsonObject result = QJsonDocument::fromJson(run.out.toUtf8()).object();
        return result.contains("recorded") ? result.value("recorded").toString()
                                           : QString("(no result: %1)").arg(run.out + run.err);
    }

    // The uids of the records user reads, in order; empty when the export failed.
    QStringList exported(const User &user, Run *run = nullptr)
    {
        const Run r = as(user, "022", {"log", "export", "--json"});
        if (run)
            *run = r;
        QStringList uids;
        if (r.exitCode != 0)
            return uids;
        for (const QJsonValue &record : QJsonDocument::fromJson(r.out.toUtf8()).array())
            uids << record.toObject().value("uid").toString();
        return uids;
    }

    QStringList stationFiles() const
    {
        return QDir(station).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    }

    // The station's folder as the package's postinst makes it.
    void makeStation(unsigned mode)
    {
        station = scratch.filePath("station");
        QDir(station).removeRecursively();
        QVERIFY(QDir().mkpath(station));
        QCOMPARE(::chown(QFile::encodeName(station).constData(), 0, StationGroup), 0);
        QCOMPARE(::chmod(QFile::encodeName(station).constData(), mode), 0);
        db = station + "/trace.sqlite";
    }

private slots:
    void initTestCase()
    {
        QVERIFY(scratch.isValid());
        QCOMPARE(::chmod(QFile::encodeName(scratch.path()).constData(), 0755), 0);
        tool = scratch.filePath("kelvo-tool-demo");
        QVERIFY(QFile::copy(KELVO_TOOL_PATH, tool));
    }

    // What a new file gets from its folder, whatever the umask.
    void modeFromFolder_data()
    {
        QTest::addColumn<unsigned>("folder");
        QTest::addColumn<unsigned>("file");
        QTest::newRow("station folder") << 02775u << 0664u;
        QTest::newRow("station folder, group only") << 02770u << 0660u;
        QTest::newRow("group-writable, not setgid") << 0775u << 0644u;
        QTest::newRow("shared by everyone") << 01777u << 0644u;
        QTest::newRow("private") << 0700u << 0600u;
    }
    void modeFromFolder()
    {
        QFETCH(unsigned, folder);
        QFETCH(unsigned, file);
        const QString path = scratch.filePath("mode");
        QDir(path).removeRecursively();
        QVERIFY(QDir().mkpath(path));
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), folder), 0);
        const mode_t umask = ::umask(0077);
        QString failure;
        const bool made = TraceFile::create(path + "/new.sqlite", failure);
        ::umask(umask);
        QVERIFY2(made, qPrintable(failure));
        QCOMPARE(modeOf(path + "/new.sqlite"), file);
        // Made once: an existing file keeps its content and the mode its
        // owner gave it.
        QFile existing(path + "/new.sqlite");
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("kept");
        existing.close();
        QCOMPARE(::chmod(QFile::encodeName(existing.fileName()).constData(), 0640), 0);
        QVERIFY(TraceFile::create(existing.fileName(), failure));
        QCOMPARE(modeOf(existing.fileName()), 0640u);
        QCOMPARE(QFileInfo(existing.fileName()).size(), 4);
    }

    // The log files stay when the database is closed; a database removed
    // without them and made anew never takes records back from them.
    void logFilesOutliveNoRecord()
    {
        const QString folder = scratch.filePath("alone");
        QVERIFY(QDir().mkpath(folder));
        db = folder + "/trace.sqlite";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KELVO_TRACE_DB", db);
        env.insert("KELVO_EMULATED_VIREOS", "1");
        env.insert("KELVO_RUNTIME_DIR", folder);
        auto tool = [&](const QStringList &arguments) {
            QProcess process;
            process.setProcessEnvironment(env);
            process.start(this->tool, arguments);
            process.waitForFinished(60000);
            return QJsonDocument::fromJson(process.readAllStandardOutput());
        };
        const QStringList checksum{"vireo", "checksum", "--model", "KM2A5207", "--json"};
        for (int n = 0; n < 3; ++n)
            QCOMPARE(tool(checksum).object().value("recorded").toString(), QString("database"));
        QVERIFY(QFileInfo::exists(db + "-wal"));
        QVERIFY(QFileInfo::exists(db + "-shm"));
        QVERIFY(QFile::remove(db));
        QCOMPARE(tool(checksum).object().value("recorded").toString(), QString("database"));
        QCOMPARE(tool({"log", "export", "--json"}).array().size(), 1);
    }

    // The two operators write one history whatever their umask; both read
    // all of it; the files SQLite makes beside the database stay the group's.
    void twoOperators_data()
    {
        QTest::addColumn<QString>("umask");
        QTest::newRow("umask 002") << "002";
        QTest::newRow("umask 022") << "022";
        QTest::newRow("umask 077") << "077";
    }
    void twoOperators()
    {
        if (::geteuid() != 0)
            QSKIP("runs kelvo-tool as other users: needs root (CI and ./test.sh run as root)");
        QFETCH(QString, umask);
        makeStation(02775);
        for (const User &user : {First, Second, First, Second}) {
            const Run r = record(user, umask);
            QVERIFY2(r.exitCode == 0, qPrintable(user.name + (": " + r.err)));
            QCOMPARE(recorded(r), QString("database"));
        }
        QCOMPARE(stationFiles(),
                 (QStringList{"trace.sqlite", "trace.sqlite-shm", "trace.sqlite-wal"}));
        for (const QString &file : stationFiles()) {
            QCOMPARE(modeOf(station + "/" + file), 0664u);
            QCOMPARE(groupOf(station + "/" + file), StationGroup);
        }
        const QStringList uids = exported(First);
        QCOMPARE(uids.size(), 4);
        QCOMPARE(exported(Second), uids);
    }

    // An operator who may not write the database spools the record; the
    // spool is the group's, so the one who may write it takes it in.
    void spoolTakenInByAnother()
    {
        if (::geteuid() != 0)
            QSKIP("runs kelvo-tool as other users: needs root (CI and ./test.sh run as root)");
        makeStation(02775);
        QCOMPARE(recorded(record(First, "022")), QString("database"));
        QCOMPARE(::chmod(QFile::encodeName(db).constData(), 0644), 0);
        const Run spooled = record(Second, "022");
        QCOMPARE(recorded(spooled), QString("spool"));
        QVERIFY2(spooled.err.contains(db + ".spool"), qPrintable(spooled.err));
        QCOMPARE(modeOf(db + ".spool"), 0664u);
        QCOMPARE(groupOf(db + ".spool"), StationGroup);
        QCOMPARE(recorded(record(First, "022")), QString("database"));
        QCOMPARE(exported(Second).size(), 3);
        QCOMPARE(QFileInfo(db + ".spool").size(), 0);
    }

    // Outside the group: a record it cannot write is told lost, never
    // written, and leaves nothing behind; it reads what the folder lets
    // others read, and an export it may not read fails, never empty.
    void outsider()
    {
        if (::geteuid() != 0)
            QSKIP("runs kelvo-tool as other users: needs root (CI and ./test.sh run as root)");
        makeStation(02775);
        QCOMPARE(recorded(record(First, "022")), QString("database"));
        const QStringList before = stationFiles();

        const Run r = record(Outsider, "002");
        QCOMPARE(recorded(r), QString("lost"));
        QVERIFY(r.exitCode != 0);
        QVERIFY2(r.err.contains("was lost"), qPrintable(r.err));
        QCOMPARE(stationFiles(), before);
        QCOMPARE(exported(Outsider), exported(First));
        QCOMPARE(exported(First).size(), 1);

        QCOMPARE(::chmod(QFile::encodeName(station).constData(), 02770), 0);
        Run denied;
        QVERIFY(exported(Outsider, &denied).isEmpty());
        QVERIFY(denied.exitCode != 0);
        QVERIFY2(denied.err.contains(db), qPrintable(denied.err));
    }

    // A user who may not write the database reads it, and leaves nothing
    // behind that would lock its writers out: with the log files its writers
    // keep, without them (a database closed by an older version), and in a
    // shared folder where the database is one operator's alone.
    void readWithoutWriting_data()
    {
        QTest::addColumn<bool>("logFiles");
        QTest::addColumn<unsigned>("databaseMode");
        QTest::addColumn<bool>("reader"); // false: the outsider, true: the second operator
        QTest::newRow("outsider, log files kept") << true << 0664u << false;
        QTest::newRow("outsider, no log files") << false << 0664u << false;
        QTest::newRow("operator, database not the group's") << true << 0644u << true;
        QTest::newRow("operator, no log files, database not the group's") << false << 0644u << true;
    }
    void readWithoutWriting()
    {
        if (::geteuid() != 0)
            QSKIP("runs kelvo-tool as other users: needs root (CI and ./test.sh run as root)");
        QFETCH(bool, logFiles);
        QFETCH(unsigned, databaseMode);
        QFETCH(bool, reader);
        makeStation(02775);
        QCOMPARE(recorded(record(First, "022")), QString("database"));
        QCOMPARE(recorded(record(First, "022")), QString("database"));
        if (!logFiles) {
            QVERIFY(QFile::remove(db + "-wal"));
            QVERIFY(QFile::remove(db + "-shm"));
        }
        QCOMPARE(::chmod(QFile::encodeName(db).constData(), databaseMode), 0);
        const QStringList files = stationFiles();
        const User &who = reader ? Second : Outsider;

        Run r;
        QCOMPARE(exported(who, &r).size(), 2);
        QCOMPARE(r.err, QString());
        r = as(who, "002", {"log", "stats"});
        QVERIFY2(r.exitCode == 0 && r.out.contains("KM2A5207"), qPrintable(r.out + r.err));
        r = as(who, "002", {"log", "check"});
        QVERIFY2(r.out.contains("integrity: ok"), qPrintable(r.out + r.err));
        QCOMPARE(stationFiles(), files);
        // The owner writes on.
        QCOMPARE(recorded(record(First, "022")), QString("database"));
        QCOMPARE(exported(First).size(), 3);
    }
};

QTEST_GUILESS_MAIN(TestSharedRecords)
#include "tst_sharedrecords.moc"
