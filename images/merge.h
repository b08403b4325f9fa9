// The boot/app merge: the boot image at 0, zeros up to the application
// offset (the model's boot limit), then the application.
#pragma once

#include <QDateTime>
#include <QString>
#include <cstddef>
#include <cstdint>

// Zero-fills dest (capacity bytes), copies the boot image to 0 and the
// application to its offset (which wins where a too-long boot reaches it).
// Returns the merged length, offset + appLength; 0 when that does not fit.
quint32 buildMergedImage(const uint8_t *boot, quint32 bootLength, const uint8_t *app,
                         quint32 appLength, quint32 appOffset, uint8_t *dest, size_t capacity);

// The application's folder + "yyyy_MM_dd_hh_mm_ss" [+ "_<copy>" from 2 on]
// + "_boot_app.bin".
QString mergedFileName(const QString &appPath, const QDateTime &now, int copy = 1);

// Writes the merged image under the first free mergedFileName, never over an
// existing file and never half-written. Returns the path, empty on failure.
QString writeMergedFile(const QString &appPath, const QDateTime &now, const uint8_t *image,
                        quint32 length);
