// The burn page's two ways out to the operator's folders: the demo project
// of the chosen model, and the information view (where the flash read
// prints) as a text file.
#include "logging.h"
#include "ui_vireo.h"
#include "vireo.h"
#include "station/stationtexts.h"

#include "platform/foldercopy.h"
#include "platform/safefile.h"
#include "production/models.h"

#include <QCoreApplication>
#include <QDir>

void Vireo::on_exportDemoBtn_clicked()
{
    const QString target = chooseFolder();
    if (target.isEmpty())
        return;
    const QString model = ui->mcuType_cBox->currentText();
    // A ready-made project lies in <application folder>/NONPARAM/<model>/.
    if (!Production::hasDemoProject(model)) {
        printMessage(Production::noDemoProjectMessage());
        return;
    }
    const QString root = dialogHooks.demoProjectsFolder.isEmpty()
                             ? QCoreApplication::applicationDirPath() + QStringLiteral("/NONPARAM")
                             : dialogHooks.demoProjectsFolder;
    const QString source = root + '/' + model + '/';
    if (!QDir(source).exists()) {
        printMessage(tr("未找到Demo工程：%1").arg(QDir::toNativeSeparators(source)));
        return;
    }
    QString failed;
    if (!copyFolderKeepingExisting(source, target, &failed)) {
        printMessage(tr("Demo Project导出失败：%1").arg(QDir::toNativeSeparators(failed)));
        return;
    }
    printMessage(tr("Demo Project出成功！"));
}

void Vireo::on_savePlainTextEditBtn_clicked()
{
    const QString proposed = QDir::homePath() + QStringLiteral("/flashData.txt");
    const QString path = chooseSaveFile(proposed);
    if (path.isEmpty())
        return;
    const QString error =
        SafeFile::saveFile(path, ui->download_plainTextEdit->toPlainText().toUtf8());
    if (error.isEmpty())
        return;
    qCWarning(lcVireo) << "Cannot open file for writing:" << error;
    printMessage(StationText::saveFailed(error));
}
