#include "touchrules.h"

#include <QStringList>

namespace TouchRules {

Action actionFor(uint8_t code, bool ok, bool downloadPending)
{
    if (code == EnterTouch)
        return ok ? Action::Entered : Action::EnterFailed;
    if (code < LeaveToBurnPage || code > LeaveToDebugPage)
        return Action::None;
    if (!ok)
        return Action::LeaveFailed;
    switch (code) {
    case LeaveToBurnPage:
        return downloadPending ? Action::TouchDownload : Action::ShowBurnPage;
    case LeaveToIapPage:
        return Action::ShowIapPage;
    case LeaveToSettingsMenu:
        return Action::PopSettingsMenu;
    default:
        return Action::ShowDebugPage;
    }
}

QString touchTestFileName(const QString &model)
{
    static const QStringList models = {QStringLiteral("KM2B4X687"), QStringLiteral("KM2B41658"),
                                       QStringLiteral("KM2A4X659")};
    if (!models.contains(model, Qt::CaseSensitive))
        return QString();
    return model + QStringLiteral("_Touch_TEST_V1.hex");
}

QString touchTestFirmwarePath(const QString &applicationFolder, const QString &model)
{
    const QString name = touchTestFileName(model);
    return name.isEmpty() ? QString() : applicationFolder + QStringLiteral("/hexFile/") + name;
}

} // namespace TouchRules
