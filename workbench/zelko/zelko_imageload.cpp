// The Zelko window's image loading: the two load buttons and the
// preparation of what a download sends, which the session makes (with the
// checks of the options in its header).
#include "ui_zelko.h"
#include "zelko.h"

#include "production/models.h"
#include "station/lastsetup.h"
#include "station/stationtexts.h"
#include "update/updatesettings.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {

const char *const ImageFilter =
    QT_TRANSLATE_NOOP("Zelko", "hex(*.hex);;bin(*.bin);;blx(*.blx);;所有文件(*.*)");

} // namespace

QString Zelko::chooseFile(const QString &startFolder, const QString &filter)
{
    if (openFileDialog)
        return openFileDialog(startFolder, filter);
    return QFileDialog::getOpenFileName(this, tr("Open File"), startFolder, filter);
}

bool Zelko::prepareImage(const QString &appPath, const QString &bootPath)
{
    Station::Job form = job(Station::Operation::Program);
    form.imagePath = appPath;
    form.bootPath = bootPath;
    return session->prepareImage(form);
}

void Zelko::on_appLoadPbt_clicked()
{
    if (!ui->checkBoxApp->isChecked()) {
        showNotice(tr("提示"), tr("请确定是否要进行固件更新！"));
        return;
    }
    // A new image must not replace the one a running download sends.
    if (refuseWhileBusy())
        return;
    const QString start =
        UpdateSettings::dialogFolder(UpdateSettings::appFilePath(), QStringLiteral("/path/rPath"));
    const QString path = chooseFile(start, tr(ImageFilter));
    if (path.isEmpty()) {
        showNotice(tr("提示"), StationText::appNotLoaded());
        return;
    }
    ui->appPathLineEdit->setText(path);
    if (prepareImage(path, ui->bootPathLineEdit->text()))
        rememberLoaded(LastSetup::ZelkoAppKey, path);
    saveAppFolder();
}

void Zelko::on_bootLoadPbt_clicked()
{
    if (!ui->checkBoxBoot->isChecked()) {
        showNotice(tr("提示"), tr("请确定是否要进行boot程序更新！"));
        return;
    }
    if (refuseWhileBusy())
        return;
    const QString path = chooseFile(QString(), tr(ImageFilter));
    if (path.size() <= 4) {
        ui->checkBoxBoot->setChecked(false);
        showNotice(tr("提示"), StationText::bootNotLoaded());
        return;
    }
    if (prepareImage(ui->appPathLineEdit->text(), path)) {
        ui->bootPathLineEdit->setText(path);
        saveAppFolder();
        rememberLoaded(LastSetup::ZelkoBootKey, path);
    }
}

void Zelko::rememberLoaded(const char *key, const QString &path)
{
    if (!rememberFiles)
        return;
    LastSetup::store(LastSetup::ZelkoModelKey, modelName());
    LastSetup::store(key, path);
}

// The boot program is only put back in its field: it is joined in IAP
// mode, which the operator chooses again, and every download prepares the
// files afresh.
void Zelko::rememberSetUp()
{
    const QString model = LastSetup::read(LastSetup::ZelkoModelKey);
    const int index = Production::boxIndexOf(Production::ModelBox::Zelko, model);
    if (index >= 0)
        ui->mcuType_cBox->setCurrentIndex(index);
    else if (!model.isEmpty())
        showMessageLine(LastSetup::modelUnknownText(model), true);

    const QString app = LastSetup::read(LastSetup::ZelkoAppKey);
    if (!app.isEmpty()) {
        QStringList held;
        heldNotices = &held;
        const bool gone = !QFileInfo(app).isFile();
        const bool loaded = !gone && prepareImage(app, ui->bootPathLineEdit->text());
        heldNotices = nullptr;
        if (loaded)
            ui->appPathLineEdit->setText(app);
        showMessageLine(gone ? LastSetup::fileGoneText(app)
                        : loaded
                            ? LastSetup::fileReloadedText(app)
                            : LastSetup::fileRefusedText(app, held.join(QStringLiteral(" / "))),
                        true);
    }
    const QString boot = LastSetup::read(LastSetup::ZelkoBootKey);
    if (!boot.isEmpty()) {
        if (QFileInfo(boot).isFile())
            ui->bootPathLineEdit->setText(boot);
        else
            showMessageLine(LastSetup::fileGoneText(boot), true);
    }

    rememberFiles = true;
    connect(ui->mcuType_cBox, QOverload<int>::of(&QComboBox::activated), this,
            [this] { LastSetup::store(LastSetup::ZelkoModelKey, modelName()); });
}
