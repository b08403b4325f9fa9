// Intel HEX to flat binary image, as both workbenches load firmware, boot and
// application files. Only data records (type 00) are used, their addresses taken
// as bare 16-bit offsets; the end record stops reading; every other record type
// is skipped. Checksums are not verified. No widgets: messages are returned.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr size_t HexWorkAreaSize = 65536;
// ':' + count + address + type + 255 data bytes + checksum.
constexpr size_t HexMaxLineLength = 1 + 2 + 4 + 2 + 510 + 2;
// A full 64 KiB image in one-byte records is about 1 MB of text; a file many
// times that is not one of ours and is not read.
constexpr qint64 HexFileLimit = 16 * 1024 * 1024;

// One conversion's range state over a caller-owned work area of HexWorkAreaSize
// bytes, fed one line at a time (terminator removed; a trailing '\r' is dropped
// here). Lines are taken byte by byte.
class HexParser
{
public:
    enum class Step {
        More,   // keep feeding
        Done,   // empty line or end record: stop reading
        NotHex, // not a standard hex file: the conversion fails
    };

    explicit HexParser(uint8_t *workArea); // zeroes the work area

    Step feedLine(const char *line, size_t length);

    // The image is workArea[lowAddress() .. lowAddress() + imageLength()).
    quint32 lowAddress() const { return low_; }
    quint32 imageLength() const { return seenData_ ? high_ + lastCount_ - low_ : 0; }

    // Data bytes that landed on an offset already written under another
    // extended (type 02/04) address: the file holds more than one 64 KiB
    // area and the later one has overwritten the earlier. Reading goes on
    // as before; the lowest such offset is given for the message.
    quint32 overlapBytes() const { return overlapBytes_; }
    quint32 firstOverlap() const { return firstOverlap_; }

private:
    void noteExtendedAddress(const char *line, size_t length);

    uint8_t *workArea_;
    bool seenData_ = false;
    quint32 low_ = 0;
    quint32 high_ = 0;
    quint32 lastCount_ = 0;
    quint32 extended_ = 0; // base of the last type 02/04 record
    // Per offset: 1 + the extended base its byte was written under; 0 unwritten.
    std::vector<quint32> writtenUnder_;
    quint32 overlapBytes_ = 0;
    quint32 firstOverlap_ = 0;
};

struct HexImage
{
    bool standard = true; // false: "not a standard hex file"
    quint32 offset = 0;   // in the work area
    quint32 length = 0;
    quint32 overlapBytes = 0; // see HexParser::overlapBytes()
    quint32 firstOverlap = 0;
};

// The in-memory core: parses hex text (lines split at '\n') into workArea
// (HexWorkAreaSize bytes, zeroed first). Touches nothing else.
HexImage parseHexText(const char *text, size_t size, uint8_t *workArea);

struct HexConversion
{
    quint32 length = 0; // whole image length; 0 = failure or empty image
    QString message;    // empty = nothing to show
    // Bytes of different extended segments on the same offsets (the last
    // one kept), and the lowest such offset; 0 when the file has none.
    quint32 overlapBytes = 0;
    quint32 firstOverlap = 0;
};

// What a conversion does with data of different extended segments on the
// same offsets: the windows keep reading as always (and may warn with
// hexOverlapWarning), kelvo-tool refuses the file.
enum class HexOverlaps { Keep, Refuse };

// Converts the regular file at path, copies at most capacity image bytes to
// dest and writes the .bin copy beside the source (never half-written, never
// over the source or one of otherInputs, the other files the same operation
// reads). The length is the whole image length even when dest holds less, so
// the callers' size limits refuse an image that does not fit. A failed
// conversion writes nothing; with HexOverlaps::Refuse a file with
// overlapping segments fails with hexOverlapRefusal's text.
HexConversion convertHexFile(const QString &path, uint8_t *dest, size_t capacity,
                             const QStringList &otherInputs = {},
                             HexOverlaps overlaps = HexOverlaps::Keep);

// The texts for a conversion with overlapBytes > 0: a window's warning line
// (the image loaded is the last segment's) and the refusal.
QString hexOverlapWarning(const HexConversion &conversion);
QString hexOverlapRefusal(const HexConversion &conversion);

// The source path with the last ".hex" (any case) of its file name replaced
// by ".bin"; the path unchanged when the file name holds no ".hex" (a folder
// named like a HEX file is left alone).
QString binPathFor(const QString &hexPath);
