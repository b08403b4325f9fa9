// Reading an image by its name, as every loader decides: ".bin"/".BIN"
// anywhere in the file name is raw, otherwise ".hex"/".HEX" is converted
// (leaving the .bin copy beside it), otherwise ".blx"/".BLX" is a BLX
// container. Only regular files are read.
#pragma once

#include "blx.h"

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>

enum class ImageKind { Unknown, Bin, Hex, Blx };

struct ImageRead
{
    bool ok = false;
    ImageKind kind = ImageKind::Unknown;
    // Image bytes; at most capacity of them copied. A BLX file shorter than
    // its header gives a wrapped length that every size limit refuses.
    quint32 length = 0;
    BlxHeader blx;   // the header of a BLX file
    QString message; // why it failed; empty where the loaders show nothing
                     // (an empty file, a HEX file without data records)
    // A line for the log of a load that succeeded all the same: a HEX file
    // whose extended segments share offsets (hexOverlapWarning).
    QString warning;
};

ImageKind imageKindOf(const QString &path);

// Raw bytes: the length is the file size.
ImageRead readBinFile(const QString &path, uint8_t *dest, size_t capacity);

// otherInputs: the other files of the same operation, which the .bin copy
// of a HEX file must not replace.
ImageRead readImageFile(const QString &path, uint8_t *dest, size_t capacity,
                        const QStringList &otherInputs = {});
