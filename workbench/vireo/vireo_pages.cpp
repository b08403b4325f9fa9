// The window's side of its page widgets: each is the form's (promoted
// there) and is given what it uses of the window and of the other pages; a
// merged firmware shows the burn page.
#include "burnpage.h"
#include "debugpage.h"
#include "iappage.h"
#include "packagepanel.h"
#include "ui_vireo.h"
#include "vireo.h"

#include "production/models.h"
#include "station/lastsetup.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

// A set hook answers in place of the dialog, and its result is returned unchanged. An empty path
// means nothing was chosen, so callers test for it before using the path.
QString Vireo::chooseFile(const QString &folder, const QString &filter)
{
    if (dialogHooks.openFile)
        return dialogHooks.openFile(folder, filter);
    return QFileDialog::getOpenFileName(this, tr("Open File"), folder, filter);
}

// The size-limit box of the loaders: unlike printMessage it keeps its OK button.
void Vireo::warnTooLarge()
{
    if (heldNotices) {
        *heldNotices << Production::appLimitMessage();
        return;
    }
    QMessageBox::warning(this, tr("提示"), Production::appLimitMessage(), QMessageBox::Ok);
}

QString Vireo::chooseFolder()
{
    if (dialogHooks.openFolder)
        return dialogHooks.openFolder();
    return QFileDialog::getExistingDirectory(this, tr("选择文件夹"), QString(),
                                             QFileDialog::ShowDirsOnly);
}

// The proposed path gives both the starting folder and the file name. Only a name is chosen here:
// the caller does the writing, and takes an empty result as a cancel.
QString Vireo::chooseSaveFile(const QString &proposed)
{
    if (dialogHooks.saveFile)
        return dialogHooks.saveFile(proposed);
    return QFileDialog::getSaveFileName(this, tr("选择保存位置"), proposed, tr("All Files (*)"));
}

// Runs after setUpSession: the context takes the session as a raw pointer, which would be null
// before that and would dangle if the session were later replaced.
void Vireo::setUpPages()
{
    VireoPageContext context;
    context.form = ui.get();
    context.session = session.get();
    context.chooseFile = [this](const QString &folder, const QString &filter) {
        return chooseFile(folder, filter);
    };
    context.chooseFolder = [this] { return chooseFolder(); };
    context.notice = [this](const QString &text) { printMessage(text); };
    context.warnTooLarge = [this] { warnTooLarge(); };
    context.logLine = [this](const QString &text) { logLine(text); };
    context.refuseWhileBusy = [this] { return refuseWhileBusy(); };
    // The lambdas below copy this pointer, because the local variable is gone by the time a page
    // calls them. Through them the other pages reach the burn page without knowing it.
    BurnPage *burn = ui->page;
    context.burnJob = [burn](Station::Operation operation) { return burn->job(operation); };
    context.enableBurnControls = [burn](bool plainImage) { burn->enableBurnControls(plainImage); };
    context.chooseSaveFile = [this](const QString &proposed) { return chooseSaveFile(proposed); };
    context.logText = [this](const QString &text) { printPlainTextEdit(text); };
    context.loadFirmware = [burn](const QString &path) { return burn->loadFirmware(path); };
    context.readEepromFile = [burn](const QString &path) { return burn->readEepromFile(path); };
    context.eraseEepromClicked = [burn] { burn->eraseEepromClicked(); };
    // Asked at each call, so a folder set in the hooks after this setup still counts.
    context.demoProjectsFolder = [this] { return dialogHooks.demoProjectsFolder; };
    // The context is complete by now, so every page set up from here on is given the same full set
    // of calls.
    burn->setUp(context, verifyBox);
    // Covers updates the burn page starts itself; writePendingFirmware sets the same flag for a
    // downloaded firmware.
    connect(burn, &BurnPage::firmwareUpdateStarted, this, [this] { firmwareUpdating = true; });
    ui->page_2->setUp(context);
    setUpTouchPage(context);
    ui->widget_20->setUp(context);
    connect(ui->page_2, &IapPage::mergedFirmware, this, [this] { showPage(Page::Burn); });
}

void Vireo::rememberSetUp()
{
    const QString model = LastSetup::read(LastSetup::VireoModelKey);
    const QString image = LastSetup::read(LastSetup::VireoImageKey);
    const int index = Production::boxIndexOf(Production::ModelBox::VireoBurn, model);
    if (index >= 0)
        ui->mcuType_cBox->setCurrentIndex(index);
    else if (!model.isEmpty())
        logLine(QStringLiteral(":") + LastSetup::modelUnknownText(model) + QStringLiteral("\r\n"));
    if (!image.isEmpty()) {
        QStringList held;
        heldNotices = &held;
        const bool gone = !QFileInfo(image).isFile();
        const bool package = image.endsWith(QLatin1String(".pkg"));
        const bool loaded = !gone && (package ? ui->widget_20->importFrom(image)
                                              : ui->page->loadChosenFirmware(image));
        heldNotices = nullptr;
        if (!loaded && !package)
            ui->page->forgetRefusedFirmware();
        const QString line =
            gone     ? LastSetup::fileGoneText(image)
            : loaded ? LastSetup::fileReloadedText(image)
                     : LastSetup::fileRefusedText(image, held.join(QStringLiteral(" / ")));
        logLine(QStringLiteral(":") + line + QStringLiteral("\r\n"));
    }

    // The model the operator picks, and the one a loaded file goes with;
    // not the touch test's, which the touch page selects for its download.
    connect(ui->mcuType_cBox, QOverload<int>::of(&QComboBox::activated), this, [this] {
        LastSetup::store(LastSetup::VireoModelKey, ui->mcuType_cBox->currentText());
    });
    const auto loaded = [this](const QString &path) {
        LastSetup::store(LastSetup::VireoModelKey, ui->mcuType_cBox->currentText());
        LastSetup::store(LastSetup::VireoImageKey, path);
    };
    connect(ui->page, &BurnPage::firmwareChosen, this, loaded);
    connect(ui->widget_20, &PackagePanel::packageImported, this, loaded);
    connect(ui->page_2, &IapPage::mergedFirmware, this,
            [this, loaded] { loaded(ui->loadFile_lineEdit->text()); });
}

BurnPage *Vireo::burnPage() const
{
    return ui->page;
}

IapPage *Vireo::iapPage() const
{
    return ui->page_2;
}

// Dereferences the session, so it too must follow setUpSession. The page passes only a filter; the
// lambda adds an empty folder.
void Vireo::setUpDebugPage()
{
    ui->page_4->setUp(*ui, *session,
                      [this](const QString &filter) { return chooseFile(QString(), filter); });
    connect(ui->page_4, &DebugPage::notice, this,
            QOverload<const QString &>::of(&Vireo::printMessage));
}

DebugPage *Vireo::debugPage() const
{
    return ui->page_4;
}
