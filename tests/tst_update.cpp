// The fetchers and download windows against the emulated update server:
// what arrives whole (and, for installers and firmware, with a signature
// that verifies) is kept and handed on; every failure has its text and
// leaves no file behind.
#include "modalcloser.h"
#include "widgets/downloadwindows.h"
#include "update/signature.h"
#include "update/updatetexts.h"
#include "update/versionfetchers.h"
#include "updatefixtures.h"

#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QtTest>
#include <memory>

using emu::UpdateServer;
using namespace UpdateFixture;

namespace {

// What a fetch or download ended with.
struct Ending
{
    // The spies record from the moment the Ending is built, so it has to exist before the fetch or
    // download is started. tempFolderUnwritable() relies on this: its signal comes while
    // checkVersion() is still running.
    QSignalSpy done;   // the file arrived (fetched, or downloaded and verified)
    QSignalSpy errors; // a text for the operator
    QSignalSpy saveFailures;
    // Version fetchers: a text told to a manual check only.
    std::unique_ptr<QSignalSpy> quiet;

    // Takes signals as member function pointers, so a wrong signal name stops the build instead of
    // leaving a spy that counts nothing.
    template <typename T, typename Done, typename Error, typename SaveFail>
    Ending(T *object, Done doneSignal, Error errorSignal, SaveFail saveSignal)
        : done(object, doneSignal), errors(object, errorSignal), saveFailures(object, saveSignal)
    {
    }
    // Endings built directly, without fetchEnding(), have no quiet spy and count zero here.
    int quietCount() const { return quiet ? quiet->count() : 0; }
    int count() const
    {
        // Adds up all four kinds of ending, so a fetch that reports twice, or both succeeds and
        // fails, gives 2 and does not pass a comparison with 1.
        return done.count() + errors.count() + saveFailures.count() + quietCount();
    }
    bool ended() const { return count() > 0; }
    // The first argument of the latest error signal, or an empty string when there was none.
    // firmwareDownloads() uses that empty string as the expected value of its verified rows.
    QString error() const { return errors.isEmpty() ? QString() : errors.last().at(0).toString(); }
    QString quietText() const { return quietCount() ? quiet->last().at(0).toString() : QString(); }
};

// Adds the fourth spy, on a signal of the base class VersionFetcher, so Fetcher has to derive from
// it. The result is on the heap because a QSignalSpy, being a QObject, can be neither copied nor
// moved.
template <typename Fetcher, typename Done, typename Error, typename SaveFail>
std::unique_ptr<Ending> fetchEnding(Fetcher *fetcher, Done doneSignal, Error errorSignal,
                                    SaveFail saveSignal)
{
    auto ending = std::make_unique<Ending>(fetcher, doneSignal, errorSignal, saveSignal);
    ending->quiet = std::make_unique<QSignalSpy>(fetcher, &VersionFetcher::fileUnusable);
    return ending;
}

// Files left in a folder, the hidden ones included.
QStringList filesIn(const QString &folder)
{
    // A folder that does not exist also gives an empty list, so "no file left" holds whether or
    // not temp/ was ever made. Subfolders are not listed.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

// A file that cannot be opened reads as empty, so comparing it with a known non-empty body fails
// for a missing file too.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Tests share the working directory, the configured server address and the inactivity time-out.
// init() resets the address and removes temp/ before each test row, and cleanup() restores the
// time-out after it. Tests that need a server build their own as a local, declared before the
// fetchers and windows so that it outlives them.
class TestUpdate : public QObject
{
    Q_OBJECT

    QTemporaryDir work; // the working directory: temp/ lands here
    QString temp() const { return work.filePath("temp"); }

    // How a version fetch is made to fail. The data rows carry the value as an int, which needs no
    // metatype declaration, and fetchFailures() casts it back.
    enum Setup {
        Refused,
        HostNotFound,
        NotFound,
        Truncated,
        Oversized,
        OversizedUnsized,
        Stalled,
        Redirected,
        Empty,
    };

    // A server (or none) set up to fail as the row says at path.
    std::unique_ptr<Server> failingServer(Setup setup, const QString &path)
    {
        // The .invalid domain is reserved and never resolves, so the lookup fails on any network.
        // Refused keeps the local address but starts no server, so nothing listens on the port.
        useServer(setup == HostNotFound ? "nosuchhost.invalid" : "127.0.0.1");
        if (setup == Refused || setup == HostNotFound)
            return nullptr;
        // From here on the server is real and holds good files; the switch spoils only the one at
        // path.
        auto server = std::make_unique<Server>();
        switch (setup) {
        case NotFound:
            server->remove(path);
            break;
        case Truncated:
            server->server.setFault(path, UpdateServer::Fault::Truncate);
            break;
        case Oversized:
            // 64 MiB and one byte, 67108865 bytes, about a thousand times the 64 KiB named in the
            // version rows.
            server->server.setFault(path, UpdateServer::Fault::Pad, 64 * 1024 * 1024 + 1);
            break;
        case OversizedUnsized:
            // 200 KiB is 204800 bytes against a limit of 65536. With no size announced, the excess
            // shows only while the body is being received.
            server->server.setFault(path, UpdateServer::Fault::Unsized, 200 * 1024);
            break;
        case Stalled:
            // Shortened so that the stall ends well within the 15 seconds fetchFails() waits. The
            // value is global and outlives this function; cleanup() puts it back.
            UpdateTransfer::setInactivityTimeout(500);
            server->server.setFault(path, UpdateServer::Fault::Stall);
            break;
        case Redirected:
            // Followed, the redirect would find a good file there.
            server->put("/moved" + path, contents(server->root.path() + path));
            server->server.setRedirect(path, "/moved" + path);
            break;
        case Empty:
            server->server.setFault(path, UpdateServer::Fault::Empty);
            break;
        // Refused and HostNotFound have returned above, so no setup reaches this.
        default:
            break;
        }
        // The caller has to hold on to the server until the fetch has ended.
        return server;
    }

    // One fetch from a server failing as setup says: the one text it ends
    // with (quiet: told to a manual check only), one request, no file left.
    template <typename Fetcher, typename Start, typename Done, typename Error, typename SaveFail>
    void fetchFails(Setup setup, const QString &path, Start start, Done done, Error error,
                    SaveFail saveFail, const QString &text, bool quiet)
    {
        // Null for Refused and HostNotFound. Declared first, it is destroyed last, after the spies
        // and the fetcher.
        const auto server = failingServer(setup, path);
        Fetcher fetcher;
        const auto ending = fetchEnding(&fetcher, done, error, saveFail);
        start(fetcher);
        // Runs the event loop until some ending arrives. When it times out the macro returns from
        // this helper only, not from the test, so fetchFailures() asks for the result itself.
        QTRY_VERIFY_WITH_TIMEOUT(ending->ended(), 15000);
        // Leaves time for a second signal or a late file to turn up before the count and the
        // folder are checked.
        QTest::qWait(50);
        QCOMPARE(ending->count(), 1);
        // The text has to come by the right route: a quiet text in a row that is not quiet leaves
        // error() empty and the comparison fails.
        QCOMPARE(quiet ? ending->quietText() : ending->error(), text);
        QCOMPARE(filesIn(temp()), QStringList());
        QVERIFY(!fetcher.isRunning());
        // Exactly one request means no retry, and in the redirect row that "/moved" plus path was
        // never asked for.
        if (server)
            QCOMPARE(server->server.requests, QStringList{path});
    }

private slots:
    // Has to run before any fetch, since the fetchers' temp/ is looked for under this working
    // directory.
    void initTestCase() { QVERIFY(QDir::setCurrent(work.path())); }
    void init()
    {
        // Undoes what an earlier row chose, such as the host that does not resolve.
        useServer();
        // Each test starts without the folder, so a fetch that keeps a file has to make temp/ as
        // well.
        QDir(temp()).removeRecursively();
    }
    // QtTest calls this after a failed row too, so a time-out of 500 cannot leak into later tests
    // such as "cancelled while stalled".
    void cleanup() { UpdateTransfer::setInactivityTimeout(UpdateTransfer::InactivityTimeout); }
    void cleanupTestCase() { QFile::remove(UpdateSettings::appFilePath()); }

    void serverAddress()
    {
        useServer(QString());
        // No file of this name is ever created in the work folder, so the built-in address is
        // checked with the trust file missing. The override is taken back below, before the public
        // key is compared.
        UpdateSettings::setTrustFileForThisRun(work.filePath("no-trust-file.inf"));
        QCOMPARE(UpdateSettings::serverUrl("/Client/a.inf").toString(),
                 "http://" + UpdateSettings::builtInServerHost() + ":8081/Client/a.inf");
        UpdateSettings::setTrustFileForThisRun(QString());
        useServer("updates.example");
        // A name stays one path segment whatever it holds.
        const QUrl url = UpdateSettings::serverUrl("/Client/a b#c?.exe");
        // Parsed as plain URL text, "/Client/a b#c?.exe" would end its path at the # and leave "a
        // b" as the file name, with "c?.exe" as the fragment. All of it has to come back from
        // fileName(), with fragment and query empty.
        QCOMPARE(url.host(), QString("updates.example"));
        QCOMPARE(url.port(), 8081);
        QCOMPARE(url.fileName(), QString("a b#c?.exe"));
        QVERIFY(url.fragment().isEmpty() && url.query().isEmpty());
        QCOMPARE(UpdateSettings::publicKey(), Signature::publicKeyFromBase64(PublicKey));
    }

    // The emulated server answers GET for files under its root and nothing else.
    void serverStaysInRoot_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("status");
        QTest::newRow("a file") << QByteArray("GET /Zelko/zelko_version_info.inf HTTP/1.1")
                                << QByteArray("HTTP/1.1 200 OK");
        QTest::newRow("parent") << QByteArray("GET /../etc/passwd HTTP/1.1")
                                << QByteArray("HTTP/1.1 403 Forbidden");
        // %2e is an encoded dot, so the path decodes to /Client/../../x: one step up reaches the
        // root, the next leaves it. The answer is the same 403 as for the plain form.
        QTest::newRow("encoded parent") << QByteArray("GET /Client/%2e%2e/%2e%2e/x HTTP/1.1")
                                        << QByteArray("HTTP/1.1 403 Forbidden");
        // The folder exists under the root but is not a file, so it is answered like a missing
        // one, without a listing.
        QTest::newRow("a folder") << QByteArray("GET /Client HTTP/1.1")
                                  << QByteArray("HTTP/1.1 404 Not Found");
        QTest::newRow("missing") << QByteArray("GET /nothing HTTP/1.1")
                                 << QByteArray("HTTP/1.1 404 Not Found");
        // The file named here exists; only the method is refused.
        QTest::newRow("POST") << QByteArray("POST /Client/client_version_info.inf HTTP/1.1")
                              << QByteArray("HTTP/1.1 405 Method Not Allowed");
    }
    void serverStaysInRoot()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, status);
        Server server;
        // A raw socket sends the request line exactly as the row has it, while a URL class might
        // tidy the dot segments away before they reached the server.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, UpdateSettings::ServerPort);
        QVERIFY(socket.waitForConnected(5000));
        // The row holds the request line alone; the Host header and the blank line that ends the
        // request are added here.
        socket.write(request + "\r\nHost: localhost\r\n\r\n");
        QByteArray reply;
        // The condition is evaluated again at each poll, and each time it appends what has newly
        // arrived, so a reply that comes in pieces is put together. The blank line marks the end
        // of the headers.
        QTRY_VERIFY((reply += socket.readAll()).contains("\r\n\r\n"));
        QCOMPARE(reply.left(reply.indexOf("\r\n")), status);
        // Checked in every row, so refusals have to announce their length as well.
        QVERIFY(reply.contains("Content-Length: "));
    }

    void fetchesVersionFile()
    {
        Server server;
        ClientVersion fetcher;
        Ending ending(&fetcher, &ClientVersion::clientVersionMessage,
                      &ClientVersion::sendNetAccessError, &ClientVersion::openFileFail);
        fetcher.checkVersion();
        QTRY_VERIFY(ending.ended());
        QCOMPARE(ending.done.count(), 1);
        QCOMPARE(fetcher.filePath(), temp() + "/client_version_info.inf");
        QCOMPARE(contents(fetcher.filePath()), contents(server.root.path() + QString(ClientFile)));
        // The version file is the only one in temp/, so no partial or temporary file stays beside
        // it.
        QCOMPARE(filesIn(temp()), QStringList{"client_version_info.inf"});
        QCOMPARE(server.server.requests, QStringList{ClientFile});
    }

    // The client and firmware texts are the same in every row but the truncated body, where the
    // client reports the server as unreachable and the firmware check a time-out. Only the empty
    // answer is quiet.
    void fetchFailures_data()
    {
        QTest::addColumn<int>("setup");
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<bool>("quiet");
        const QString tooLarge = UpdateTexts::tooLarge();
        const QString timeout = "与远程服务器连接超时";
        QTest::newRow("connection refused") << int(Refused) << "远程服务器拒绝连接"
                                            << "远程服务器拒绝连接" << false;
        QTest::newRow("host not found") << int(HostNotFound) << "访问不到服务器"
                                        << "访问不到服务器" << false;
        QTest::newRow("404") << int(NotFound) << "服务器上没有版本信息文件"
                             << "服务器上没有版本信息文件" << false;
        QTest::newRow("truncated body") << int(Truncated) << "访问不到服务器" << timeout << false;
        QTest::newRow("announced over 64 KiB") << int(Oversized) << tooLarge << tooLarge << false;
        QTest::newRow("passes 64 KiB unannounced")
            << int(OversizedUnsized) << tooLarge << tooLarge << false;
        QTest::newRow("stalled after the headers") << int(Stalled) << timeout << timeout << false;
        QTest::newRow("redirect not followed")
            << int(Redirected) << "服务器要求转到其他地址，未跟随"
            << "服务器要求转到其他地址，未跟随" << false;
        QTest::newRow("empty 200") << int(Empty) << "版本信息文件为空"
                                   << "版本信息文件为空" << true;
    }
    void fetchFailures()
    {
        QFETCH(int, setup);
        QFETCH(QString, client);
        QFETCH(QString, firmware);
        QFETCH(bool, quiet);
        fetchFails<ClientVersion>(
            Setup(setup), ClientFile, [](ClientVersion &f) { f.checkVersion(); },
            &ClientVersion::clientVersionMessage, &ClientVersion::sendNetAccessError,
            &ClientVersion::openFileFail, client, quiet);
        // A failed check inside fetchFails() does not leave this function. Without the test here,
        // the firmware fetch would run on after a failed client fetch and blur the report.
        if (QTest::currentTestFailed())
            return;
        // The first server was destroyed when the call above returned, so the second can listen on
        // the same port.
        fetchFails<FirmwareVersion>(
            Setup(setup), VireoFile, [](FirmwareVersion &f) { f.checkVersion("2"); },
            &FirmwareVersion::sendConfigMesFirmware, &FirmwareVersion::sendNetAccessErrorFirmware,
            &FirmwareVersion::openFileFailFirmware, firmware, quiet);
    }

    // The temp folder cannot be made: the open failure, and no request.
    void tempFolderUnwritable()
    {
        Server server;
        QFile blocker(temp());
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder would go
        blocker.close();
        ZelkoFirmwareVersion fetcher;
        Ending ending(&fetcher, &ZelkoFirmwareVersion::sendConfigMesFirmware,
                      &ZelkoFirmwareVersion::sendNetAccessErrorFirmware,
                      &ZelkoFirmwareVersion::openFileFailFirmware);
        fetcher.checkVersion();
        // Compared without waiting: the failure has to be signalled inside checkVersion() itself.
        QCOMPARE(ending.saveFailures.count(), 1);
        // A request sent in spite of the failure would reach the server in this time.
        QTest::qWait(50);
        QVERIFY(server.server.requests.isEmpty());
        // init() removes temp/ as a folder, which leaves a plain file of that name in place, so
        // the later tests depend on this removal.
        QVERIFY(QFile::remove(temp()));
    }

    // A second check while the first runs replaces it: one answer, one file.
    void secondCheckSupersedes()
    {
        Server server;
        // 60 KiB is 61440 bytes, below the limit of 65536, so the padded file is still accepted.
        server.server.setFault(ClientFile, UpdateServer::Fault::Pad, 60 * 1024);
        ClientVersion fetcher;
        Ending ending(&fetcher, &ClientVersion::clientVersionMessage,
                      &ClientVersion::sendNetAccessError, &ClientVersion::openFileFail);
        fetcher.checkVersion();
        // The event loop has not run since the first call, so the first check cannot have finished
        // by now.
        fetcher.checkVersion();
        QTRY_VERIFY(ending.ended());
        QTest::qWait(100);
        QCOMPARE(ending.done.count(), 1);
        QCOMPARE(ending.errors.count(), 0);
        QCOMPARE(filesIn(temp()), QStringList{"client_version_info.inf"});
        // The exact size shows that the file holds one whole body, not parts of two.
        QCOMPARE(QFileInfo(fetcher.filePath()).size(), 60 * 1024);
    }

    // Each fault runs for both kinds of firmware. The fault's first word is what goes wrong; a
    // trailing "sig" moves it from the firmware file to its signature.
    void firmwareDownloads_data()
    {
        QTest::addColumn<bool>("zelko");
        QTest::addColumn<QString>("fault"); // which file of the download goes wrong, and how
        QTest::addColumn<QString>("error"); // empty: handed on
        const QString rejected = UpdateTexts::signatureRejected();
        for (const bool zelko : {false, true}) {
            const char *kind = zelko ? "Zelko" : "Vireo";
            QTest::addRow("%s: verified", kind) << zelko << ""
                                                << "";
            QTest::addRow("%s: body changed", kind) << zelko << "corrupt" << rejected;
            QTest::addRow("%s: signature changed", kind) << zelko << "corrupt sig" << rejected;
            QTest::addRow("%s: signature missing", kind) << zelko << "remove sig" << rejected;
            QTest::addRow("%s: signature not one", kind) << zelko << "pad sig" << rejected;
            QTest::addRow("%s: truncated body", kind) << zelko << "truncate"
                                                      << "与远程服务器连接超时";
            QTest::addRow("%s: over 64 MiB", kind) << zelko << "pad" << UpdateTexts::tooLarge();
            QTest::addRow("%s: 404", kind) << zelko << "remove"
                                           << "服务器上没有升级文件";
            QTest::addRow("%s: stalled", kind) << zelko << "stall"
                                               << "与远程服务器连接超时";
            QTest::addRow("%s: signature stalled", kind) << zelko << "stall sig"
                                                         << "与远程服务器连接超时";
            QTest::addRow("%s: redirect", kind) << zelko << "redirect"
                                                << "服务器要求转到其他地址，未跟随";
            QTest::addRow("%s: empty 200", kind) << zelko << "empty"
                                                 << "升级文件为空";
            // A page in place of the firmware is a non-empty body, so it has no text of its own
            // and falls to the signature check.
            QTest::addRow("%s: HTML page", kind) << zelko << "html" << rejected;
        }
    }
    void firmwareDownloads()
    {
        QFETCH(bool, zelko);
        QFETCH(QString, fault);
        QFETCH(QString, error);
        Server server;
        const QString path = zelko ? ZelkoFirmwarePath : VireoFirmwarePath;
        // For example "corrupt sig" spoils path + ".sig" and leaves the firmware good, while
        // "corrupt" spoils the firmware and leaves its signature good.
        const QString target = fault.endsWith("sig") ? path + ".sig" : path;
        if (fault.startsWith("remove"))
            server.remove(target);
        else if (fault.startsWith("corrupt"))
            server.server.setFault(target, UpdateServer::Fault::Corrupt);
        else if (fault == "truncate")
            server.server.setFault(target, UpdateServer::Fault::Truncate);
        else if (fault == "pad")
            server.server.setFault(target, UpdateServer::Fault::Pad, 64 * 1024 * 1024 + 1);
        else if (fault == "pad sig")
            server.server.setFault(target, UpdateServer::Fault::Pad, 65);
        else if (fault.startsWith("stall"))
            server.server.setFault(target, UpdateServer::Fault::Stall);
        else if (fault == "redirect")
            server.server.setRedirect(target, target + ".sig");
        else if (fault == "empty")
            server.server.setFault(target, UpdateServer::Fault::Empty);
        else if (fault == "html")
            server.server.setFault(target, UpdateServer::Fault::Html);
        if (fault.startsWith("stall"))
            UpdateTransfer::setInactivityTimeout(500);

        // The base class pointer lets both kinds share the checks below. Each branch keeps its own
        // typed pointer, because the signals belong to different classes and the start calls take
        // different arguments.
        std::unique_ptr<FirmwareDownloader> downloader;
        std::unique_ptr<Ending> ending;
        if (zelko) {
            auto *d = new ZelkoFirmwareUpdata;
            // Owned before the QVERIFY below, which returns from the test when it fails and would
            // otherwise leak the object.
            downloader.reset(d);
            ending = std::make_unique<Ending>(d, &ZelkoFirmwareUpdata::sendFirmwareFilePath,
                                              &ZelkoFirmwareUpdata::updata_sendNetAccessError,
                                              &ZelkoFirmwareUpdata::updata_openFileFail);
            QVERIFY(d->fetchFirmwareFile("zelko_fw_1.3.6.bin"));
        } else {
            auto *d = new FirmwareUpdata;
            downloader.reset(d);
            ending = std::make_unique<Ending>(d, &FirmwareUpdata::sendFirmwareFilePath,
                                              &FirmwareUpdata::updata_sendNetAccessError,
                                              &FirmwareUpdata::updata_openFileFail);
            QVERIFY(d->fetchFirmwareFile("vireo_fw_2.1.6.bin", "2"));
        }
        // Starting a firmware download by this call must not bring up its window.
        QVERIFY(downloader->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(ending->ended(), 15000);
        QTest::qWait(50);
        QCOMPARE(ending->error(), error);
        // Save failures are left out of this sum, so one that ended the wait would give 0 and fail
        // the row.
        QCOMPARE(ending->errors.count() + ending->done.count(), 1);
        // A body refused for what the server answered is never checked
        // against a signature.
        if (QStringList{"remove", "stall", "redirect", "empty", "truncate", "pad"}.contains(fault))
            QCOMPARE(server.server.requests, QStringList{path});
        QVERIFY(!downloader->isDownloading());
        if (error.isEmpty()) {
            // The signal's first argument is the path of the file handed on.
            const QString file = ending->done.at(0).at(0).toString();
            QCOMPARE(file, temp() + "/" + QFileInfo(path).fileName());
            QCOMPARE(contents(file), zelko ? zelkoFirmware() : vireoFirmware());
            // The signature was fetched too, but only the firmware itself may remain in temp/.
            QCOMPARE(filesIn(temp()), QStringList{QFileInfo(path).fileName()});
        } else {
            QCOMPARE(filesIn(temp()), QStringList());
        }
    }

    // A name with a path separator in it could point outside the intended folder. Both downloaders
    // have to turn it down at once, with a false result and one error, before anything is
    // requested.
    void firmwareNameMustBePlain()
    {
        Server server;
        FirmwareUpdata vireo;
        QSignalSpy vireoErrors(&vireo, &FirmwareUpdata::updata_sendNetAccessError);
        QVERIFY(!vireo.fetchFirmwareFile("../x", "2"));
        ZelkoFirmwareUpdata zelko;
        QSignalSpy zelkoErrors(&zelko, &ZelkoFirmwareUpdata::updata_sendNetAccessError);
        QVERIFY(!zelko.fetchFirmwareFile("a/b.bin"));
        QCOMPARE(vireoErrors.count(), 1);
        QCOMPARE(zelkoErrors.count(), 1);
        QCOMPARE(zelkoErrors.at(0).at(0).toString(), UpdateTexts::badFileName());
        QTest::qWait(50);
        QVERIFY(server.server.requests.isEmpty());
    }

    void installerDownload()
    {
        Server server;
        QTemporaryDir folder;
        // The two hooks set below stand in for the folder dialog and for starting the installer,
        // so the test neither blocks on a dialog nor runs a program.
        ClientUpdata window;
        QString opened;
        window.chooseFolder = [&] { return folder.path(); };
        window.openInstaller = [&](const QString &path) {
            opened = path;
            return true;
        };
        QSignalSpy closeApp(&window, &ClientUpdata::closeApp);
        QVERIFY(window.setDownloadFile("KelvoProgrammerSetup_1.4.3.exe"));
        window.show();
        QCOMPARE(window.size(), QSize(373, 105));
        QCOMPARE(window.windowTitle(), QString("上位机软件升级下载"));
        QCOMPARE(window.findChild<QLineEdit *>("editUrl")->text(), QString("选择文件保存路径:"));
        QTest::mouseClick(window.findChild<QPushButton *>("btnDownload"), Qt::LeftButton);
        const QString target = folder.filePath("KelvoProgrammerSetup_1.4.3.exe");
        // The chosen folder and the file name appear joined as soon as the click is handled,
        // before the download has finished.
        QCOMPARE(window.findChild<QLineEdit *>("editUrl")->text(), target);
        // Closing the program is the last step of a good download, so the installer must already
        // have been opened and the window hidden when the checks below run.
        QTRY_COMPARE(closeApp.count(), 1);
        QCOMPARE(opened, target);
        QCOMPARE(contents(target), installer());
        QVERIFY(window.isHidden());
        // The bar counts bytes and ends at the installer's own size; the signature's bytes are not
        // added.
        QCOMPARE(window.findChild<QProgressBar *>("progressBar")->value(), installer().size());
        QCOMPARE(filesIn(folder.path()), QStringList{"KelvoProgrammerSetup_1.4.3.exe"});
    }

    // An empty error means the row must end without any error text: the user cancelled, or the
    // folder could not be written, which has a signal of its own.
    void installerRefusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");
        QTest::newRow("bad signature") << "corrupt" << UpdateTexts::signatureRejected();
        QTest::newRow("missing signature") << "no sig" << UpdateTexts::signatureRejected();
        QTest::newRow("host not found") << "host"
                                        << "访问不到服务器";
        QTest::newRow("over 64 MiB") << "pad" << UpdateTexts::tooLarge();
        QTest::newRow("folder chooser cancelled") << "cancel"
                                                  << "";
        QTest::newRow("folder cannot be written") << "unwritable"
                                                  << "";
        QTest::newRow("cancelled while downloading") << "stop"
                                                     << "";
        QTest::newRow("cancelled while stalled") << "stop stalled"
                                                 << "";
        QTest::newRow("stalled") << "stall"
                                 << "与远程服务器连接超时";
        QTest::newRow("404") << "404"
                             << "服务器上没有升级文件";
        QTest::newRow("redirect") << "redirect"
                                  << "服务器要求转到其他地址，未跟随";
        QTest::newRow("empty 200") << "empty"
                                   << "升级文件为空";
    }
    void installerRefusals()
    {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        Server server;
        QTemporaryDir folder;
        if (kind == "corrupt")
            server.server.setFault(InstallerPath, UpdateServer::Fault::Corrupt);
        if (kind == "no sig")
            server.remove(QString(InstallerPath) + ".sig");
        if (kind == "host")
            useServer("nosuchhost.invalid");
        if (kind == "pad")
            server.server.setFault(InstallerPath, UpdateServer::Fault::Pad, 64 * 1024 * 1024 + 1);
        // 60 MiB stays under the 64 MiB limit, so the size does not end the download, yet it is
        // long enough to be cancelled part way.
        if (kind == "stop")
            server.server.setFault(InstallerPath, UpdateServer::Fault::Pad, 60 * 1024 * 1024);
        // The cancel button still works on a stalled download: the
        // time-out is left far off.
        if (kind == "stop stalled")
            server.server.setFault(InstallerPath, UpdateServer::Fault::Stall);
        if (kind == "stall") {
            UpdateTransfer::setInactivityTimeout(500);
            server.server.setFault(InstallerPath, UpdateServer::Fault::Stall);
        }
        if (kind == "404")
            server.server.setFault(InstallerPath, UpdateServer::Fault::NotFound);
        if (kind == "redirect")
            server.server.setRedirect(InstallerPath, QString(InstallerPath) + ".sig");
        if (kind == "empty")
            server.server.setFault(InstallerPath, UpdateServer::Fault::Empty);
        // A folder inside a file: no one, root included, can write there.
        const QString unwritable = folder.filePath("file/folder");
        // The temporary QFile creates "file" and closes it at once; the file stays on disk and
        // blocks the folder below it.
        if (kind == "unwritable")
            QVERIFY(QFile(folder.filePath("file")).open(QIODevice::WriteOnly));

        ClientUpdata window;
        bool opened = false;
        // An empty path stands for a cancelled folder dialog.
        window.chooseFolder = [&] {
            return kind == "cancel" ? QString() : kind == "unwritable" ? unwritable : folder.path();
        };
        // Remembers that it was called, so the check on opened below proves that a refused or
        // cancelled installer was never started.
        window.openInstaller = [&](const QString &) { return opened = true; };
        QSignalSpy errors(&window, &ClientUpdata::updataSendNetAccessError);
        QSignalSpy saveFailures(&window, &ClientUpdata::updataOpenFileFail);
        QSignalSpy closeApp(&window, &ClientUpdata::closeApp);
        window.setDownloadFile("KelvoProgrammerSetup_1.4.3.exe");
        window.show();
        auto *button = window.findChild<QPushButton *>("btnDownload");
        auto *bar = window.findChild<QProgressBar *>("progressBar");
        // Cancels from inside the progress signal, which is sure to be mid-download. The same
        // button starts and cancels, so isDownloading() is checked first: a second click after the
        // cancel would start a new download. The value test skips the bar's return to 0.
        if (kind == "stop")
            connect(bar, &QProgressBar::valueChanged, this, [&](int value) {
                if (value > 0 && window.isDownloading())
                    QTest::mouseClick(button, Qt::LeftButton);
            });
        QTest::mouseClick(button, Qt::LeftButton);
        if (kind == "stop stalled") {
            // Waits until the server has seen the request, so that the second click cancels a
            // transfer that is really under way.
            QTRY_VERIFY(!server.server.requests.isEmpty());
            QTest::mouseClick(button, Qt::LeftButton);
        }
        // The save failure has to come while the click is handled, hence no wait. The "cancel" row
        // matches none of these branches, as nothing was started that could end.
        if (kind == "unwritable") {
            QCOMPARE(saveFailures.count(), 1);
        } else if (!error.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 15000);
            QCOMPARE(errors.last().at(0).toString(), error);
        } else if (kind.startsWith("stop")) {
            // A cancelled download puts the window back to its idle state, with the button
            // offering the download again and the bar empty.
            QTRY_VERIFY(!window.isDownloading());
            QCOMPARE(button->text(), QString("下载"));
            QCOMPARE(bar->value(), 0);
        }
        // Time for a late error, file or installer start to show before the checks that nothing of
        // the kind happened.
        QTest::qWait(100);
        QCOMPARE(closeApp.count(), 0);
        QVERIFY(!opened);
        QCOMPARE(errors.count(), error.isEmpty() ? 0 : 1);
        // In the "unwritable" row the one entry is the blocking file made above; elsewhere not
        // even a partial download may remain.
        QCOMPARE(filesIn(folder.path()),
                 kind == "unwritable" ? QStringList{"file"} : QStringList());
        if (kind == "cancel" || kind == "unwritable")
            QVERIFY(server.server.requests.isEmpty());
        // The path field, which holds the target during a good download, has to be empty after
        // this failure.
        if (kind == "host")
            QVERIFY(window.findChild<QLineEdit *>("editUrl")->text().isEmpty());
        QVERIFY(!window.isDownloading());
        // After an error the button must offer the download again, so the operator can retry in
        // the same window.
        if (!error.isEmpty())
            QCOMPARE(button->text(), QString("下载"));
    }
};

// The download windows are widgets and need a QApplication, which the guiless main does not
// create.
QTEST_MAIN(TestUpdate)
#include "tst_update.moc"
