// What a page of the Vireo window uses of the window: its form (the pages
// are promoted in it), its session, its dialogs and its boxes.
#pragma once

#include "station/operation.h"

#include <QString>
#include <functional>

namespace Station {
class VireoSession;
}

namespace Ui {
class Vireo;
}

// How the window asks the operator for files and folders, and where it finds
// its demo projects. A hook left unset: the platform's dialog asks.
struct VireoDialogs
{
    // (start folder, filter) -> path; empty when cancelled.
    std::function<QString(const QString &, const QString &)> openFile;
    std::function<QString()> openFolder; // empty when cancelled
    // (proposed path) -> the path to write; empty when cancelled.
    std::function<QString(const QString &)> saveFile;
    // One folder per model; empty: the application's folder + "/NONPARAM".
    QString demoProjectsFolder;
};

struct VireoPageContext
{
    Ui::Vireo *form = nullptr;
    Station::VireoSession *session = nullptr;
    // (start folder, filter) -> path; empty when cancelled.
    std::function<QString(const QString &, const QString &)> chooseFile;
    std::function<QString()> chooseFolder; // empty when cancelled
    std::function<void(const QString &)> notice;
    std::function<void()> warnTooLarge;
    // A time-stamped line in the burn page's log.
    std::function<void(const QString &)> logLine;
    // Refuses (and says why) while the programmer is busy.
    std::function<bool()> refuseWhileBusy;
    // The burn page's fields as a job of this operation.
    std::function<Station::Job(Station::Operation)> burnJob;
    // A loaded image decides whether the burn page's count and online
    // download apply (not to a BLX image).
    std::function<void(bool plainImage)> enableBurnControls;
    // (proposed path) -> the path to write; empty when cancelled.
    std::function<QString(const QString &)> chooseSaveFile;
    // A line in the burn page's log as the worker's texts show.
    std::function<void(const QString &)> logText;
    // The burn page's loaders and its "擦除EEPROM" box clicked.
    std::function<bool(const QString &)> loadFirmware;
    std::function<bool(const QString &)> readEepromFile;
    std::function<void()> eraseEepromClicked;
    // VireoDialogs::demoProjectsFolder as set now.
    std::function<QString()> demoProjectsFolder;
};
