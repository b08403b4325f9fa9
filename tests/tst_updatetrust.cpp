// Where update trust comes from: the built-in values as configured, the
// root-owned trust file, never the operator's updata.inf. A key or host put
// there changes nothing: downloads signed with another key are refused and
// nothing is installed. And a switch that cannot be stored is told.
#include "emulators/emulatedvireo.h"
#include "formaccess.h"
#include "modalcloser.h"
#include "update/signature.h"
#include "update/updatetexts.h"
#include "update/versionfetchers.h"
#include "updatefixtures.h"
#include "vireo/rwthread.h"
#include "widgets/downloadwindows.h"
#include "widgets/updateprompts.h"
#include "workbench/vireo/vireo.h"
#include "workerrecords.h"

#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace UpdateFixture;

namespace {

const QString OtherKey = QString::fromLatin1(QByteArray(32, '\x5a').toBase64());

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray trustText(const QString &key, const QString &host)
{
    QByteArray text = "[updata]\n";
    if (!key.isEmpty())
        text += "publicKey=" + key.toLatin1() + "\n";
    if (!host.isEmpty())
        text += "serverHost=" + host.toLatin1() + "\n";
    return text;
}

bool runningAsRoot()
{
    return ::geteuid() == 0;
}

void expectWarning(const char *pattern)
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QString::fromLatin1(pattern)));
}

} // namespace

class TestUpdateTrust : public QObject
{
    Q_OBJECT

    QTemporaryDir work; // the working directory: temp/ lands here
    int caseNumber = 0;
    // A fresh name each time: Qt takes a file of the same size and time
    // stamp for the one it read before.
    QString trustFile() const
    {
        return work.filePath(QString("station%1/update.inf").arg(caseNumber));
    }
    QString builtInKey() const
    {
        return QString::fromLatin1(UpdateSettings::builtInPublicKey().toBase64());
    }
    QString publicKey() const
    {
        return QString::fromLatin1(UpdateSettings::publicKey().toBase64());
    }
    QString host() const { return UpdateSettings::serverUrl("/x").host(); }

private slots:
    void initTestCase() { QVERIFY(QDir::setCurrent(work.path())); }
    void init()
    {
        ++caseNumber;
        UpdateSettings::setTrustForThisRun(QString(), QString());
        UpdateSettings::setTrustFileForThisRun(trustFile());
        QFile::remove(trustFile());
        QFile::remove(UpdateSettings::appFilePath());
        QDir(work.filePath("temp")).removeRecursively();
    }
    void cleanupTestCase()
    {
        QFile::remove(UpdateSettings::appFilePath());
        UpdateSettings::setTrustFileForThisRun(QString());
    }

    // What the build was configured with is what the program trusts.
    void configuredBuiltIns()
    {
        QCOMPARE(builtInKey(), QString(KELVO_TEST_CONFIGURED_KEY));
        QCOMPARE(UpdateSettings::builtInServerHost(), QString(KELVO_TEST_CONFIGURED_HOST));
        UpdateSettings::setTrustFileForThisRun(QString());
        QCOMPARE(UpdateSettings::trustFilePath(), QString(KELVO_TEST_CONFIGURED_TRUST_FILE));
    }

    void trustSources_data()
    {
        QTest::addColumn<QByteArray>("trust");     // the trust file; empty: none
        QTest::addColumn<QByteArray>("updataInf"); // empty: none
        QTest::addColumn<bool>("thisRun");         // the tests' key and 127.0.0.1 set in code
        QTest::addColumn<QString>("key");          // "built-in", "tests", "other"
        QTest::addColumn<QString>("host");         // "built-in" or the host
        QTest::addColumn<QStringList>("warnings");
        const QByteArray operatorFile = trustText(PublicKey, "127.0.0.1");
        const QString ignored = "/updata/%1 in .*updata.inf is ignored: update trust comes only "
                                "from .*/station[0-9]+/update.inf";
        const QStringList operatorWarnings{ignored.arg("serverHost"), ignored.arg("publicKey")};
        // clang-format off
        QTest::newRow("built in") << QByteArray() << QByteArray() << false
                                  << "built-in" << "built-in" << QStringList();
        QTest::newRow("updata.inf ignored") << QByteArray() << operatorFile << false
                                            << "built-in" << "built-in" << operatorWarnings;
        QTest::newRow("trust file") << trustText(PublicKey, "updates.station.example")
                                    << QByteArray() << false
                                    << "tests" << "updates.station.example" << QStringList();
        QTest::newRow("trust file, updata.inf ignored")
            << trustText(OtherKey, "updates.station.example") << operatorFile << false
            << "other" << "updates.station.example" << operatorWarnings;
        QTest::newRow("trust file: host only") << trustText(QString(), "10.0.0.5") << QByteArray()
                                               << false << "built-in" << "10.0.0.5" << QStringList();
        QTest::newRow("trust file: not a key") << trustText("bm90IGEga2V5", "10.0.0.5")
                                               << QByteArray() << false << "built-in" << "10.0.0.5"
                                               << QStringList{"publicKey is not a Base64 Ed25519 key"};
        QTest::newRow("trust file: not a host") << trustText(PublicKey, "a host?") << QByteArray()
                                                << false << "tests" << "built-in"
                                                << QStringList{"serverHost is not a host name"};
        QTest::newRow("set for this run") << trustText(OtherKey, "10.0.0.5") << operatorFile << true
                                          << "tests" << "127.0.0.1" << operatorWarnings;
        // clang-format on
    }
    void trustSources()
    {
        QFETCH(QByteArray, trust);
        QFETCH(QByteArray, updataInf);
        QFETCH(bool, thisRun);
        QFETCH(QString, key);
        QFETCH(QString, host);
        QFETCH(QStringList, warnings);
        if (!trust.isEmpty())
            writeFile(trustFile(), trust);
        if (!updataInf.isEmpty())
            writeFile(UpdateSettings::appFilePath(), updataInf);
        if (thisRun)
            useServer();
        for (const QString &warning : warnings)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));

        const QString expectedKey = key == "built-in" ? builtInKey()
                                    : key == "tests"  ? QString(PublicKey)
                                                      : OtherKey;
        QCOMPARE(publicKey(), expectedKey);
        QCOMPARE(this->host(), host == "built-in" ? UpdateSettings::builtInServerHost() : host);
    }

    // The installed file counts only when root alone may change it: the
    // file, what a link names, and the folder it is in.
    void trustFileOwner_data()
    {
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<bool>("throughLink"); // a link to a file in an 0777 folder
        QTest::addColumn<bool>("safeForRoot");
        QTest::newRow("0755 folder, 0644 file") << 0755 << 0644 << false << true;
        QTest::newRow("group may write the file") << 0755 << 0664 << false << false;
        QTest::newRow("others may write the file") << 0755 << 0646 << false << false;
        QTest::newRow("group may write the folder") << 0775 << 0644 << false << false;
        QTest::newRow("a link out of the folder") << 0755 << 0644 << true << false;
    }
    void trustFileOwner()
    {
        QFETCH(int, folderMode);
        QFETCH(int, fileMode);
        QFETCH(bool, throughLink);
        QFETCH(bool, safeForRoot);
        const QString folder = work.filePath(QString("etc%1").arg(caseNumber));
        const QString installed = folder + "/update.inf";
        QVERIFY(QDir().mkpath(folder));
        QString target = installed;
        if (throughLink) {
            target = work.filePath(QString("open%1/update.inf").arg(caseNumber));
            QVERIFY(QDir().mkpath(QFileInfo(target).path()));
            QCOMPARE(::chmod(QFile::encodeName(QFileInfo(target).path()), 0777), 0);
        }
        writeFile(target, trustText(PublicKey, "10.0.0.5"));
        if (throughLink)
            QVERIFY(QFile::link(target, installed));
        QCOMPARE(::chmod(QFile::encodeName(target), mode_t(fileMode)), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder), mode_t(folderMode)), 0);
        const bool accepted = safeForRoot && runningAsRoot();
        QCOMPARE(UpdateSettings::trustFileProblem(installed).isEmpty(), accepted);

        UpdateSettings::setTrustFileForThisRun(installed, false);
        if (!accepted) {
            expectWarning("update.inf is not used \\(.*\\); the built-in values decide");
            expectWarning("update.inf is not used \\(.*\\); the built-in values decide");
        }
        QCOMPARE(publicKey(), accepted ? QString(PublicKey) : builtInKey());
        QCOMPARE(host(), accepted ? QString("10.0.0.5") : UpdateSettings::builtInServerHost());
    }

    // The station trusts its installed key. The tests' key pair signed the
    // served files; an operator puts its public key in updata.inf: the
    // firmware the Vireo window fetches at start-up, and the installer of a
    // download, are refused with the signature text and go nowhere. The
    // same files pass once the trust file holds that key.
    void operatorKeyRefused_data()
    {
        QTest::addColumn<bool>("installedKey"); // the trust file holds the tests' key
        QTest::newRow("key in updata.inf") << false;
        QTest::newRow("same key in the trust file") << true;
    }
    void operatorKeyRefused()
    {
        QFETCH(bool, installedKey);
        writeFile(trustFile(),
                  trustText(installedKey ? QString(PublicKey) : QString(), "127.0.0.1"));
        writeFile(UpdateSettings::appFilePath(),
                  "[updata]\nupdataStatic=1\npublicKey=" + QByteArray(PublicKey) + "\n");
        // Read, and ignored, once for each of the two downloads.
        for (int k = 0; k < 2; ++k)
            expectWarning("/updata/publicKey in .*updata.inf is ignored");

        Server server;
        server.put(ClientFile, versionFile("1.4.2", "Setup.exe.bin"));
        emu::EmulatedVireo &programmer = emu::EmulatedVireo::instance();
        programmer.reset();
        emu::VireoMemory memory = programmer.memory();
        memory.firmwareVersion = 0x0215;
        programmer.setMemory(memory);
        ModalCloser closer;
        const QString rejected = "提示|" + UpdateTexts::signatureRejected() + "|";
        {
            Vireo window; // automatic update: the check starts here
            setTiming(window.programmingSession()->programmerWorker(), &RWthread::Timing::reply, 300);
            window.show();
            QTRY_COMPARE_WITH_TIMEOUT(server.server.requests.size(), 4, 10000);
            if (installedKey) {
                QTRY_VERIFY_WITH_TIMEOUT(
                    formChild<QPlainTextEdit>(&window, "download_plainTextEdit")
                        ->toPlainText()
                        .contains("Vireo更新完成!"),
                    20000);
                QCOMPARE(programmer.memory().firmware, vireoFirmware());
                QVERIFY(!closer.seen.contains(rejected));
            } else {
                QTRY_VERIFY_WITH_TIMEOUT(closer.seen.contains(rejected), 10000);
                QVERIFY(!window.programmingSession()->programmerWorker().isBusy());
                QVERIFY(programmer.memory().firmware.isEmpty());
                QCOMPARE(QDir(work.filePath("temp"))
                             .entryList(QDir::Files | QDir::Hidden)
                             .filter("vireo_fw"),
                         QStringList());
            }
        }

        QTemporaryDir folder;
        ClientUpdata download;
        bool opened = false;
        download.chooseFolder = [&] { return folder.path(); };
        download.openInstaller = [&](const QString &) { return opened = true; };
        QSignalSpy errors(&download, &ClientUpdata::updataSendNetAccessError);
        QVERIFY(download.setDownloadFile("KelvoProgrammerSetup_1.4.3.exe"));
        download.show();
        clickButton(&download, "btnDownload");
        QTRY_VERIFY_WITH_TIMEOUT(opened || !errors.isEmpty(), 10000);
        QCOMPARE(opened, installedKey);
        if (installedKey) {
            QVERIFY(errors.isEmpty());
        } else {
            QCOMPARE(errors.at(0).at(0).toString(), UpdateTexts::signatureRejected());
            QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        }
    }

    // A host in updata.inf sends nothing there: the check goes to the
    // trusted host, and the operator sees that it cannot be reached.
    void operatorHostIgnored()
    {
        writeFile(trustFile(), trustText(QString(), "nosuchhost.invalid"));
        writeFile(UpdateSettings::appFilePath(), "[updata]\nserverHost=127.0.0.1\n");
        expectWarning("/updata/serverHost in .*updata.inf is ignored");
        Server server;
        ClientVersion fetcher;
        QSignalSpy errors(&fetcher, &ClientVersion::sendNetAccessError);
        QSignalSpy fetched(&fetcher, &ClientVersion::clientVersionMessage);
        fetcher.checkVersion();
        QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty() || !fetched.isEmpty(), 15000);
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), QString("访问不到服务器"));
        QVERIFY(fetched.isEmpty());
        QVERIFY(server.server.requests.isEmpty());
    }

    // The switch cannot be stored (a read-only file or folder; a folder
    // that is a file, which stops root too): the operator is told, and the
    // menu shows what the file still holds.
    void switchNotStored_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("entry"); // 0 "自动升级", 1 "关闭自动升级" answered "是"
        QTest::addColumn<bool>("shownOn");
        QTest::newRow("read-only file: 自动升级") << "file 0444"
                                                  << "0" << 0 << false;
        QTest::newRow("read-only file: 关闭自动升级") << "file 0444"
                                                      << "1" << 1 << true;
        QTest::newRow("read-only folder: 关闭自动升级") << "folder 0555"
                                                        << "1" << 1 << true;
        QTest::newRow("folder is a file: 自动升级") << "folder is a file"
                                                    << "" << 0 << false;
    }
    void switchNotStored()
    {
        QFETCH(QString, setup);
        QFETCH(QString, stored);
        QFETCH(int, entry);
        QFETCH(bool, shownOn);
        if (setup != "folder is a file" && runningAsRoot())
            QSKIP("root writes where modes say no; the folder-is-a-file row covers root");
        const QString folder = work.filePath(QString("settings%1").arg(caseNumber));
        const QString file = folder + "/updata.inf";
        if (setup == "folder is a file") {
            writeFile(folder, "a file, not a folder\n");
        } else {
            writeFile(file, "[updata]\nupdataStatic=" + stored.toLatin1() + "\n");
            const QString target = setup == "file 0444" ? file : folder;
            QCOMPARE(::chmod(QFile::encodeName(target), setup == "file 0444" ? 0444 : 0555), 0);
        }
        QWidget workbench;
        QMenu menu(&workbench);
        UpdatePrompts::buildMenu(&menu);
        UpdatePrompts::applyAutoUpdate(&menu, file);
        ModalCloser closer;
        closer.answer = "是";
        expectWarning("could not be written: /updata/updataStatic not stored");
        QVERIFY(!UpdatePrompts::menuClicked(&workbench, &menu, menu.actions().at(entry), file));
        QCOMPARE(closer.seen.last(), "提示|设置保存失败：" + file + "|");
        QCOMPARE(menu.actions().at(0)->isChecked(), shownOn);
        QCOMPARE(menu.actions().at(1)->isChecked(), !shownOn);
        QCOMPARE(UpdateSettings::readText(file, UpdateSettings::AutoUpdateKey), stored);
        if (setup == "folder 0555")
            QCOMPARE(::chmod(QFile::encodeName(folder), 0755), 0);
    }
};

QTEST_MAIN(TestUpdateTrust)
#include "tst_updatetrust.moc"
