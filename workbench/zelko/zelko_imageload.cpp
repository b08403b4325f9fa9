// The Zelko window's image loading: the two load buttons and the
// preparation of what a download sends, which the session makes (with the
// checks of the options in its header).
#include "ui_zelko.h"
#include "zelko.h"

#include "station/stationtexts.h"
#include "update/updatesettings.h"

#include <QFileDialog>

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
    prepareImage(path, ui->bootPathLineEdit->text());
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
    }
}
