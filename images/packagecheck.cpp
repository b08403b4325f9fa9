/*
 * Unpacks a configuration package and turns the first failed check into its refusal text.
 * checkPackage has FilePacker write the sections, then reasonWhyNot fills in the parameters and
 * the model as it tests them. The order matters: the parameter file names the model, and the model
 * decides the image limit and whether an EEPROM text is needed.
 */
#include "packagecheck.h"

#include "platform/translate.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool nonEmptyFile(const QString &path)
{
    // QFileInfo gives size 0 for a file that does not exist, so missing and empty count alike.
    return QFileInfo(path).size() > 0;
}

QString reasonWhyNot(PackageCheck &check, const PackageRules &rules)
{
    const UnpackedFiles &files = check.files;
    const bool ini = files.iniWritten && nonEmptyFile(files.iniPath);
    if (ini)
        check.parameters = readParameterFile(files.iniPath);
    const bool known = ini && rules.model(check.parameters.modelIndex, check.model);
    // Only a model known to have no EEPROM does without the text.
    const bool txt =
        files.txtWritten && ((known && !check.model.hasEeprom) || nonEmptyFile(files.txtPath));
    QStringList missing;
    if (!ini)
        missing << QStringLiteral("vireo.ini");
    if (!files.binWritten || !nonEmptyFile(files.binPath))
        missing << QStringLiteral("DEMO.bin");
    if (!txt)
        missing << QStringLiteral("eeprom.txt");
    if (!missing.isEmpty())
        return translate("PackageCheck", "配置包不完整，缺少%1。")
            .arg(missing.join(translate("PackageCheck", "、")));
    // The parameter file was read by this point, so only an index the rules do not know ends here.
    if (!known)
        return translate("PackageCheck", "配置包中的芯片型号无效（%1）。")
            .arg(check.parameters.modelIndex);
    const qint64 size = QFileInfo(files.binPath).size();
    if (size > check.model.firmwareLimit)
        return translate("PackageCheck", "配置包中的固件（%1字节）超过%2的上限（%3字节）。")
            .arg(size)
            .arg(check.model.name)
            .arg(check.model.firmwareLimit);
    if (!check.model.hasEeprom)
        return {};
    const QString text = rules.eepromText(files.txtPath);
    if (!text.isEmpty())
        return translate("PackageCheck", "配置包中的EEPROM文件有误：%1").arg(text);
    return {};
}

} // namespace

PackageCheck checkPackage(const FilePacker &packer, const QString &packagePath,
                          const QString &folder, const PackageRules &rules)
{
    PackageCheck check;
    QString reason;
    if (!packer.unpackFiles(packagePath, folder, check.files))
        reason = translate("PackageCheck", "无法读取%1，或它不是配置包文件。")
                     .arg(QDir::toNativeSeparators(packagePath));
    else
        reason = reasonWhyNot(check, rules);
    // The prefix is added only to a real reason, because usable() takes an empty refusal as
    // success.
    if (!reason.isEmpty())
        check.refusal = translate("PackageCheck", "配置包未导入：") + reason;
    return check;
}
