#include "zelkoimage.h"

#include "images/hexconvert.h"
#include "images/imagefile.h"
#include "images/merge.h"
#include "platform/safefile.h"
#include "platform/translate.h"
#include "production/crc16.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ZelkoImage {

namespace {

// Keeps only the low 16 bits: a size of 70000 (0x11170) is stored as 11 70.
void putBigEndian16(uint8_t *at, quint32 value)
{
    at[0] = uint8_t((value >> 8) & 0xFF);
    at[1] = uint8_t(value & 0xFF);
}

// Returns the position just after the four bytes, so calls can be nested to write values back to
// back.
uint8_t *putBytes(uint8_t *at, const ParameterChecks::Bytes4 &bytes)
{
    std::memcpy(at, bytes.data(), bytes.size());
    return at + bytes.size();
}

} // namespace

// Outside IAP mode the two boxes are ignored and the source is always Standard.
Source sourceOf(bool iap, bool app, bool boot)
{
    if (!iap)
        return Source::Standard;
    if (app && boot)
        return Source::IapJoined;
    if (app)
        return Source::IapApp;
    return boot ? Source::IapBoot : Source::IapNone;
}

int blockLength(Source source)
{
    return source == Source::IapApp ? 64 : 256;
}

double blockCount(int size, Source source)
{
    // The division is done in double so that a partial last block counts: 1000 bytes take 4 blocks
    // of 256 or 16 blocks of 64.
    return std::ceil(double(size) / blockLength(source));
}

QString standardSizeMessage(const Production::Model &model, quint32 size)
{
    return size > model.zelkoFirmwareLimit ? Production::appLimitMessage() : QString();
}

QString iapAppSizeMessage(const Production::Model &model, const QString &modelName, quint32 size)
{
    if (!model.hasIap())
        return modelName + translate("ZelkoImage", "不支持IAP升级！");
    return size <= model.appLimit ? QString() : Production::zelkoAppLimitMessage(model);
}

QString bootSizeMessage(const Production::Model &model, quint32 size)
{
    return size <= model.bootLimit ? QString() : Production::zelkoBootLimitMessage(model);
}

QString joinedFileName(const QString &appPath)
{
    return appPath.section(QLatin1Char('.'), 0, 0) + QStringLiteral("Boot.bin");
}

QByteArray headerName(const QString &path)
{
    const QString fileName = path.section(QLatin1Char('/'), -1);
    // The limit is applied after the conversion to UTF-8, so it counts bytes, not characters.
    return fileName.section(QLatin1Char('.'), 0, 0).toUtf8().left(HeaderNameLimit);
}

// Positions depend on the name length n. With n = 3 the name is at 1 to 3, the size at 5, the CRC
// at 8 and the options start at 11. With both options the burn count takes 11 to 14, the rolling
// code 16 to 23 and the byte sum 25 to 26; with none the sum moves up to 11.
void buildHeaderBlock(uint8_t *header, const QByteArray &name, const uint8_t *image, int size,
                      const ProductionOptions &options)
{
    // Also supplies the zero separators, which the code below merely steps over.
    std::memset(header, 0, HeaderSize);
    const int n = std::min(int(name.size()), HeaderNameLimit);
    header[0] = uint8_t(n);
    std::memcpy(header + 1, name.constData(), size_t(n));
    putBigEndian16(header + n + 2, quint32(size));
    putBigEndian16(header + n + 5, crc16Xmodem(image, size_t(size)));
    uint8_t *at = header + n + 8;
    if (options.burnLimit)
        at = putBytes(at, options.burnCount) + 1;
    if (options.rollingCode)
        at = putBytes(putBytes(at, options.rollingInit), options.rollingStep) + 1;
    // Overflow would do no harm, since wrapping at 32 bits leaves the low 16 bits unchanged.
    quint32 sum = 0;
    for (int i = 0; i < size; ++i)
        sum += image[i];
    putBigEndian16(at, sum);
}

QString checksumText(uint16_t crc)
{
    // Padded to four digits so the split always falls between two bytes: 0xAF gives "00 AF".
    const QString digits = QStringLiteral("%1").arg(crc, 4, 16, QLatin1Char('0')).toUpper();
    return digits.left(2) + QLatin1Char(' ') + digits.mid(2);
}

Load loadFirmwareFile(const QString &path, uint8_t *dest, size_t capacity,
                      const QStringList &otherInputs)
{
    Load load;
    const ImageKind kind = imageKindOf(path);
    if (kind != ImageKind::Bin && kind != ImageKind::Hex) {
        load.message = translate("ZelkoImage", "不支持的文件类型，请选择hex或bin文件！");
        return load;
    }
    const ImageRead read = readImageFile(path, dest, capacity, otherInputs);
    load.ok = read.ok && read.length > 0;
    load.length = read.length;
    load.message = read.message;
    load.warning = read.warning;
    return load;
}

Preparation::Preparation()
    : appImage(new uint8_t[Capacity::Image]()), bootImage(new uint8_t[Capacity::Boot]()),
      mergeImage(new uint8_t[Capacity::Image]())
{
}

// Clears dest and loads path into it. An empty image is refused too, with
// failure when the loader had nothing to say.
bool Preparation::load(const QString &path, uint8_t *dest, size_t capacity,
                       const QStringList &others, const QString &failure, Outcome &outcome)
{
    // The whole buffer is cleared so that a shorter file leaves no bytes of a longer earlier one
    // behind it.
    std::memset(dest, 0, capacity);
    const Load loaded = loadFirmwareFile(path, dest, capacity, others);
    if (!loaded.ok) {
        outcome.message = loaded.message.isEmpty() ? failure : loaded.message;
        return false;
    }
    if (!loaded.warning.isEmpty())
        outcome.lines << loaded.warning;
    lastLoadSize = loaded.length;
    return true;
}

Preparation::Outcome Preparation::prepare(const Request &request, const OptionsCheck &options)
{
    Outcome outcome;
    const Production::Model &model = *request.model;
    const QString appMissing = translate("ZelkoImage", "载入app数据失败！");
    const QString bootMissing = translate("ZelkoImage", "载入boot数据失败！");
    const bool needsApp = request.source == Source::Standard ||
                          request.source == Source::IapJoined || request.source == Source::IapApp;
    const bool needsBoot = request.source == Source::IapJoined || request.source == Source::IapBoot;
    if (request.source == Source::IapNone) {
        outcome.message = translate("ZelkoImage", "请选择您要进行的操作(app或者boot)！");
        return outcome;
    }
    if (needsApp && request.appPath.isEmpty()) {
        outcome.uncheckApp = true;
        outcome.message = appMissing;
        return outcome;
    }
    if (needsBoot && request.bootPath.isEmpty()) {
        outcome.uncheckBoot = true;
        outcome.message = bootMissing;
        return outcome;
    }
    const QString done = translate("ZelkoImage", "> 文件转换完成!");

    if (request.source == Source::IapBoot) {
        if (!load(request.bootPath, appImage.get(), Capacity::Image, {}, bootMissing, outcome))
            return outcome;
        outcome.message = bootSizeMessage(model, lastLoadSize);
        outcome.tooLarge = !outcome.message.isEmpty();
        if (outcome.tooLarge)
            return outcome;
        outcome.lines << done
                      << request.modelName + translate("ZelkoImage", "--Boot文件大小: ") +
                             QString::number(lastLoadSize);
        lastAppPath = request.bootPath;
    } else {
        if (!load(request.appPath, appImage.get(), Capacity::Image, {request.bootPath}, appMissing,
                  outcome))
            return outcome;
        outcome.message = request.source == Source::Standard
                              ? standardSizeMessage(model, lastLoadSize)
                              : iapAppSizeMessage(model, request.modelName, lastLoadSize);
        outcome.tooLarge = !outcome.message.isEmpty();
        if (outcome.tooLarge)
            return outcome;
        outcome.lines << done
                      << request.modelName + translate("ZelkoImage", "文件大小: ") +
                             QString::number(lastLoadSize);
        lastAppPath = request.appPath;
        if (request.source == Source::IapJoined && !join(request, outcome))
            return outcome;
    }
    outcome.ok = finish(request, options);
    return outcome;
}

// Boot program at 0, firmware at the model's offset, written beside the
// firmware; the image sent is the joined one.
bool Preparation::join(const Request &request, Outcome &outcome)
{
    const Production::Model &model = *request.model;
    const quint32 appSize = lastLoadSize;
    if (!load(request.bootPath, bootImage.get(), Capacity::Boot, {request.appPath},
              translate("ZelkoImage", "载入boot数据失败！"), outcome))
        return false;
    const quint32 bootSize = lastLoadSize;
    outcome.message = bootSizeMessage(model, bootSize);
    outcome.tooLarge = !outcome.message.isEmpty();
    if (outcome.tooLarge)
        return false;
    outcome.lines << translate("ZelkoImage", "> 文件转换完成!")
                  << translate("ZelkoImage", "boot文件大小: ") + QString::number(bootSize);

    const quint32 joined = buildMergedImage(bootImage.get(), bootSize, appImage.get(), appSize,
                                            model.bootLimit, mergeImage.get(), Capacity::Image);
    const QString joinedPath = joinedFileName(request.appPath);
    const QByteArray bytes(reinterpret_cast<const char *>(mergeImage.get()), int(joined));
    if (joined == 0 ||
        SafeFile::replaceFile(joinedPath, bytes, {request.appPath, request.bootPath}) !=
            SafeFile::Written::Ok) {
        outcome.message = translate("ZelkoImage", "hex文件转bin文件失败!");
        return false;
    }
    std::memset(appImage.get(), 0, Capacity::Image);
    std::memcpy(appImage.get(), mergeImage.get(), joined);
    lastLoadSize = joined;
    lastAppPath = joinedPath;
    outcome.lines << request.modelName + translate("ZelkoImage", "--Boot与App文件大小: ") +
                         QString::number(joined);
    return true;
}

bool Preparation::finish(const Request &request, const OptionsCheck &options)
{
    ProductionOptions chosen;
    // An empty callback means no options, and chosen keeps its defaults. After a refusal size,
    // source and crc keep their earlier values while appImage already holds the new file, so the
    // getters are valid only after success.
    if (options && !options(chosen))
        return false;
    size = int(lastLoadSize);
    source = request.source;
    crc = crc16Xmodem(appImage.get(), size_t(size));
    buildHeaderBlock(headerBlock, headerName(lastAppPath), appImage.get(), size, chosen);
    return true;
}

// Both arrays are deep copies, so a later prepare() does not change a transfer already handed out.
ZelkoTransfer Preparation::transfer() const
{
    ZelkoTransfer sent;
    sent.header = QByteArray(reinterpret_cast<const char *>(headerBlock), HeaderSize);
    sent.image = QByteArray(reinterpret_cast<const char *>(appImage.get()), size);
    sent.blockLength = blockLength(source);
    return sent;
}

} // namespace ZelkoImage
