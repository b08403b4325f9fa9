#include "updateprompts.h"

#include "update/updatesettings.h"
#include "update/updatetexts.h"

#include "platform/translate.h"

#include <QAction>
#include <QLoggingCategory>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

namespace UpdatePrompts {

namespace {

Q_LOGGING_CATEGORY(lcPrompts, "kelvo.update")

enum Entry { AutoUpdate = 0, AutoUpdateOff = 1, CheckNow = 2 };

QAction *entry(QMenu *menu, Entry which)
{
    // Entries are found by position, so the order of adding in buildMenu() must match Entry; a
    // missing position gives a null action.
    return menu->actions().value(which);
}

// The two checkable entries are kept opposite.
void showSwitch(QMenu *menu, bool on)
{
    entry(menu, AutoUpdate)->setChecked(on);
    entry(menu, AutoUpdateOff)->setChecked(!on);
}

QString tr(const char *text)
{
    return translate("UpdatePrompts", text);
}

// The switch could not be stored: say so, and show what the file still says.
void storeFailed(QWidget *workbench, QMenu *menu, const QString &settingsFile)
{
    showSwitch(menu, UpdateSettings::autoUpdate(settingsFile) == 1);
    QMessageBox box(QMessageBox::Warning, tr("提示"), UpdateSettings::storeFailedText(settingsFile),
                    QMessageBox::NoButton, workbench);
    // QMessageBox adds a visible OK to a box without buttons; as the only button, this hidden one
    // also serves as the escape button that lets the box close.
    box.addButton(QMessageBox::Ok)->hide();
    box.exec();
}

} // namespace

void buildMenu(QMenu *menu)
{
    QAction *on = menu->addAction(QString());
    on->setCheckable(true);
    on->setChecked(true);
    menu->addAction(QString())->setCheckable(true);
    menu->addAction(QString());
    nameEntries(menu);
}

void nameEntries(QMenu *menu)
{
    entry(menu, AutoUpdate)->setText(tr("自动升级"));
    entry(menu, AutoUpdateOff)->setText(tr("关闭自动升级"));
    entry(menu, CheckNow)->setText(tr("检查升级"));
}

bool applyAutoUpdate(QMenu *menu, const QString &settingsFile)
{
    // Only 1 counts as on; any other value read checks the off entry and returns false.
    const bool on = UpdateSettings::autoUpdate(settingsFile) == 1;
    showSwitch(menu, on);
    return on;
}

bool menuClicked(QWidget *workbench, QMenu *menu, QAction *action, const QString &settingsFile)
{
    if (action == entry(menu, CheckNow))
        return true;
    if (action == entry(menu, AutoUpdate)) {
        // A click has already flipped the entry, so choosing the checked one again would leave it
        // unchecked; showSwitch() restores the pair.
        showSwitch(menu, true);
        if (!UpdateSettings::storeAutoUpdate(settingsFile, true))
            storeFailed(workbench, menu, settingsFile);
    } else if (action == entry(menu, AutoUpdateOff)) {
        QMessageBox question(QMessageBox::Question, tr("提示"),
                             tr("注意：取消自动升级，将不会推送升级消息！"), QMessageBox::NoButton,
                             workbench);
        QPushButton *yes = question.addButton(QMessageBox::Yes);
        yes->setText(tr("是"));
        question.addButton(QMessageBox::Cancel)->setText(tr("否"));
        question.setDefaultButton(yes);
        question.exec();
        // Only the Yes button confirms; Cancel, Escape or closing the box leaves this false, and
        // then nothing is stored.
        const bool confirmed = question.clickedButton() == yes;
        showSwitch(menu, !confirmed);
        if (confirmed && !UpdateSettings::storeAutoUpdate(settingsFile, false))
            storeFailed(workbench, menu, settingsFile);
    }
    return false;
}

bool askClientUpdate(QWidget *workbench, const VersionInfo::Contents &contents)
{
    QMessageBox question(QMessageBox::Question, tr("上位机软件升级信息"),
                         tr("检测到新版本上位机Ver%1 ，是否升级？").arg(contents.version),
                         QMessageBox::NoButton, workbench);
    question.setInformativeText(VersionInfo::changeList(contents.points));
    QPushButton *yes = question.addButton(QMessageBox::Yes);
    yes->setText(tr("是"));
    // Cancel has the reject role, which makes it the button that Escape and the close control
    // report, so closing returns false.
    question.addButton(QMessageBox::Cancel)->setText(tr("否"));
    question.setDefaultButton(yes);
    question.exec();
    // Closing the box counts as "否".
    return question.clickedButton() == yes;
}

void showFirmwareOffer(QWidget *workbench, const VersionInfo::Contents &contents)
{
    QMessageBox box(QMessageBox::Warning, tr("固件升级信息"),
                    tr("检测到新版本固件Ver%1").arg(contents.version), QMessageBox::NoButton,
                    workbench);
    box.setInformativeText(VersionInfo::changeList(contents.points));
    box.addButton(QMessageBox::Ok)->hide();
    box.exec();
}

void tellManualCheck(const QString &text, bool *manualCheck,
                     const std::function<void(const QString &)> &notice)
{
    if (*manualCheck)
        notice(text);
    else
        qCWarning(lcPrompts) << "update check:" << text;
    *manualCheck = false;
}

int clientVersionDecision(QWidget *workbench, const QString &versionFile, int localNumber,
                          QString *installerName, bool *manualCheck,
                          const std::function<void(const QString &)> &notice)
{
    const VersionInfo::Evaluation result = VersionInfo::evaluate(versionFile, localNumber, true);
    *installerName = result.contents.fileName;
    switch (result.verdict) {
    case VersionInfo::Verdict::Stop:
        tellManualCheck(UpdateTexts::versionFileInvalid(), manualCheck, notice);
        return 0;
    case VersionInfo::Verdict::BadName:
        // A bad name is shown on automatic checks too, unlike an invalid file.
        notice(UpdateTexts::badFileName());
        *manualCheck = false;
        return 0;
    case VersionInfo::Verdict::Current:
        // manualCheck stays set here: the firmware check that may follow still has to know whether
        // someone is waiting for an answer.
        return 2;
    case VersionInfo::Verdict::Newer:
        break;
    }
    const bool accepted = askClientUpdate(workbench, result.contents);
    *manualCheck = false;
    return accepted ? 1 : 0;
}

void firmwareVersionDecision(QWidget *workbench, const QString &versionFile, int localNumber,
                             QString *fileName, bool *manualCheck,
                             const std::function<void(const QString &)> &notice,
                             const std::function<void()> &startDownload)
{
    const VersionInfo::Evaluation result = VersionInfo::evaluate(versionFile, localNumber, false);
    *fileName = result.contents.fileName;
    switch (result.verdict) {
    case VersionInfo::Verdict::Stop:
        // tellManualCheck() clears the flag itself, so this case returns instead of breaking to
        // the common clear.
        tellManualCheck(UpdateTexts::versionFileInvalid(), manualCheck, notice);
        return;
    case VersionInfo::Verdict::BadName:
        notice(UpdateTexts::badFileName());
        break;
    case VersionInfo::Verdict::Newer:
        // The download starts before the modal box, whose exec() returns only when the operator
        // closes it. The file name must already be stored, because the callback may use it at
        // once.
        startDownload();
        showFirmwareOffer(workbench, result.contents);
        break;
    case VersionInfo::Verdict::Current:
        if (*manualCheck)
            notice(tr("当前已是最新版本！"));
        break;
    }
    *manualCheck = false;
}

} // namespace UpdatePrompts
