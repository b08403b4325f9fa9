// The burn page's configuration package: the production set-up (parameters,
// firmware image, EEPROM text) exported into one file and imported again.
#include "ui_vireo.h"
#include "vireo.h"

#include "images/filepacker.h"
#include "images/packagefolders.h"
#include "images/parameterfile.h"
#include "production/eepromfile.h"
#include "production/models.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace Production;

namespace {

VireoParameters shownParameters(const Ui::Vireo &ui)
{
    VireoParameters p;
    p.modelIndex = ui.mcuType_cBox->currentIndex();
    p.autoBurn = ui.autoBurn_checkBox->isChecked();
    p.burnLimit = ui.burnTimes_checkBox->isChecked();
    p.burnCount = ui.burnTimes_lineEdit->text();
    p.rollingCode = ui.rollingCode_checkBox->isChecked();
    p.rollingInit = ui.rollinginitial_lineEdit->text();
    p.rollingStep = ui.stepValue_lineEdit->text();
    p.eeprom = ui.eeprom_checkBox->isChecked();
    p.powerTarget = ui.restoration_checkBox->isChecked();
    p.eraseFlash = ui.clear_checkBox->isChecked();
    p.eraseEeprom = ui.clear_cBox->isChecked();
    p.powerOffUpgrade = ui.chkBox->isChecked();
    p.checksum = ui.checkSum_lineEdit->text();
    return p;
}

// In the file's key order; the model first, so that the EEPROM controls
// follow it before the EEPROM flags are set.
void showParameters(Ui::Vireo &ui, const VireoParameters &p)
{
    ui.mcuType_cBox->setCurrentIndex(p.modelIndex);
    ui.autoBurn_checkBox->setChecked(p.autoBurn);
    ui.burnTimes_checkBox->setChecked(p.burnLimit);
    ui.burnTimes_lineEdit->setText(p.burnCount);
    ui.rollingCode_checkBox->setChecked(p.rollingCode);
    ui.rollinginitial_lineEdit->setText(p.rollingInit);
    ui.stepValue_lineEdit->setText(p.rollingStep);
    ui.eeprom_checkBox->setChecked(p.eeprom);
    ui.restoration_checkBox->setChecked(p.powerTarget);
    ui.clear_checkBox->setChecked(p.eraseFlash);
    ui.clear_cBox->setChecked(p.eraseEeprom);
    ui.chkBox->setChecked(p.powerOffUpgrade);
    ui.checkSum_lineEdit->setText(p.checksum);
}

bool nonEmptyFile(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).size() > 0;
}

// Why an unpacked package cannot be used, empty when it can: it is checked
// whole before anything of the workbench changes, with the rules the
// loaders apply afterwards.
QString refusalOf(const UnpackedFiles &files, const VireoParameters &p)
{
    QStringList missing;
    if (!files.iniWritten || !nonEmptyFile(files.iniPath))
        missing << QStringLiteral("vireo.ini");
    if (!files.binWritten || !nonEmptyFile(files.binPath))
        missing << QStringLiteral("DEMO.bin");
    if (!files.txtWritten || !nonEmptyFile(files.txtPath))
        missing << QStringLiteral("eeprom.txt");
    if (!missing.isEmpty())
        return Vireo::tr("配置包不完整，缺少%1。").arg(missing.join(QStringLiteral("、")));
    const Model *model = modelAt(ModelBox::VireoBurn, p.modelIndex);
    if (!model)
        return Vireo::tr("配置包中的芯片型号无效（%1）。").arg(p.modelIndex);
    const qint64 size = QFileInfo(files.binPath).size();
    if (size > model->firmwareLimit)
        return Vireo::tr("配置包中的固件（%1字节）超过%2的上限（%3字节）。")
            .arg(size)
            .arg(QLatin1String(model->name))
            .arg(model->firmwareLimit);
    uint8_t eeprom[ParameterChecks::EepromSize];
    const ParameterChecks::Result text =
        ParameterChecks::readEepromFile(files.txtPath, false, eeprom);
    if (!text.ok)
        return Vireo::tr("配置包中的EEPROM文件有误：%1").arg(text.message);
    return {};
}

} // namespace

FilePacker &Vireo::filePacker()
{
    if (!packer)
        packer = new FilePacker(this);
    return *packer;
}

// The three files are gathered in VireoCfg (and stay there), then packed.
void Vireo::on_exportBtn_clicked()
{
    const QString proposed = QDir::homePath() + QStringLiteral("/Kelvo.pkg");
    const QString output =
        saveFileDialog
            ? saveFileDialog(proposed)
            : QFileDialog::getSaveFileName(this, tr("选择保存位置"), proposed, tr("All Files (*)"));
    if (output.isEmpty())
        return;

    const QString folder = PackageFolders::exportFolder();
    const QString iniPath = folder + QStringLiteral("/vireo.ini");
    if (!writeParameterFile(iniPath, shownParameters(*ui))) {
        printMessage(tr("导出失败：无法写入参数文件%1").arg(QDir::toNativeSeparators(iniPath)));
        return;
    }
    const QString firmware = ui->loadFile_lineEdit->text();
    if (firmware.size() > 4)
        PackageFolders::replaceWithCopy(
            folder, QStringLiteral("bin"),
            PackageFolders::firmwareSource(firmware, PackageFolders::importFolder()));
    if (ui->eeprom_checkBox->isChecked())
        PackageFolders::replaceWithCopy(folder, QStringLiteral("txt"),
                                        ui->loadEepromFile_lineEdit->text());

    // Without all three files there is no usable package: say why and
    // write nothing.
    const QString binPath = PackageFolders::firstWithExtension(folder, QStringLiteral("bin"));
    const QString txtPath = PackageFolders::firstWithExtension(folder, QStringLiteral("txt"));
    if (!nonEmptyFile(binPath)) {
        printMessage(tr(
            "导出失败：没有可导出的固件bin文件，请先载入固件（HEX文件需已转换出同名bin文件）。"));
        return;
    }
    if (!nonEmptyFile(txtPath)) {
        printMessage(tr("导出失败：没有可导出的EEPROM文件，请先载入EEPROM文件并勾选EEPROM。"));
        return;
    }
    if (!filePacker().packFiles(output, iniPath, binPath, txtPath))
        printMessage(tr("导出失败：无法写入%1").arg(QDir::toNativeSeparators(output)));
}

// The package is unpacked into a private scratch folder and checked whole;
// only a usable one replaces the copies in temp and the workbench's set-up.
// The workbench then works from those copies: the downloads reload the
// firmware file its field names, and a package is not a firmware file.
void Vireo::on_importBtn_clicked()
{
    if (refuseWhileBusy())
        return;
    const QString packagePath = chooseFile(QString(), tr("pkg(*.pkg);;"));
    if (packagePath.isEmpty())
        return;

    QTemporaryDir scratch;
    UnpackedFiles unpacked;
    if (!scratch.isValid()) {
        printMessage(tr("配置包未导入：无法创建临时文件夹。"));
        return;
    }
    if (!filePacker().unpackFiles(packagePath, scratch.path(), unpacked)) {
        printMessage(tr("配置包未导入：无法读取%1，或它不是配置包文件。")
                         .arg(QDir::toNativeSeparators(packagePath)));
        return;
    }
    const VireoParameters parameters =
        unpacked.iniWritten ? readParameterFile(unpacked.iniPath) : VireoParameters();
    const QString refusal = refusalOf(unpacked, parameters);
    if (!refusal.isEmpty()) {
        printMessage(tr("配置包未导入：") + refusal);
        return;
    }
    const QString keep = PackageFolders::importFolder();
    UnpackedFiles kept;
    if (!PackageFolders::keepImportCopies(keep, unpacked, kept)) {
        printMessage(tr("配置包未导入：无法保存到%1").arg(QDir::toNativeSeparators(keep)));
        return;
    }

    showParameters(*ui, parameters);
    // What clicking "擦除EEPROM" does, either way: the worker's erase flag
    // follows the box, and erasing and programming exclude each other.
    on_clear_cBox_clicked();
    const bool firmware = loadFirmware(kept.binPath);
    const bool eeprom = readEepromFile(kept.txtPath);
    const bool eepromUsed = ui->eeprom_checkBox->isChecked();
    eepromLoaded = eeprom && eepromUsed;
    ui->loadEepromFile_lineEdit->setText(eepromUsed ? kept.txtPath : QString());
    if (!firmware || !eeprom)
        return; // the loader has said why
    const QString eepromState = eepromUsed                    ? tr("写入")
                                : ui->clear_cBox->isChecked() ? tr("擦除")
                                                              : tr("不写入");
    printMessage(tr("配置包已导入：%1\n芯片型号：%2\n固件：%3字节，校验码%4\nEEPROM：%5")
                     .arg(QDir::toNativeSeparators(packagePath), ui->mcuType_cBox->currentText(),
                          QString::number(imageLength), ui->checkSum_lineEdit->text(),
                          eepromState));
}
