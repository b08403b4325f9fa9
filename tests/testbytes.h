// Test bytes: a pattern that is easy to tell apart by seed, random bytes,
// CRC-16/XMODEM, frames as the tool encodes them, and a file's bytes.
#pragma once

#include "vireo/frame.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QString>

inline QByteArray pattern(int size, int seed = 1)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + seed) & 0xFF);
    return bytes;
}

// Never 0, so a gap of zeros in an image shows.
inline QByteArray randomBytes(int size)
{
    QByteArray bytes(size, '\0');
    for (char &c : bytes)
        c = char(QRandomGenerator::global()->bounded(1, 256));
    return bytes;
}

// The tool's frame of a payload: flags, escapes, FCS.
inline QByteArray encodedFrame(const QByteArray &payload)
{
    QByteArray out(2 * payload.size() + 6, '\0');
    out.truncate(
        int(frame::encodeFrame(reinterpret_cast<const uint8_t *>(payload.constData()),
                               size_t(payload.size()), reinterpret_cast<uint8_t *>(out.data()))));
    return out;
}

// A decoded reply as the frame layer leaves it: the payload, then its FCS.
inline QByteArray withFcs(const QByteArray &payload)
{
    const uint16_t fcs = frame::fcs16(reinterpret_cast<const uint8_t *>(payload.constData()),
                                      size_t(payload.size()));
    return payload + char(fcs & 0xFF) + char(fcs >> 8);
}

inline uint16_t crcOf(const QByteArray &bytes)
{
    return frame::crc16Xmodem(reinterpret_cast<const uint8_t *>(bytes.constData()),
                              size_t(bytes.size()));
}

// Writes a fixture file, its folders too; the test program stops when it
// cannot. Returns the path.
inline QString writeFixture(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write fixture %s: %s", qPrintable(path), qPrintable(file.errorString()));
    return path;
}

// A file's whole contents; empty when it cannot be read.
inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
