// The Vireo window's rules for the touch page: what an enter or leave
// result from the touch panel leads to, and where the touch test firmware
// of a model lies. No widgets.
#pragma once

#include <QString>
#include <cstdint>

namespace TouchRules {

// The codes of the panel's enter and leave requests and results.
enum Code : uint8_t {
    EnterTouch = 1,
    LeaveToBurnPage = 2,
    LeaveToIapPage = 3,
    LeaveToSettingsMenu = 4,
    LeaveToDebugPage = 5,
};

enum class Action {
    None,
    Entered,       // touch mode on, show the touch page
    EnterFailed,   // touch mode off
    TouchDownload, // left for the touch test download
    ShowBurnPage,
    ShowIapPage,
    PopSettingsMenu,
    ShowDebugPage,
    LeaveFailed, // "退出Touch调试模式失败！", touch mode stays
};

// The window's reaction to touchInOrOutSig(code, ok).
Action actionFor(uint8_t code, bool ok, bool downloadPending);

// "<model>_Touch_TEST_V1.hex" for the models that have a touch test
// firmware (exact, case-sensitive); empty for any other.
QString touchTestFileName(const QString &model);

// <application folder>/hexFile/<file name>; empty for a model without one.
QString touchTestFirmwarePath(const QString &applicationFolder, const QString &model);

} // namespace TouchRules
