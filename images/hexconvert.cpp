/*
 * Loads Intel HEX text into a fixed work area and turns the used part into a flat image.
 * convertHexFile reads the file whole, parseHexText cuts it into lines, and HexParser places each
 * data record by its 16-bit address while noting the extended base it came under. That base never
 * moves data; it only reveals when different segments write the same byte. The finished image goes
 * to the caller's buffer and to a .bin file beside the source.
 */
#include "hexconvert.h"

#include "platform/safefile.h"
#include "platform/translate.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// One entry for each byte value, built at compile time; -1 marks a character that is no hex digit.
struct DigitTable
{
    int8_t value[256];
    constexpr DigitTable() : value()
    {
        for (int c = 0; c < 256; ++c)
            value[c] = c >= '0' && c <= '9'   ? int8_t(c - '0')
                       : c >= 'a' && c <= 'f' ? int8_t(c - 'a' + 10)
                       : c >= 'A' && c <= 'F' ? int8_t(c - 'A' + 10)
                                              : int8_t(-1);
    }
};
constexpr DigitTable Digits;

inline int hexDigit(char c)
{
    // Without the cast a signed char such as 0xC3 would index the table at -61.
    return Digits.value[uint8_t(c)];
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A field read the way QByteArray::toUInt(nullptr, 16) reads it, which is what
// files made for the GUI were checked against: surrounding white space, a '+'
// and a "0x" prefix pass; a NUL ends the text; anything else gives 0.
quint32 fieldValue(const char *line, size_t length, size_t pos, size_t width)
{
    // Must come before the pointer arithmetic: pos may lie beyond a record that was cut short.
    if (pos >= length)
        return 0;
    const char *p = line + pos;
    const char *end = line + std::min(length, pos + width);
    // Shortcut for the usual two-digit field: "1F" gives 31. Anything else takes the slower path
    // below.
    if (end - p == 2) {
        const int high = hexDigit(p[0]);
        const int low = hexDigit(p[1]);
        if (high >= 0 && low >= 0)
            return quint32(high * 16 + low);
    }
    end = std::find(p, end, '\0');
    while (p < end && isSpace(*p))
        ++p;
    if (p < end && *p == '+')
        ++p;
    // The prefix counts only with a digit after it: "0x1F" gives 31, but a two-character "0x" is
    // read as 0 followed by a stray x and gives 0.
    if (end - p >= 3 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && hexDigit(p[2]) >= 0)
        p += 2;
    const char *digits = p;
    quint32 value = 0;
    for (; p < end && hexDigit(*p) >= 0; ++p)
        value = value * 16 + quint32(hexDigit(*p));
    if (p == digits)
        return 0;
    while (p < end && isSpace(*p))
        ++p;
    // Text left over voids the whole field: "1G" gives 0, not 1.
    return p == end ? value : 0;
}

} // namespace

// The caller owns workArea, which must hold HexWorkAreaSize bytes and outlive the parser. Clearing
// it makes gaps between records read as 0.
HexParser::HexParser(uint8_t *workArea) : workArea_(workArea), writtenUnder_(HexWorkAreaSize)
{
    std::memset(workArea_, 0, HexWorkAreaSize);
}

// Type 02 (segment, base = value * 16) and 04 (upper linear, base = value
// * 65536) move nothing here; their base only tells segments apart.
void HexParser::noteExtendedAddress(const char *line, size_t length)
{
    // Thirteen characters are the colon, eight header digits and four value digits. The length
    // test comes first because shorter lines arrive here too.
    if (length < 13 || line[7] != '0' || (line[8] != '2' && line[8] != '4'))
        return;
    const quint32 value = fieldValue(line, length, 9, 4);
    // Type 02 with value 1000 and type 04 with value 0001 both give 0x10000, and so count as the
    // same segment.
    extended_ = line[8] == '2' ? value << 4 : value << 16;
}

HexParser::Step HexParser::feedLine(const char *line, size_t length)
{
    if (length > 0 && line[length - 1] == '\r')
        --length;
    // An empty line ends the parse just as the end record does; later lines are not loaded.
    if (length == 0)
        return Step::Done;
    if (line[0] != ':')
        return Step::NotHex;
    // Whatever follows the longest possible record is ignored, like any other
    // text after a record's checksum.
    length = std::min(length, HexMaxLineLength);
    if (length >= 9 && std::memcmp(line + 1, "00000001", 8) == 0)
        return Step::Done;
    if (length < 9 || line[7] != '0' || line[8] != '0') {
        noteExtendedAddress(line, length);
        return Step::More;
    }

    // In ":10010000" the count is 0x10, or 16 bytes, and the address 0x0100.
    const quint32 count = fieldValue(line, length, 1, 2);
    const quint32 address = fieldValue(line, length, 3, 4);
    // Addresses are 16-bit offsets; data running past the work area is not a
    // layout we can represent, so the file is refused rather than cut.
    if (address + count > HexWorkAreaSize)
        return Step::NotHex;

    // Records may come in any order. lastCount_ belongs to the record at the highest address, not
    // to the last one read: after 0x0200 and then 0x0100, it still describes 0x0200.
    if (!seenData_) {
        seenData_ = true;
        low_ = high_ = address;
        lastCount_ = count;
    } else {
        if (address > high_) {
            high_ = address;
            lastCount_ = count;
        }
        if (address < low_)
            low_ = address;
    }
    uint8_t *out = workArea_ + address;
    for (quint32 i = 0; i < count; ++i) {
        // Holds the base plus one, so 0 can mean not yet written. A byte written under base 0
        // holds 1; writing it again under 0x10000 counts as an overlap, while a repeat under base
        // 0 does not. The later write wins.
        quint32 &under = writtenUnder_[address + i];
        if (under != 0 && under != extended_ + 1) {
            if (overlapBytes_ == 0 || address + i < firstOverlap_)
                firstOverlap_ = address + i;
            ++overlapBytes_;
        }
        under = extended_ + 1;
        // Data digits start after the nine header characters, so byte 3 is at 15. A digit pair
        // missing from a short record loads as 0.
        const size_t at = 9 + 2 * size_t(i);
        const int high = at + 1 < length ? hexDigit(line[at]) : -1;
        const int low = at + 1 < length ? hexDigit(line[at + 1]) : -1;
        out[i] = high >= 0 && low >= 0 ? uint8_t(high << 4 | low)
                                       : uint8_t(fieldValue(line, length, at, 2));
    }
    return Step::More;
}

HexImage parseHexText(const char *text, size_t size, uint8_t *workArea)
{
    HexParser parser(workArea);
    const char *end = text + size;
    for (const char *line = text; line < end;) {
        const char *newline = std::find(line, end, '\n');
        const HexParser::Step step = parser.feedLine(line, size_t(newline - line));
        // The work area may already hold bytes from earlier records, so its contents mean nothing
        // after a refusal.
        if (step == HexParser::Step::NotHex)
            return HexImage{false, 0, 0, 0, 0};
        if (step == HexParser::Step::Done)
            break;
        // A last line without a newline must not step past the end.
        line = newline == end ? end : newline + 1;
    }
    return HexImage{true, parser.lowAddress(), parser.imageLength(), parser.overlapBytes(),
                    parser.firstOverlap()};
}

namespace {

QString overlapWhere(const HexConversion &conversion)
{
    // Upper case is applied before the prefix is joined, which keeps its x small: 416 gives
    // 0x01A0.
    return QStringLiteral("0x") +
           QStringLiteral("%1").arg(conversion.firstOverlap, 4, 16, QLatin1Char('0')).toUpper();
}

} // namespace

QString hexOverlapWarning(const HexConversion &conversion)
{
    return translate("HexConvert", "警告:hex文件中不同扩展段的数据重叠(偏移%1起，共%2字节)，"
                                   "已按最后一段载入!")
        .arg(overlapWhere(conversion))
        .arg(conversion.overlapBytes);
}

QString hexOverlapRefusal(const HexConversion &conversion)
{
    return translate("HexConvert", "错误:hex文件中不同扩展段的数据重叠(偏移%1起，共%2字节)，"
                                   "不是一个芯片的固件!")
        .arg(overlapWhere(conversion))
        .arg(conversion.overlapBytes);
}

QString binPathFor(const QString &hexPath)
{
    // Without a slash lastIndexOf gives -1, so the name starts at 0. A ".hex" found only in a
    // folder name lies before it and is ignored.
    const int name = hexPath.lastIndexOf(QLatin1Char('/')) + 1;
    const int at = hexPath.lastIndexOf(QLatin1String(".hex"), -1, Qt::CaseInsensitive);
    if (at < name)
        return hexPath;
    QString binPath = hexPath;
    // Only the four characters change: "fw.HEX.txt" becomes "fw.bin.txt".
    return binPath.replace(at, 4, QLatin1String(".bin"));
}

HexConversion convertHexFile(const QString &path, uint8_t *dest, size_t capacity,
                             const QStringList &otherInputs, HexOverlaps overlaps)
{
    QFile source;
    if (!SafeFile::openRegular(source, path))
        return {0, translate("HexConvert", "无法读取,请检查Hex文件路径!")};
    // A file too large to be ours is judged by its first byte, so text that is
    // no HEX file at all is still called that.
    const qint64 size = source.size();
    if (size > HexFileLimit) {
        char first = 0;
        return {0, source.getChar(&first) && first != ':'
                       ? translate("HexConvert", "错误:不是标准的hex文件!")
                       : translate("HexConvert", "错误:hex文件过大!")};
    }
    const QByteArray text = source.read(size);
    // A short read is refused, since the missing tail could otherwise pass as a smaller image.
    if (text.size() != size)
        return {0, translate("HexConvert", "无法读取,请检查Hex文件路径!")};
    source.close();

    std::vector<uint8_t> workArea(HexWorkAreaSize);
    const HexImage parsed = parseHexText(text.constData(), size_t(text.size()), workArea.data());
    if (!parsed.standard)
        return {0, translate("HexConvert", "错误:不是标准的hex文件!")};
    // No data records: a failed load, and the .bin beside it stays as it was.
    if (parsed.length == 0)
        return {0, QString()};
    HexConversion done{parsed.length, QString(), parsed.overlapBytes, parsed.firstOverlap};
    // Refusal comes before dest or the .bin file is touched.
    if (overlaps == HexOverlaps::Refuse && done.overlapBytes > 0) {
        done.message = hexOverlapRefusal(done);
        done.length = 0;
        return done;
    }
    const uint8_t *image = workArea.data() + parsed.offset;
    // Only the copy is cut to capacity. The returned length and the .bin file cover the whole
    // image, so the caller can see that it didn't fit.
    const size_t copied = std::min<size_t>(parsed.length, capacity);
    std::memcpy(dest, image, copied);

    const QString binPath = binPathFor(path);
    const QByteArray bytes(reinterpret_cast<const char *>(image), int(parsed.length));
    // An unchanged name would overwrite the source. On this failure length is 0 although dest has
    // already been filled.
    if (binPath == path ||
        SafeFile::replaceFile(binPath, bytes, QStringList(otherInputs) << path) !=
            SafeFile::Written::Ok)
        return {0, translate("HexConvert", "hex文件转bin文件失败!")};
    return done;
}
