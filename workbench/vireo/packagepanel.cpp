#include "packagepanel.h"
#include "ui_vireo.h"

#include "images/filepacker.h"
#include "images/packagefolders.h"
#include "images/parameterfile.h"
#include "production/models.h"
#include "station/imagejobs.h"
#include "station/vireosession.h"

#include <QDir>
#include <QFileInfo>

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

} // namespace

PackagePanel::PackagePanel(QWidget *parent) : QWidget(parent) {}

void PackagePanel::setUp(const VireoPageContext &context)
{
    c = context;
    ui = c.form;
    connect(ui->exportBtn, &QPushButton::clicked, this, &PackagePanel::exportPackage);
    connect(ui->importBtn, &QPushButton::clicked, this, &PackagePanel::importPackage);
}

FilePacker &PackagePanel::filePacker()
{
    if (!packer)
        packer = new FilePacker(this);
    return *packer;
}

// The three files are gathered in VireoCfg (and stay there), then packed.
// A model without EEPROM packs an empty EEPROM text, never one an earlier
// export left there.
void PackagePanel::exportPackage()
{
    const QString proposed = QDir::homePath() + QStringLiteral("/Kelvo.pkg");
    const QString output = c.chooseSaveFile(proposed);
    if (output.isEmpty())
        return;

    const QString folder = PackageFolders::exportFolder();
    const QString iniPath = folder + QStringLiteral("/vireo.ini");
    if (!writeParameterFile(iniPath, shownParameters(*ui))) {
        c.notice(tr("导出失败：无法写入参数文件%1").arg(QDir::toNativeSeparators(iniPath)));
        return;
    }
    const QString firmware = ui->loadFile_lineEdit->text();
    if (firmware.size() > 4)
        PackageFolders::replaceWithCopy(
            folder, QStringLiteral("bin"),
            PackageFolders::firmwareSource(firmware, PackageFolders::importFolder()));
    const bool eeprom =
        Production::boxModel(Production::ModelBox::VireoBurn, ui->mcuType_cBox->currentIndex())
            .hasEeprom();
    if (!eeprom)
        PackageFolders::removeFiles(folder, {QStringLiteral(".txt")});
    else if (ui->eeprom_checkBox->isChecked())
        PackageFolders::replaceWithCopy(folder, QStringLiteral("txt"),
                                        ui->loadEepromFile_lineEdit->text());

    // Without the files the model needs there is no usable package: say
    // why and write nothing.
    const QString binPath = PackageFolders::firstWithExtension(folder, QStringLiteral("bin"));
    const QString txtPath = PackageFolders::firstWithExtension(folder, QStringLiteral("txt"));
    if (!nonEmptyFile(binPath)) {
        c.notice(tr(
            "导出失败：没有可导出的固件bin文件，请先载入固件（HEX文件需已转换出同名bin文件）。"));
        return;
    }
    if (eeprom && !nonEmptyFile(txtPath)) {
        c.notice(tr("导出失败：没有可导出的EEPROM文件，请先载入EEPROM文件并勾选EEPROM。"));
        return;
    }
    const bool packed = eeprom ? filePacker().packFiles(output, iniPath, binPath, txtPath)
                               : filePacker().packWithoutEeprom(output, iniPath, binPath);
    if (!packed) {
        c.notice(tr("导出失败：无法写入%1").arg(QDir::toNativeSeparators(output)));
        return;
    }
    c.logText(tr("导出成功：%1").arg(QDir::toNativeSeparators(output)));
}

// Only a package usable whole replaces the copies in temp and the
// workbench's set-up.
// The workbench then works from those copies: the downloads reload the
// firmware file its field names, and a package is not a firmware file.
void PackagePanel::importPackage()
{
    if (c.refuseWhileBusy())
        return;
    const QString packagePath = c.chooseFile(QString(), tr("pkg(*.pkg);;"));
    if (packagePath.isEmpty())
        return;
    importFrom(packagePath);
}

bool PackagePanel::importFrom(const QString &packagePath)
{
    Station::PackageImportJob job;
    job.packagePath = packagePath;
    job.folder = PackageFolders::importFolder();
    job.onlyThisPackage = true;
    const Station::PackageImport imported = Station::importPackage(job);
    if (!imported.ok()) {
        c.notice(imported.refusal);
        return false;
    }
    const UnpackedFiles &kept = imported.files;

    showParameters(*ui, imported.parameters);
    // What clicking "擦除EEPROM" does, either way: the worker's erase flag
    // follows the box, and erasing and programming exclude each other.
    c.eraseEepromClicked();
    const bool firmware = c.loadFirmware(kept.binPath);
    // A model without EEPROM has no text to load (its package's is empty).
    const bool eeprom = !imported.model.hasEeprom || c.readEepromFile(kept.txtPath);
    const bool eepromUsed = ui->eeprom_checkBox->isChecked();
    c.session->setEepromLoaded(imported.model.hasEeprom && eeprom && eepromUsed);
    ui->loadEepromFile_lineEdit->setText(eepromUsed ? kept.txtPath : QString());
    if (!firmware || !eeprom)
        return false; // the loader has said why
    const QString eepromState = eepromUsed                    ? tr("写入")
                                : ui->clear_cBox->isChecked() ? tr("擦除")
                                                              : tr("不写入");
    c.notice(tr("配置包已导入：%1\n芯片型号：%2\n固件：%3字节，校验码%4\nEEPROM：%5")
                 .arg(QDir::toNativeSeparators(packagePath), ui->mcuType_cBox->currentText(),
                      QString::number(c.session->state().imageLength),
                      ui->checkSum_lineEdit->text(), eepromState));
    emit packageImported(packagePath);
    return true;
}
