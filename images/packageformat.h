// The configuration package's bytes: "MULTIFILEPACK" and the marker, then
// tagged sections, every integer 32-bit big-endian and every text as a Qt
// data stream (version 19) writes a string. No files here: FilePacker reads
// and writes them.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

namespace Package {

extern const char Magic[]; // "MULTIFILEPACK"
constexpr quint32 Marker = 0x12345678;
extern const char IniTag[]; // "INI_FILE"
extern const char BinTag[]; // "BIN_FILE"
extern const char TxtTag[]; // "TXT_FILE"

// A real package is a few hundred kilobytes: each packed file is at most
// InputLimit bytes, so everything pack() writes stays within PackageLimit.
constexpr qint64 InputLimit = 1 << 20;
constexpr qint64 PackageLimit = 4 << 20;

struct Section
{
    QString tag;
    QByteArray content;
};

// Header, then the sections in the given order.
QByteArray pack(const QVector<Section> &sections);

struct Reading
{
    bool valid = false; // the magic and the marker are there
    QVector<Section> sections;
    // The reading ended early: at a section whose content is cut short or
    // whose length is negative or past the end (brokenTag names it), or at a
    // malformed tag: an odd byte count or one past the end (brokenTag empty,
    // brokenOffset where it starts).
    bool broken = false;
    QString brokenTag;
    int brokenOffset = 0;
};

// Reads sections until the end of the bytes or a tag of length 0. A tag may
// be any string the bytes hold: sections of other tags are read past. No
// length taken from the bytes is allocated before it is checked against
// what is left.
Reading read(const QByteArray &bytes);

} // namespace Package
