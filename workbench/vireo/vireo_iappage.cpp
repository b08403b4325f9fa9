// The window's side of the IAP page: the page is the form's, given what it
// uses of the window; a merged firmware shows the burn page.
#include "iappage.h"
#include "ui_vireo.h"
#include "vireo.h"

#include <QFileDialog>

QString Vireo::chooseFolder()
{
    if (openFolderDialog)
        return openFolderDialog();
    return QFileDialog::getExistingDirectory(this, tr("选择文件夹"), QString(),
                                             QFileDialog::ShowDirsOnly);
}

void Vireo::setUpIapPage()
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
    context.burnJob = [this](Station::Operation operation) { return burnJob(operation); };
    context.enableBurnControls = [this](bool plainImage) { enableBurnControls(plainImage); };
    ui->page_2->setUp(context);
    connect(ui->page_2, &IapPage::mergedFirmware, this, [this] { showPage(Page::Burn); });
}

IapPage *Vireo::iapPage() const
{
    return ui->page_2;
}
