// Test images: a byte pattern that is easy to tell apart by seed, its
// CRC-16/XMODEM, and a file's bytes.
#pragma once

#include "vireo/link/frame.h"

#include <QByteArray>
#include <QFile>
#include <QString>

inline QByteArray pattern(int size, int seed = 1)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + seed) & 0xFF);
    return bytes;
}

inline uint16_t crcOf(const QByteArray &bytes)
{
    return frame::crc16Xmodem(reinterpret_cast<const uint8_t *>(bytes.constData()),
                              size_t(bytes.size()));
}

// A file's whole contents; empty when it cannot be read.
inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
