/*
 * Merges boot and application images, makes BLX files and turns configuration packages into files
 * or a ready job, all without touching a programmer. Each job checks its inputs in a fixed order
 * and returns at the first refusal with the text in its result, so writing comes last.
 * loadMergeBoot() and loadMergeApp() supply the halves that mergeImages() joins, and
 * jobFromPackage() builds on importPackage(). The functions keep no state between calls; what one
 * leaves for the next is in its result or on disk.
 */
#include "imagejobs.h"

#include "images/filepacker.h"
#include "images/merge.h"
#include "images/packagefolders.h"
#include "platform/safefile.h"
#include "platform/translate.h"
#include "production/capacities.h"
#include "production/models.h"
#include "production/parameterchecks.h"
#include "station/packagerules.h"
#include "station/stationtexts.h"
#include "station/tracelog.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <vector>

namespace Station {

using namespace Production;

namespace {

// Reads into a zeroed buffer of the given capacity. The copy is cut at the buffer's end, while
// read.length stays as the reader gave it, so the callers can still hold the full length against
// the model's limit.
MergeHalf loadHalf(const QString &path, int capacity, const QStringList &otherInputs)
{
    MergeHalf half;
    std::vector<uint8_t> bytes(size_t(capacity), 0);
    half.read = readImageFile(path, bytes.data(), bytes.size(), otherInputs);
    half.refusal = half.read.message;
    half.ok = half.read.ok;
    if (half.ok)
        half.image = QByteArray(reinterpret_cast<const char *>(bytes.data()),
                                int(std::min<quint32>(half.read.length, quint32(capacity))));
    return half;
}

// A half over its limit is read but not taken.
MergeHalf refuse(MergeHalf half, const QString &text, bool inBox = false)
{
    // The half is a copy: the caller's stays as it was, and this one loses its bytes but keeps
    // what the reader found in read.
    half.ok = false;
    half.image.clear();
    half.refusal = text;
    half.refusalInBox = inBox;
    return half;
}

const uint8_t *bytesOf(const QByteArray &bytes)
{
    return reinterpret_cast<const uint8_t *>(bytes.constData());
}

} // namespace

MergeHalf loadMergeBoot(const QString &path, const Model &model, const QStringList &otherInputs)
{
    // Two bounds apply: Capacity::Boot sizes the buffer for any model, bootLimit is this model's
    // own. A file of exactly bootLimit bytes is taken, one byte more is refused.
    const MergeHalf half = loadHalf(path, Capacity::Boot, otherInputs);
    if (half.ok && half.read.length > model.bootLimit)
        return refuse(half, vireoBootLimitMessage(model));
    return half;
}

MergeHalf loadMergeApp(const QString &path, const Model &model, const QStringList &otherInputs)
{
    const MergeHalf half = loadHalf(path, Capacity::App, otherInputs);
    // Same scheme as for the boot half, but the model also decides whether the refusal is shown in
    // a box.
    if (half.ok && half.read.length > model.appLimit)
        return refuse(half, appLimitMessage(), model.mergeLimitInBox);
    return half;
}

QString mergeRefusal(const MergeJob &job)
{
    if (job.boot.isEmpty() || job.app.isEmpty() || !job.model)
        return StationText::loadFiles();
    return QString();
}

MergeResult mergeImages(const MergeJob &job)
{
    MergeResult result;
    result.message = mergeRefusal(job);
    if (!result.message.isEmpty())
        return result;
    // The time-stamped name needs the application's path. With neither path there is nowhere to
    // write, and the message stays empty on purpose: Stopped is silent.
    if (job.appPath.isEmpty() && job.outputPath.isEmpty()) {
        result.outcome = MergeResult::Stopped;
        return result;
    }
    // Set before anything can fail in writing, since the pages select this model after a failed
    // write too.
    result.select = job.appModel ? job.appModel : job.model;

    // The buffer has the full image capacity, and bootLimit is passed as the application's place.
    // With a bootLimit of 8192, a 100-byte application takes bytes 8192 to 8291, and zeros fill
    // the gap behind a shorter boot program.
    QByteArray merged(Capacity::Image, '\0');
    const quint32 length = buildMergedImage(
        bytesOf(job.boot), quint32(job.boot.size()), bytesOf(job.app), quint32(job.app.size()),
        job.model->bootLimit, reinterpret_cast<uint8_t *>(merged.data()), size_t(merged.size()));
    merged.truncate(int(length));
    // Handed over before the write, so a caller has the merged bytes even when the file fails.
    result.image = merged;

    // Both ways of writing report through result.path alone. It stays empty when the length is 0
    // or the write fails, and the test below turns either into Failed.
    if (length > 0 && job.outputPath.isEmpty())
        result.path = writeMergedFile(job.appPath, job.now, bytesOf(merged), length);
    else if (length > 0 &&
             SafeFile::replaceFile(job.outputPath, merged, job.inputs) == SafeFile::Written::Ok)
        result.path = job.outputPath;
    if (result.path.isEmpty()) {
        result.outcome = MergeResult::Failed;
        result.message = translate("ImageJobs", "hex文件转bin文件失败!");
        return result;
    }
    result.outcome = MergeResult::Written;
    return result;
}

BlxSource loadBlxSource(const QString &path, const Model *model)
{
    BlxSource source;
    // Only the part after the last dot counts, and case matters: "fw.bin" and "fw.bin2" go on,
    // "fw.BIN" and "fw.bin.txt" are marked notBin.
    if (!QFileInfo(path).suffix().contains(QLatin1String("bin"))) {
        source.notBin = true;
        return source;
    }
    std::vector<uint8_t> bytes(Capacity::BlxSource, 0);
    const ImageRead read = readBinFile(path, bytes.data(), bytes.size());
    if (!read.ok) {
        source.refusal = read.message;
        return source;
    }
    // Without a model the largest limit is used, so a file taken here may still be too long for a
    // model chosen later.
    const quint32 limit = model ? model->firmwareLimit : largestFirmwareLimit();
    if (read.length > limit) {
        source.refusal = appLimitMessage();
        return source;
    }
    source.ok = true;
    source.image = QByteArray(reinterpret_cast<const char *>(bytes.data()), int(read.length));
    return source;
}

BlxResult createBlx(const BlxJob &job)
{
    BlxResult result;
    if (job.image.isEmpty()) {
        result.message = StationText::loadBin();
        return result;
    }
    // A series takes precedence: job.snCode is then not looked at, and the header's SN is filled
    // only after the lease further down.
    const bool leased = !job.series.isEmpty();
    const ParameterChecks::Result sn =
        leased ? ParameterChecks::Result()
               : ParameterChecks::checkSnCode(job.snCode, result.header.snCode);
    if (!sn.ok) {
        result.message = sn.message;
        return result;
    }
    // The check writes the count into the header, which both the file's name and its contents use
    // below.
    const ParameterChecks::Result count =
        ParameterChecks::checkBurnCount(job.burnCount, result.header.burnCount);
    if (!count.ok) {
        result.message = count.message;
        result.uncheckBurnLimit = count.uncheckBox;
        return result;
    }
    if (job.sourcePath.isEmpty()) {
        result.message = translate("ImageJobs", "请选择需要加密的bin文件！");
        return result;
    }
    if (job.folder.isEmpty()) {
        result.message = translate("ImageJobs", "请选保存文件的路径！");
        result.noFolder = true;
        return result;
    }
    if (leased) {
        // A failed lease leaves its reason in result.message and the path empty, so ok() is false
        // and no file is written.
        if (!TraceSeries::lease(job.series, TraceSeries::Kind::Sn, 1, TraceLog::stationName(),
                                QString(), QStringLiteral("blx"), result.lease, result.message))
            return result;
        // Most significant byte first: the shifts run from 56 down to 0, so a leased number of 258
        // (0x0102) gives six zero bytes, then 01 and 02.
        for (int i = 0; i < 8; ++i)
            result.header.snCode[size_t(i)] = uint8_t(result.lease.first >> (56 - 8 * i));
    }
    result.path = writeBlxFile(job.folder, blxBurnCountValue(result.header), job.now, result.header,
                               bytesOf(job.image), size_t(job.image.size()), &result.message);
    QString unmarked;
    // The leased number went into no file. If it cannot be marked unused either, that reason is
    // added as a second line below the write's own.
    if (leased && !result.ok() && !TraceSeries::markUnused(result.lease, unmarked))
        result.message += QLatin1Char('\n') + unmarked;
    return result;
}

PackageImport importPackage(const PackageImportJob &job)
{
    PackageImport result;
    // Removed with its contents on return, so the files must be placed in job.folder before that.
    // Callers get the placed paths in result.files, not those in check.files.
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        result.refusal = translate("ImageJobs", "配置包未导入：无法创建临时文件夹。");
        return result;
    }
    const PackageCheck check =
        checkPackage(FilePacker(), job.packagePath, scratch.path(), packageRules());
    if (!check.usable()) {
        result.refusal = check.refusal;
        return result;
    }
    const bool placed =
        job.onlyThisPackage
            ? PackageFolders::keepImportCopies(job.folder, check.files, result.files)
            : PackageFolders::placeFiles(job.folder, check.files, result.files);
    if (!placed) {
        result.refusal = translate("ImageJobs", "配置包未导入：无法保存到%1")
                             .arg(QDir::toNativeSeparators(job.folder));
        return result;
    }
    // Filled only after the files are placed; a refused import returns default parameters.
    result.parameters = check.parameters;
    result.model = check.model;
    return result;
}

namespace {

// The burn page's boxes a package sets that the Zelko has no way to honour,
// named as the burn page names them.
QStringList optionsTheZelkoLacks(const VireoParameters &p, const Model &model)
{
    QStringList lacking;
    if (p.autoBurn)
        lacking << translate("ImageJobs", "自动离线烧录使能");
    if (p.powerTarget)
        lacking << translate("ImageJobs", "烧录器供电(烧录完成运行程序)");
    if (p.eraseFlash)
        lacking << translate("ImageJobs", "下载前FLASH擦除使能");
    // Listed only for a model with EEPROM: on any other the option has no effect, so it must not
    // refuse the package.
    if (p.eraseEeprom && model.hasEeprom())
        lacking << translate("ImageJobs", "擦除EEPROM");
    return lacking;
}

} // namespace

PackageJob jobFromPackage(const QString &packagePath, Operation operation, Programmer programmer)
{
    PackageJob result;
    Job &job = result.job;
    job.operation = operation;
    // On a refusal this local pointer is the only owner, and the folder goes with it on return.
    // Only success hands it to result.files.
    auto folder = std::make_shared<QTemporaryDir>();
    if (!folder->isValid()) {
        result.refusal = translate("ImageJobs", "配置包未导入：无法创建临时文件夹。");
        result.refusalCode = Failure::BadPackage;
        return result;
    }
    // onlyThisPackage stays false: the folder is new, so there are no older files to clear out.
    PackageImportJob import;
    import.packagePath = packagePath;
    import.folder = folder->path();
    const PackageImport imported = importPackage(import);
    if (!imported.ok()) {
        result.refusal = imported.refusal;
        result.refusalCode = Failure::BadPackage;
        return result;
    }
    // The checks have found the model in the burn page's box.
    const VireoParameters &p = imported.parameters;
    const Model &model = boxModel(ModelBox::VireoBurn, p.modelIndex);
    job.model = &model;
    job.imagePath = imported.files.binPath;
    job.burnLimit = p.burnLimit;
    job.burnCount = p.burnCount;
    job.rollingCode = p.rollingCode;
    job.rollingInit = p.rollingInit;
    job.rollingStep = p.rollingStep;
    TraceSeries::seriesInRollingFields(job.rollingInit, &job.series);
    // As the burn page leaves its EEPROM boxes after the import: a model
    // without EEPROM neither writes nor erases it, and erasing it unchecks
    // writing it.
    const bool eraseEeprom = model.hasEeprom() && p.eraseEeprom;
    job.eeprom = model.hasEeprom() && p.eeprom && !eraseEeprom;
    job.eepromPath = job.eeprom ? imported.files.txtPath : QString();
    if (programmer == Programmer::Vireo) {
        job.autoBurn = p.autoBurn;
        job.powerTarget = p.powerTarget;
        job.eraseFlash = p.eraseFlash;
        job.eraseEeprom = eraseEeprom;
    } else {
        // Looked up by name, because modelIndex counts in the Vireo burn box and says nothing
        // about a place in the Zelko's. A negative index means it is not there.
        if (boxIndexOf(ModelBox::Zelko, QLatin1String(model.name)) < 0) {
            result.refusal = translate("ImageJobs", "配置包不能用于Zelko：Zelko不支持芯片型号%1。")
                                 .arg(QLatin1String(model.name));
            result.refusalCode = Failure::Unsupported;
            return result;
        }
        // All missing options are collected first, so that one refusal names them together.
        const QStringList lacking = optionsTheZelkoLacks(p, model);
        if (!lacking.isEmpty()) {
            result.refusal = translate("ImageJobs", "配置包不能用于Zelko：Zelko不支持%1。")
                                 .arg(lacking.join(translate("ImageJobs", "、")));
            result.refusalCode = Failure::Unsupported;
            return result;
        }
        // The MCU firmware alone, a standard download; the EEPROM box asks
        // an erase for the EEPROM too, as the Zelko window's does.
        job.iap = false;
        job.app = true;
        job.boot = false;
        // This cannot drop an erase the package asked for: on a model with EEPROM that was refused
        // just above.
        job.eraseEeprom = job.eeprom;
    }
    // job.imagePath and job.eepromPath point into this folder, so the pointer must travel with the
    // job.
    result.files = std::move(folder);
    return result;
}

} // namespace Station
