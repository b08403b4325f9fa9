// The file jobs of the Vireo window that need no programmer: the boot/app
// merge, the BLX file for remote production and the configuration package
// import. The window and kelvo-tool both call these, so a file one refuses
// the other refuses with the same text. Each takes its inputs by value and
// gives back what the window shows.
#pragma once

#include "images/blx.h"
#include "images/imagefile.h"
#include "images/packagecheck.h"
#include "station/failure.h"
#include "station/operation.h"
#include "station/traceseries.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>

class QTemporaryDir;

namespace Production {
struct Model;
}

namespace Station {

// One half of a merge, read as the loaders read any image (bin, hex, BLX)
// and held against the model chosen when it is loaded.
struct MergeHalf
{
    bool ok = false;
    QByteArray image; // the bytes; empty unless ok
    ImageRead read;   // what the reader found: kind, BLX header, length, warning
    // What the operator is told when it is not taken; empty where the
    // loaders tell nothing (an empty file).
    QString refusal;
    bool refusalInBox = false; // the merge page shows this one in a box
};

// Boot image within the model's boot limit (which is where the application
// goes). otherInputs: files of the same run the .bin copy of a HEX file must
// not replace.
MergeHalf loadMergeBoot(const QString &path, const Production::Model &model,
                        const QStringList &otherInputs = {});
// Application within the model's IAP application limit.
MergeHalf loadMergeApp(const QString &path, const Production::Model &model,
                       const QStringList &otherInputs = {});

struct MergeJob
{
    QByteArray boot; // the loaded halves; empty: not loaded
    QByteArray app;
    // The model of the merge box when merging: the application goes at its
    // boot limit.
    const Production::Model *model = nullptr;
    // The model the application was loaded for: the burn and IAP pages
    // select it. Null: model.
    const Production::Model *appModel = nullptr;
    QString appPath;    // the time-stamped file goes into its folder
    QString outputPath; // empty: that time-stamped name, never over a file
    QStringList inputs; // files the output must never replace
    QDateTime now = QDateTime::currentDateTime();
};

struct MergeResult
{
    enum Outcome {
        Written,
        Refused, // a half is missing: nothing done
        Stopped, // no application path to name the file after: nothing done, nothing said
        Failed,  // the file could not be written; the pages still follow the merge
    };
    Outcome outcome = Refused;
    QString message;  // what the window prints; empty when written or stopped
    QString path;     // the file written
    QByteArray image; // the merged image (also when the file failed)
    const Production::Model *select = nullptr; // the model the pages select

    bool ok() const { return outcome == Written; }
};

// What a merge without both halves (or without its model) is refused
// with; empty when it can go ahead. The window asks before its busy check.
QString mergeRefusal(const MergeJob &job);

// Boot at 0, zeros, the application at the model's boot limit, written
// whole: under the time-stamped name beside the application (never over an
// existing file) or over outputPath (never over an input).
MergeResult mergeImages(const MergeJob &job);

// The binary a BLX file is made from, read as it is.
struct BlxSource
{
    bool ok = false;
    // The name's suffix holds no "bin": the window ignores such a file
    // without a word.
    bool notBin = false;
    QByteArray image;
    QString refusal; // empty where the window says nothing
};

// Within the model's firmware limit; a null model: the largest any takes.
BlxSource loadBlxSource(const QString &path, const Production::Model *model);

struct BlxJob
{
    QByteArray image;   // the loaded source; empty: none
    QString sourcePath; // the source as the page shows it
    QString snCode;     // as typed: eight hex pairs
    QString series;     // a series of SNs the SN is leased from instead; empty: none
    QString burnCount;  // as typed: 1-9999999
    QString folder;     // where the file goes
    QDateTime now = QDateTime::currentDateTime();
};

struct BlxResult
{
    QString message; // the one text the window prints, also on success
    QString path;    // the file written; empty when refused or failed
    // The SN and count as far as the checks read them; the window keeps
    // them as it kept what its checks wrote.
    BlxHeader header;
    bool uncheckBurnLimit = false; // the count's refusal unchecks the burn page's box
    bool noFolder = false;         // refused for want of a folder
    TraceSeries::Lease lease;      // the SN leased from the job's series (count 0: none)

    bool ok() const { return !path.isEmpty(); }
};

// The checks in the window's order (source, SN, count, source path,
// folder), then the file, never half-written nor over another. An SN from
// a series is leased once every check has passed, and marked unused when
// the file cannot be written.
BlxResult createBlx(const BlxJob &job);

struct PackageImportJob
{
    QString packagePath;
    QString folder; // where the three files go; made when missing
    // The folder keeps one package's files: other .bin, .txt and .ini files
    // there go (the window's copies of the last import).
    bool onlyThisPackage = false;
};

struct PackageImport
{
    QString refusal; // "配置包未导入：…"; empty when imported
    VireoParameters parameters;
    PackageModel model;
    UnpackedFiles files; // the three files where they were placed

    bool ok() const { return refusal.isEmpty(); }
};

// Unpacked and checked whole in a private scratch folder, then the three
// files placed in folder together or not at all.
PackageImport importPackage(const PackageImportJob &job);

// A programming job taken whole from a configuration package, as the burn
// page holds it after importing that package: its model, options, image
// and EEPROM text.
struct PackageJob
{
    // What the burn page's import refuses the package with, or why the
    // programmer cannot run what it holds; empty when the job may start.
    QString refusal;
    Failure refusalCode = Failure::None;
    Station::Job job;
    // The private folder the job's files were unpacked into; removed with
    // the last copy of this pointer, so it is kept until the operation ends.
    std::shared_ptr<QTemporaryDir> files;

    bool ok() const { return refusal.isEmpty(); }
};

// The package is checked as the burn page's import checks it. On the
// Zelko the package's model must be in its box, and an option it has no
// way to honour (automatic offline burning, the target powered, erasing
// the flash first, erasing the EEPROM) refuses the package rather than
// being dropped; the image goes as its MCU firmware, a standard download.
PackageJob jobFromPackage(const QString &packagePath, Operation operation, Programmer programmer);

} // namespace Station
