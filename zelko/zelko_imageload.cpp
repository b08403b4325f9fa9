// The Zelko window's image loading: the two load buttons, the preparation
// of what a download sends and the checks of the options in its header.
#include "ui_zelko.h"
#include "zelko.h"

#include "update/updatesettings.h"
#include "zelkoprotocol.h"

#include <QFileDialog>
#include <cstring>

using ZelkoImage::Source;

namespace {

// Only marked for translation here; the two load slots pass it through tr() when they open the
// dialog, so the context must stay "Zelko" for the lookup to match.
const char *const ImageFilter =
    QT_TRANSLATE_NOOP("Zelko", "hex(*.hex);;bin(*.bin);;blx(*.blx);;所有文件(*.*)");

} // namespace

QString Zelko::chooseFile(const QString &startFolder, const QString &filter)
{
    if (openFileDialog)
        return openFileDialog(startFolder, filter);
    return QFileDialog::getOpenFileName(this, tr("Open File"), startFolder, filter);
}

Source Zelko::imageSource() const
{
    return ZelkoImage::sourceOf(ui->rButtonIAPdowload->isChecked(), ui->checkBoxApp->isChecked(),
                                ui->checkBoxBoot->isChecked());
}

// Turns a check's result into a stop signal: true means the caller must give up, and the operator
// has already been told why. optionBox may be null, as loadEepromFile() passes it, when no box
// belongs to the check.
bool Zelko::refused(const ParameterChecks::Result &result, QCheckBox *optionBox)
{
    if (result.ok)
        return false;
    if (result.uncheckBox && optionBox)
        optionBox->setChecked(false);
    showNotice(tr("提示"), result.message);
    return true;
}

bool Zelko::checkBurnCount()
{
    // The check writes the parsed bytes straight into the member, which collectOptions() copies
    // afterwards.
    return !refused(ParameterChecks::checkBurnCount(ui->burnTimesLineEdit->text(), burnCountBytes),
                    ui->burnTimesCheckBox);
}

bool Zelko::checkRollingCode()
{
    return !refused(ParameterChecks::checkRollingCode(ui->rollinginitialLineEdit->text(),
                                                      ui->stepValueLineEdit->text(),
                                                      rollingInitBytes, rollingStepBytes),
                    ui->rollingCodeCheckBox);
}

// Burn count first, then the rolling code, each only when its box is checked.
bool Zelko::collectOptions(ProductionOptions &options)
{
    options.burnLimit = ui->burnTimesCheckBox->isChecked();
    if (options.burnLimit && !checkBurnCount())
        return false;
    options.rollingCode = ui->rollingCodeCheckBox->isChecked();
    if (options.rollingCode && !checkRollingCode())
        return false;
    // The bytes are copied even when their box is unchecked. buildHeaderBlock() reads them only
    // under burnLimit or rollingCode, so old values do not reach the header.
    options.burnCount = burnCountBytes;
    options.rollingInit = rollingInitBytes;
    options.rollingStep = rollingStepBytes;
    return true;
}

bool Zelko::prepareImage(const QString &appPath, const QString &bootPath)
{
    const Source source = imageSource();
    // The callback runs near the end of prepare(), after the files are loaded and have passed
    // their size checks, so option errors show only for a usable image.
    const ZelkoImage::Preparation::Outcome outcome = preparation->prepare(
        {source, &zelkoModel(), modelName(), appPath, bootPath},
        [this](ProductionOptions &options) { return collectOptions(options); });
    // Shown for a refused preparation too, so the operator sees how far it got.
    for (const QString &line : outcome.lines)
        showMessageLine(line, false);
    if (outcome.uncheckApp)
        ui->checkBoxApp->setChecked(false);
    if (outcome.uncheckBoot)
        ui->checkBoxBoot->setChecked(false);
    // The message can be empty on a refusal: collectOptions() has then shown its own notice, and a
    // second one would be blank.
    if (!outcome.message.isEmpty())
        showNotice(tr("提示"), outcome.message);
    if (!outcome.ok)
        return false;

    // The protocol's fields change only after success. sendCursor points into the preparation's
    // own buffer, not at a copy, and the next prepare() overwrites that buffer; this is why the
    // load slots and downloads first call refuseWhileBusy().
    ZelkoProtocol *p = zelkoProtocol.get();
    std::memset(p->headerBlock, 0, sizeof p->headerBlock);
    std::memcpy(p->headerBlock, preparation->header(), ZelkoImage::HeaderSize);
    p->sendCursor = preparation->image();
    p->remainingBytes = preparation->imageSize();
    p->totalBlocks = ZelkoImage::blockCount(preparation->imageSize(), source);
    ui->checkSumLineEdit->setText(ZelkoImage::checksumText(preparation->imageCrc()));
    return true;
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
        showNotice(tr("提示"), tr("载入app数据失败！"));
        return;
    }
    // Cleared before the new file is tried, so a refused load leaves an empty header block instead
    // of the previous image's.
    std::memset(zelkoProtocol->headerBlock, 0, sizeof zelkoProtocol->headerBlock);
    burnCountBytes.fill(0);
    // The path is entered before the preparation and stays when the file is refused; the boot slot
    // enters its path only on success.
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
    // Covers a cancelled dialog (empty path) as well as any path of four characters or fewer, too
    // short for a name with an extension such as ".hex".
    if (path.size() <= 4) {
        ui->checkBoxBoot->setChecked(false);
        showNotice(tr("提示"), tr("载入boot数据失败！"));
        return;
    }
    // The firmware path comes from the form. With both boxes checked in IAP mode and that field
    // empty, the preparation refuses and unchecks the firmware box.
    if (prepareImage(ui->appPathLineEdit->text(), path)) {
        ui->bootPathLineEdit->setText(path);
        saveAppFolder();
    }
}
