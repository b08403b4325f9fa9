// BLX container for remote production: a 12-byte header (burn count, most
// significant byte first, then the 8-byte SN code in typed order) followed by
// the image as it is. No magic, checksum or cipher.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>

constexpr size_t BlxHeaderSize = 12;

struct BlxHeader
{
    std::array<uint8_t, 4> burnCount{};
    std::array<uint8_t, 8> snCode{};
};

quint32 blxBurnCountValue(const BlxHeader &header);

// The in-memory core: header from the first 12 bytes (bytes a short file lacks
// read as 0), then at most capacity body bytes to dest. Returns the body length
// the data holds (0 for a file of 12 bytes or less).
size_t parseBlx(const uint8_t *data, size_t size, BlxHeader &header, uint8_t *dest,
                size_t capacity);

// The file's bytes: header, then length image bytes.
QByteArray packBlx(const BlxHeader &header, const uint8_t *image, size_t length);

// Reads the container at path. Returns the file size (0 with the message on
// failure); at most capacity body bytes reach dest, so a file too large for
// dest still reports its whole size and the callers' size limits refuse it.
quint32 readBlxFile(const QString &path, BlxHeader &header, uint8_t *dest, size_t capacity,
                    QString *message);

// Writes the container into folder under blxFileName(folder, countForName,
// now), never half-written and never over an existing file: a second file
// of the same second and count gets the next free copy number. Returns the
// path written, empty on failure; message gets the result text.
QString writeBlxFile(const QString &folder, quint32 countForName, const QDateTime &now,
                     const BlxHeader &header, const uint8_t *image, size_t length,
                     QString *message);

// folder/BLX_CNT_<count, 7 digits>_<yyyy_MM_dd_hh_mm_ss>[_<copy>]_boot_app.blx,
// the copy number only from 2 on.
QString blxFileName(const QString &folder, quint32 burnCount, const QDateTime &now, int copy = 1);

// Why a BLX image is not burnt online: it carries its own burn count, which
// only the programmer's offline burning counts down. The windows disable the
// online download for it; kelvo-tool refuses with this text.
QString blxOfflineOnlyText();
