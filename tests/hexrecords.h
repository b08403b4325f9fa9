// Intel HEX lines for test fixtures, with correct checksums.
#pragma once

#include <QByteArray>

namespace hexrecords {

inline QByteArray record(int type, int address, const QByteArray &data)
{
    QByteArray bytes;
    bytes.append(char(data.size()));
    bytes.append(char(address >> 8));
    bytes.append(char(address));
    bytes.append(char(type));
    bytes.append(data);
    int sum = 0;
    for (const char c : bytes)
        sum += uint8_t(c);
    bytes.append(char(-sum));
    return ':' + bytes.toHex().toUpper();
}

inline QByteArray data(int address, const QByteArray &bytes)
{
    return record(0x00, address, bytes);
}

inline QByteArray end()
{
    return ":00000001FF";
}

// A whole file: the image in 16-byte data records from base, then the end record.
inline QByteArray file(const QByteArray &image, int base = 0)
{
    QByteArray text;
    for (int at = 0; at < image.size(); at += 16)
        text += data(base + at, image.mid(at, 16)) + '\n';
    return text + end() + '\n';
}

} // namespace hexrecords
