// The checks a configuration package passes before anything is taken from
// it. The burn page's import and kelvo-tool pkg unpack apply these same
// ones, so a package one of them refuses the other refuses with the same
// text.
#pragma once

#include "filepacker.h"
#include "parameterfile.h"

#include <QString>
#include <functional>

// What the checks need to know of the model a package names.
struct PackageModel
{
    QString name;
    qint64 firmwareLimit = 0;
    bool hasEeprom = false;
};

// The facts the checks take from the model catalogue and the EEPROM file
// rules, which live above this layer.
struct PackageRules
{
    // The model at an index of the burn page's model box; false when the
    // box has none there.
    std::function<bool(int index, PackageModel &model)> model;
    // Why the EEPROM text file at path cannot be loaded; empty when it can.
    std::function<QString(const QString &path)> eepromText;
};

struct PackageCheck
{
    QString refusal; // "配置包未导入：…"; empty when the package is usable
    UnpackedFiles files;
    VireoParameters parameters; // what its vireo.ini holds
    PackageModel model;

    bool usable() const { return refusal.isEmpty(); }
};

// Unpacks packagePath into folder (a scratch folder: what is written there
// stays even when the package is refused) and checks the files whole: all
// three sections there and whole, the parameter file and the image not
// empty, a model the box has, an image within its limit and an EEPROM text
// it can load. A model without EEPROM takes an empty EEPROM text, which is
// what an export of its set-up packs.
PackageCheck checkPackage(const FilePacker &packer, const QString &packagePath,
                          const QString &folder, const PackageRules &rules);
