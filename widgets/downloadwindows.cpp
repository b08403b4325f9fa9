/*
 * Downloads signed update files and hands the finished path on: an installer through a window the
 * operator drives, programmer firmware through a form that stays hidden. Both sides check the file
 * name, build the server address and start an UpdateTransfer, whose signals then end the job. The
 * installer window needs setDownloadFile before its button does anything; completion starts the
 * installer and then asks the tool to close. The firmware classes share one base that saves to a
 * temporary folder and emits the path, and differ in the server folder and name checks.
 */
#include "downloadwindows.h"
#include "ui_downloadform.h"

#include "update/updatesettings.h"
#include "update/updatetexts.h"
#include "update/versioninfo.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>

namespace {

// The form's texts in the language now shown. The path field holds the
// form's prompt until a path is shown there; a path stays.
void retranslateForm(Ui::DownloadForm &ui, QWidget *form, QString *prompt)
{
    // Read before retranslateUi, which overwrites the field with the form's own text.
    const QString shown = ui.editUrl->text();
    ui.retranslateUi(form);
    const QString newPrompt = ui.editUrl->text();
    // Text equal to the old prompt means no path was shown, so the new translation stays. A field
    // emptied by an error differs from the prompt and is put back empty.
    if (shown != *prompt)
        ui.editUrl->setText(shown);
    *prompt = newPrompt;
}

} // namespace

// --- ClientUpdata ---------------------------------------------------------------

ClientUpdata::ClientUpdata(QWidget *parent)
    : QWidget(parent), ui(new Ui::DownloadForm), transfer(DownloadLimit)
{
    ui->setupUi(this);
    // Taken straight after setupUi, while the field still holds the form's text; retranslateForm
    // compares against it later.
    prompt = ui->editUrl->text();
    setFixedSize(373, 105);
    transfer.setSigned(true);
    connect(&transfer, &UpdateTransfer::completed, this, &ClientUpdata::on_finished);
    connect(&transfer, &UpdateTransfer::progress, this, &ClientUpdata::on_downloadProgress);
    connect(&transfer, &UpdateTransfer::networkError, this, &ClientUpdata::networkReplyError);
    connect(&transfer, &UpdateTransfer::tooLarge, this,
            [this] { report(UpdateTexts::tooLarge()); });
    connect(&transfer, &UpdateTransfer::writeFailed, this, [this] {
        // The window is reset before the signal goes out, so a directly connected receiver finds
        // it ready for another try. The chosen path stays in the field.
        cancelDownload();
        emit updataOpenFileFail();
    });
    // A refused installer is gone: the window closes, the tool stays open.
    connect(&transfer, &UpdateTransfer::signatureRejected, this, [this] {
        cancelDownload();
        close();
        emit updataSendNetAccessError(UpdateTexts::signatureRejected());
    });
    connect(&transfer, &UpdateTransfer::statusRefused, this,
            [this](int status) { report(UpdateTexts::statusRefused(status, false)); });
    connect(&transfer, &UpdateTransfer::dropped, this,
            [this](qint64 received) { report(UpdateTexts::dropped(received, false)); });
}

ClientUpdata::~ClientUpdata() = default;

void ClientUpdata::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateForm(*ui, this, &prompt);
        // Retranslating restores the form's caption, but during a transfer a click cancels, so the
        // button must go on saying so.
        if (transfer.isRunning())
            ui->btnDownload->setText(tr("取消"));
    }
    QWidget::changeEvent(event);
}

bool ClientUpdata::setDownloadFile(const QString &installerName)
{
    // The name becomes part of the server address and, through url.fileName(), of the local path,
    // so it must be a bare file name. On refusal the previous url is kept.
    if (!VersionInfo::isPlainFileName(installerName))
        return false;
    url = UpdateSettings::serverUrl(QStringLiteral("/Client/") + installerName);
    return true;
}

void ClientUpdata::on_btnDownload_clicked()
{
    // One button does both jobs: a click during a transfer cancels it and never reaches the folder
    // choice.
    if (transfer.isRunning()) {
        cancelDownload();
        return;
    }
    if (url.isEmpty())
        return;
    const QString folder =
        chooseFolder ? chooseFolder()
                     : QFileDialog::getExistingDirectory(this, tr("选择文件夹"), QString(),
                                                         QFileDialog::ShowDirsOnly);
    if (folder.isEmpty())
        return;
    // With folder D:/Tools and an address ending in /Client/Setup.exe, the target is
    // D:/Tools/Setup.exe.
    const QString target = folder + QLatin1Char('/') + url.fileName();
    ui->editUrl->setText(target);
    if (!transfer.start(url, target)) {
        emit updataOpenFileFail();
        return;
    }
    // Changed only once the transfer has started, so a failed start leaves the download caption in
    // place.
    ui->btnDownload->setText(tr("取消"));
}

// Back to the window as it was before the download; the partial file is gone.
void ClientUpdata::cancelDownload()
{
    transfer.cancel();
    ui->btnDownload->setText(tr("下载"));
    ui->progressBar->setValue(0);
}

void ClientUpdata::report(const QString &text)
{
    // Common end of most failures: reset the window, remove the path, then pass the text to
    // whoever is connected.
    cancelDownload();
    ui->editUrl->clear();
    emit updataSendNetAccessError(text);
}

void ClientUpdata::on_downloadProgress(qint64 bytesRead, qint64 totalbytes)
{
    // Within the download limit both fit an int.
    if (totalbytes > 0) {
        // The maximum goes first because QProgressBar ignores a value outside its range. An
        // unknown total is skipped, as a maximum of 0 would turn the bar into a busy indicator.
        ui->progressBar->setMaximum(int(totalbytes));
        ui->progressBar->setValue(int(bytesRead));
    }
}

void ClientUpdata::networkReplyError(QNetworkReply::NetworkError code)
{
    report(UpdateTexts::clientDownloadError(int(code)));
}

// The installer is whole and its signature verified: start it and end the tool.
void ClientUpdata::on_finished(const QString &path)
{
    ui->btnDownload->setText(tr("下载"));
    close();
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // openInstaller, when set, replaces the desktop's own way of opening the file. Either runs
    // before closeApp, whose receiver may end the tool.
    if (openInstaller)
        openInstaller(absolute);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(absolute));
    emit closeApp();
}

// --- firmware downloaders ----------------------------------------------------

FirmwareDownloader::FirmwareDownloader(QString (*errorText)(int code))
    : ui(new Ui::DownloadForm), transfer(DownloadLimit), errorText(errorText)
{
    // A QMainWindow shows its content through a central widget, so the form is built on a plain
    // child, which setCentralWidget then takes over.
    auto *central = new QWidget(this);
    ui->setupUi(central);
    prompt = ui->editUrl->text();
    setCentralWidget(central);
    setFixedSize(373, 105);
    transfer.setSigned(true);
    connect(&transfer, &UpdateTransfer::completed, this, &FirmwareDownloader::on_finished);
    connect(&transfer, &UpdateTransfer::progress, this, &FirmwareDownloader::on_downloadProgress);
    connect(&transfer, &UpdateTransfer::networkError, this, &FirmwareDownloader::networkReplyError);
    connect(&transfer, &UpdateTransfer::tooLarge, this,
            [this] { reportError(UpdateTexts::tooLarge()); });
    // A failed write has its own signal without a text, the same one fetch emits when the transfer
    // cannot start.
    connect(&transfer, &UpdateTransfer::writeFailed, this, [this] { emit updata_openFileFail(); });
    connect(&transfer, &UpdateTransfer::signatureRejected, this,
            [this] { reportError(UpdateTexts::signatureRejected()); });
    connect(&transfer, &UpdateTransfer::statusRefused, this,
            [this](int status) { reportError(UpdateTexts::statusRefused(status, false)); });
    connect(&transfer, &UpdateTransfer::dropped, this,
            [this](qint64 received) { reportError(UpdateTexts::dropped(received, false)); });
}

FirmwareDownloader::~FirmwareDownloader() = default;

void FirmwareDownloader::changeEvent(QEvent *event)
{
    // The form was set up on the central widget, so that is what gets retranslated, not the
    // window.
    if (event->type() == QEvent::LanguageChange)
        retranslateForm(*ui, centralWidget(), &prompt);
    QMainWindow::changeEvent(event);
}

bool FirmwareDownloader::fetch(const QString &serverPath)
{
    const QUrl url = UpdateSettings::serverUrl(serverPath);
    ui->editUrl->setText(url.toString());
    // The last part of the address names the local file: /Vireo/3/fw.bin is saved as fw.bin in the
    // temporary folder. True means started; the outcome arrives later by signal.
    if (!transfer.start(url, UpdateTransfer::tempFolder() + QLatin1Char('/') + url.fileName())) {
        emit updata_openFileFail();
        return false;
    }
    return true;
}

// Not shown: the counts only move the hidden bar.
void FirmwareDownloader::on_downloadProgress(qint64 bytesRead, qint64 totalbytes)
{
    if (totalbytes > 0) {
        ui->progressBar->setMaximum(int(totalbytes));
        ui->progressBar->setValue(int(bytesRead));
    }
}

void FirmwareDownloader::networkReplyError(QNetworkReply::NetworkError code)
{
    reportError(errorText(int(code)));
}

void FirmwareDownloader::on_finished(const QString &path)
{
    emit sendFirmwareFilePath(path);
}

FirmwareUpdata::FirmwareUpdata() : FirmwareDownloader(&UpdateTexts::firmwareDownloadError) {}

bool FirmwareUpdata::fetchFirmwareFile(const QString &fileName, const QString &folder)
{
    // Both parts go into the server path, so each must be a plain name. The update check passes
    // the version's hundreds as folder: 312 gives "3".
    if (!VersionInfo::isPlainFileName(fileName) || !VersionInfo::isPlainFileName(folder)) {
        emit updata_sendNetAccessError(UpdateTexts::badFileName());
        return false;
    }
    return fetch(QStringLiteral("/Vireo/") + folder + QLatin1Char('/') + fileName);
}

bool FirmwareUpdata::fetchFor(const QString &fileName, int programmerVersion)
{
    const QString folder = VersionInfo::vireoFirmwareFolder(programmerVersion);
    // An empty folder returns false at once, with no request and no error signal.
    return !folder.isEmpty() && fetchFirmwareFile(fileName, folder);
}

void FirmwareUpdata::reportError(const QString &text)
{
    ui->editUrl->clear();
    FirmwareDownloader::reportError(text);
}

ZelkoFirmwareUpdata::ZelkoFirmwareUpdata() : FirmwareDownloader(&UpdateTexts::firmwareDownloadError)
{
}

bool ZelkoFirmwareUpdata::fetchFirmwareFile(const QString &fileName)
{
    if (!VersionInfo::isPlainFileName(fileName)) {
        emit updata_sendNetAccessError(UpdateTexts::badFileName());
        return false;
    }
    return fetch(QStringLiteral("/Zelko/") + fileName);
}

bool ZelkoFirmwareUpdata::fetchFor(const QString &fileName, int)
{
    // The programmer's version plays no part here, since these files all lie in one server folder.
    return fetchFirmwareFile(fileName);
}
