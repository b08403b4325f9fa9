// What the operator sees of an update check in either workbench: the update
// menu behind "  检查升级" with its automatic-update switch, the question
// box of a newer tool and the box of newer programmer firmware.
#pragma once

#include "update/versioninfo.h"

#include <QString>
#include <functional>

class QAction;
class QMenu;
class QWidget;

namespace UpdatePrompts {

// Adds "自动升级" (checkable, checked), "关闭自动升级" (checkable) and
// "检查升级" to menu.
void buildMenu(QMenu *menu);
// Names those three entries in the language shown (again after a switch).
void nameEntries(QMenu *menu);

// At workbench construction: reads the switch from settingsFile and checks
// the matching entry. True when it is 1: the client check starts now.
bool applyAutoUpdate(QMenu *menu, const QString &settingsFile);

// A menu entry chosen: "自动升级" stores "1"; "关闭自动升级" asks and, on
// "是", stores "0" (otherwise automatic update stays checked). A store that
// fails is told, and the entries show what the file still holds. True for
// "检查升级", which the workbench carries out itself.
bool menuClicked(QWidget *workbench, QMenu *menu, QAction *action, const QString &settingsFile);

// "检测到新版本上位机Ver<version> ，是否升级？" with the change list; true
// unless the operator chose "否" or closed the box.
bool askClientUpdate(QWidget *workbench, const VersionInfo::Contents &contents);

// "检测到新版本固件Ver<version>" with the change list, closed with the
// window's close control.
void showFirmwareOffer(QWidget *workbench, const VersionInfo::Contents &contents);

// A check that ends with nothing to offer and no network error (a version
// file empty, incomplete or invalid; the tool current with no firmware
// check to follow): a manual check is told text through notice, an
// automatic one only logs it. Either way the check is over (manualCheck
// cleared).
void tellManualCheck(const QString &text, bool *manualCheck,
                     const std::function<void(const QString &)> &notice);

// The client check's answer from the fetched version file: 0 nothing to do
// (a bad file name is told through notice, an invalid file as
// tellManualCheck), 1 the operator wants the new installer, 2 the tool is
// current. installerName gets the name the file gives; manualCheck is
// cleared once the operator has been asked or told.
int clientVersionDecision(QWidget *workbench, const QString &versionFile, int localNumber,
                          QString *installerName, bool *manualCheck,
                          const std::function<void(const QString &)> &notice);

// The firmware check's answer from the fetched version file: newer firmware
// starts its download (startDownload) and then its box shows; current
// firmware and an invalid file are told only to a manual check; a bad file
// name is told. Once the file was read, manualCheck is cleared. fileName
// gets the name the file gives.
void firmwareVersionDecision(QWidget *workbench, const QString &versionFile, int localNumber,
                             QString *fileName, bool *manualCheck,
                             const std::function<void(const QString &)> &notice,
                             const std::function<void()> &startDownload);

} // namespace UpdatePrompts
