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
    const MergeHalf half = loadHalf(path, Capacity::Boot, otherInputs);
    if (half.ok && half.read.length > model.bootLimit)
        return refuse(half, vireoBootLimitMessage(model));
    return half;
}

MergeHalf loadMergeApp(const QString &path, const Model &model, const QStringList &otherInputs)
{
    const MergeHalf half = loadHalf(path, Capacity::App, otherInputs);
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
    if (job.appPath.isEmpty() && job.outputPath.isEmpty()) {
        result.outcome = MergeResult::Stopped;
        return result;
    }
    result.select = job.appModel ? job.appModel : job.model;

    QByteArray merged(Capacity::Image, '\0');
    const quint32 length = buildMergedImage(
        bytesOf(job.boot), quint32(job.boot.size()), bytesOf(job.app), quint32(job.app.size()),
        job.model->bootLimit, reinterpret_cast<uint8_t *>(merged.data()), size_t(merged.size()));
    merged.truncate(int(length));
    result.image = merged;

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
    const bool leased = !job.series.isEmpty();
    const ParameterChecks::Result sn =
        leased ? ParameterChecks::Result()
               : ParameterChecks::checkSnCode(job.snCode, result.header.snCode);
    if (!sn.ok) {
        result.message = sn.message;
        return result;
    }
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
        if (!TraceSeries::lease(job.series, TraceSeries::Kind::Sn, 1, TraceLog::stationName(),
                                QString(), QStringLiteral("blx"), result.lease, result.message))
            return result;
        for (int i = 0; i < 8; ++i)
            result.header.snCode[size_t(i)] = uint8_t(result.lease.first >> (56 - 8 * i));
    }
    result.path = writeBlxFile(job.folder, blxBurnCountValue(result.header), job.now, result.header,
                               bytesOf(job.image), size_t(job.image.size()), &result.message);
    QString unmarked;
    if (leased && !result.ok() && !TraceSeries::markUnused(result.lease, unmarked))
        result.message += QLatin1Char('\n') + unmarked;
    return result;
}

PackageImport importPackage(const PackageImportJob &job)
{
    PackageImport result;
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
    result.parameters = check.parameters;
    result.model = check.model;
    return result;
}

} // namespace Station
