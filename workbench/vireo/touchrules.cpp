/*
 * Turns a result from the touch panel into the window's next step and builds the path of a model's
 * touch test firmware.
 */
#include "touchrules.h"

#include "production/models.h"

namespace TouchRules {

Action actionFor(uint8_t code, bool ok, bool downloadPending)
{
    if (code == EnterTouch)
        return ok ? Action::Entered : Action::EnterFailed;
    // Relies on the leave codes being consecutive, 2 to 5; 0 or 6 gives None even when ok is
    // false.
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
    if (!Production::hasTouchTest(model))
        return QString();
    return model + QStringLiteral("_Touch_TEST_V1.hex");
}

QString touchTestFirmwarePath(const QString &applicationFolder, const QString &model)
{
    const QString name = touchTestFileName(model);
    // Without the empty check, a model that has no touch test would yield the bare folder path.
    return name.isEmpty() ? QString() : applicationFolder + QStringLiteral("/hexFile/") + name;
}

} // namespace TouchRules
