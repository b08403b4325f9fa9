/*
 * Writes and parses the package layout: a magic string and a marker, then sections of tag, length
 * and raw content. pack writes it with QDataStream, while read goes through the same layout with
 * Cursor, whose readers check the bytes left before using them. read sets valid once the header
 * matches and broken when a section cannot be read, keeping the sections before it.
 */
#include "packageformat.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

namespace Package {

const char Magic[] = "MULTIFILEPACK";
const char IniTag[] = "INI_FILE";
const char BinTag[] = "BIN_FILE";
const char TxtTag[] = "TXT_FILE";

namespace {

// Fixed so that the bytes written do not change with the Qt library's own default stream version.
constexpr int StreamVersion = QDataStream::Qt_5_13; // 19

// Big-endian readers over the bytes that check what is left first.
class Cursor
{
public:
    explicit Cursor(const QByteArray &bytes) : data(bytes) {}

    int offset() const { return pos; }
    int left() const { return data.size() - pos; }
    bool atEnd() const { return pos >= data.size(); }

    bool readU32(quint32 &value)
    {
        if (left() < 4)
            return false;
        value = qFromBigEndian<quint32>(data.constData() + pos);
        pos += 4;
        return true;
    }

    // A data-stream string (UTF-16, so an even byte count) of at most limit
    // bytes and no more than is left; null for the null string (length
    // 0xFFFFFFFF), empty for length 0.
    bool readString(QString &text, quint32 limit = 0xFFFFFFFE)
    {
        quint32 length = 0;
        if (!readU32(length))
            return false;
        if (length == 0xFFFFFFFF || length == 0) {
            text.clear();
            return true;
        }
        // Tested before the resize, so a false length cannot cause a large allocation.
        if (length % 2 != 0 || length > limit || quint32(left()) < length)
            return false;
        text.resize(int(length / 2));
        for (int i = 0; i < text.size(); ++i)
            text[i] = QChar(qFromBigEndian<quint16>(data.constData() + pos + 2 * i));
        pos += int(length);
        return true;
    }

    // count must already be checked against left(): mid would return fewer bytes, but pos would
    // still move by the full count.
    QByteArray take(int count)
    {
        const QByteArray bytes = data.mid(pos, count);
        pos += count;
        return bytes;
    }

private:
    // A reference, so the byte array must outlive the cursor.
    const QByteArray &data;
    int pos = 0;
};

} // namespace

QByteArray pack(const QVector<Section> &sections)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(StreamVersion);
    out.setByteOrder(QDataStream::BigEndian);
    out << QString::fromLatin1(Magic) << Marker;
    for (const Section &section : sections) {
        // writeRawData adds no length of its own, so it is written here. An "INI_FILE" section
        // with 100 content bytes takes 4 + 16 + 4 + 100 = 124 bytes.
        out << section.tag << qint32(section.content.size());
        out.writeRawData(section.content.constData(), section.content.size());
    }
    return bytes;
}

Reading read(const QByteArray &bytes)
{
    Reading reading;
    Cursor in(bytes);
    // sizeof counts the closing zero, so 13 characters give 26 bytes of UTF-16; a longer string is
    // turned down before it is decoded.
    const quint32 magicBytes = 2 * (sizeof Magic - 1);
    QString magic;
    quint32 marker = 0;
    if (!in.readString(magic, magicBytes) || magic != QLatin1String(Magic) || !in.readU32(marker) ||
        marker != Marker)
        return reading;
    reading.valid = true;

    while (!in.atEnd()) {
        // Kept so that brokenOffset points at the start of the damaged section, not at the field
        // that failed.
        const int start = in.offset();
        QString tag;
        if (!in.readString(tag)) {
            reading.broken = true;
            reading.brokenOffset = start;
            break;
        }
        // An empty tag ends the list without marking it broken; bytes after it are ignored.
        if (tag.isEmpty())
            break;
        quint32 length = 0;
        // Read as the signed length it is written as.
        if (!in.readU32(length) || qint32(length) < 0 || qint64(qint32(length)) > in.left()) {
            // valid stays true here, so a caller that needs the whole package has to look at
            // broken too.
            reading.broken = true;
            reading.brokenTag = tag;
            reading.brokenOffset = start;
            break;
        }
        reading.sections.append({tag, in.take(int(length))});
    }
    return reading;
}

} // namespace Package
