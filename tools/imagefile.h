// Reading a boot, application or BLX source image by its name, the way the
// GUI's loaders decide: ".bin"/".BIN" anywhere in the path is raw, otherwise
// ".hex"/".HEX" is converted (leaving the .bin copy beside it).
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

struct ImageRead
{
    bool ok = false;
    quint32 length = 0; // whole image length; at most capacity bytes copied
    QString message;    // why it failed; empty where the window shows nothing
                        // (an empty file, a HEX file without data records)
};

// Raw bytes: the length is the file size.
ImageRead readBinFile(const QString &path, uint8_t *dest, size_t capacity);

ImageRead readImageFile(const QString &path, uint8_t *dest, size_t capacity);
