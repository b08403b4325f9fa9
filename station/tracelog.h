// The traceability record: one row per programming operation, from the
// window or from kelvo-tool, kept in a local SQLite database.
#pragma once

#include <QDateTime>
#include <QString>

struct TraceRecord
{
    QDateTime timeUtc;          // when the operation ended
    QString station;            // the station's name
    QString programmerPath;     // device path or serial port
    QString programmerSerial;   // USB serial number, empty when none
    QString programmerFirmware; // firmware version as the programmer reported it
    QString operation;          // "program", "store", "erase", ...
    QString model;              // MCU model name
    QString imageName;
    qint64 imageSize = 0;
    QString imageCrc;    // four upper-case hex digits, empty without an image
    QString burnCount;   // the burn-count limit, empty when off
    QString rollingCode; // "INIT,STEP" in hex, empty when off
    QString snWritten;   // the SN written, empty when none
    bool ok = false;     // done
    QString result;      // "done" or the failure text shown to the operator
    qint64 durationMs = 0;
};

class TraceLog
{
public:
    // Appends one record in its own transaction; false when it could not be
    // written (the operation itself is not affected).
    static bool append(const TraceRecord &record);
};
