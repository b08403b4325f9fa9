// What a Zelko download sends, prepared without widgets: the image (a
// firmware, a boot program, or both joined), the size limits of the model,
// and the header block that travels as block 0.
#pragma once

#include "production/capacities.h"
#include "production/models.h"
#include "production/productionoptions.h"
#include "zelko/zelkoprotocol.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

namespace ZelkoImage {

// What goes out, by the download mode and the two file boxes.
enum class Source {
    Standard,  // the firmware, whole
    IapJoined, // boot program and IAP firmware joined
    IapApp,    // the IAP firmware alone, in 64-byte blocks
    IapBoot,   // the boot program alone
    IapNone,   // IAP with neither box: nothing to send
};

Source sourceOf(bool iap, bool app, bool boot);
// Data bytes per block of a download.
int blockLength(Source source);
// Blocks of blockLength(source) that size bytes take.
double blockCount(int size, Source source);

// Each is empty when size is accepted, else the text to show. modelName
// starts the refusal of a model without IAP.
QString standardSizeMessage(const Production::Model &model, quint32 size);
QString iapAppSizeMessage(const Production::Model &model, const QString &modelName, quint32 size);
QString bootSizeMessage(const Production::Model &model, quint32 size);

// "D:/fw/app.hex" -> "D:/fw/appBoot.bin": the path up to its first ".".
QString joinedFileName(const QString &appPath);
// The header's name: the file name up to its first ".", at most 16 UTF-8 bytes.
QByteArray headerName(const QString &path);

constexpr int HeaderNameLimit = 16;
constexpr int HeaderSize = 256;

// Fills header (HeaderSize bytes, the rest of its capacity untouched):
// n, name, 0, size (low 16 bits), 0, CRC-16/XMODEM, 0, the options, the byte
// sum (low 16 bits), 0, zeros. Numbers most significant byte first.
void buildHeaderBlock(uint8_t *header, const QByteArray &name, const uint8_t *image, int size,
                      const ProductionOptions &options);

// The CRC as the window shows it: 0x1A2B -> "1A 2B".
QString checksumText(uint16_t crc);

struct Load
{
    bool ok = false;
    quint32 length = 0; // the whole image, even when dest holds less
    QString message;    // why it failed; empty when there is nothing to say
    QString warning;    // a line for a load that succeeded all the same
};

// A .bin file raw, a .hex file converted (its .bin copy never over one of
// otherInputs); any other file is refused, the Zelko takes no container.
Load loadFirmwareFile(const QString &path, uint8_t *dest, size_t capacity,
                      const QStringList &otherInputs = {});

// One preparation: loads, checks, joins and builds the header. Buffers are
// allocated once, with the object.
class Preparation
{
public:
    struct Request
    {
        Source source = Source::Standard;
        const Production::Model *model = nullptr;
        QString modelName;
        QString appPath;
        QString bootPath;
    };
    struct Outcome
    {
        bool ok = false;
        QStringList lines; // for the message view, in order, before any notice
        QString message;   // a notice; empty when none is due
        bool tooLarge = false; // the message says an image exceeds the model's limit
        bool uncheckApp = false;
        bool uncheckBoot = false;
    };
    // Asked for the production options once the image is ready; false when
    // a check refused them (it has shown its own message).
    using OptionsCheck = std::function<bool(ProductionOptions &)>;

    Preparation();

    Outcome prepare(const Request &request, const OptionsCheck &options);

    // The prepared image, valid after a successful prepare().
    const uint8_t *image() const { return appImage.get(); }
    int imageSize() const { return size; }
    uint16_t imageCrc() const { return crc; }
    const uint8_t *header() const { return headerBlock; }
    // The file that names the image; the joined file after a join.
    QString namedPath() const { return lastAppPath; }
    // What a download of the prepared image sends: the header, the image
    // and the block length of its source.
    ZelkoTransfer transfer() const;

private:
    bool load(const QString &path, uint8_t *dest, size_t capacity, const QStringList &others,
              const QString &failure, Outcome &outcome);
    bool join(const Request &request, Outcome &outcome);
    bool finish(const Request &request, const OptionsCheck &options);

    std::unique_ptr<uint8_t[]> appImage;
    std::unique_ptr<uint8_t[]> bootImage;
    std::unique_ptr<uint8_t[]> mergeImage;
    uint8_t headerBlock[HeaderSize] = {};
    quint32 lastLoadSize = 0;
    int size = 0;
    uint16_t crc = 0;
    QString lastAppPath;
    Source source = Source::Standard;
};

} // namespace ZelkoImage
