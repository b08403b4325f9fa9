// A known table of records for the production figures: a night shift
// (20:00 to 08:00, across midnight) with chips good, failed and refused,
// read-backs, a set-up operation, and one record each just before and at
// the end of the shift. Times are local; the tests run in Asia/Shanghai
// (UTC+8), so the shift's local midnight is not UTC's.
#pragma once

#include "station/tracelog.h"

#include <QDateTime>
#include <QVector>

namespace RecordTable {

// 2027-01-04 (day 0) or 2027-01-05 (day 1), local.
inline QDateTime local(int day, int h, int m, int s = 0)
{
    return QDateTime(QDate(2027, 1, 4).addDays(day), QTime(h, m, s));
}

inline QVector<TraceRecord> records()
{
    struct Row
    {
        int day, h, m, s;
        const char *operation, *model, *serial, *path;
        char outcome; // d done, f failed, r refused
        const char *result, *rolling, *code, *sn, *value, *crc;
    };
    const Row rows[] = {
        {0, 19, 59, 59, "program", "M1", "V1", "/dev/hidraw0", 'd', "", "", "", "", "", "1A2B"},
        {0, 20, 0, 0, "program", "M1", "V1", "/dev/hidraw0", 'd', "", "1000000A,00000001", "", "",
         "", "1A2B"},
        {0, 20, 30, 0, "program", "M1", "V1", "/dev/hidraw0", 'f', "下载握手失败", "", "", "", "",
         "1A2B"},
        {0, 21, 10, 0, "program", "M2", "", "/dev/ttyUSB0", 'd', "", "", "00000100-000001FF", "",
         "", "3C4D"},
        {0, 21, 20, 0, "checksum", "M1", "V1", "/dev/hidraw0", 'd', "", "", "", "", "ABCD", ""},
        {0, 23, 59, 0, "program", "M2", "", "/dev/ttyUSB0", 'r', "滚码参数错误", "", "", "", "",
         "3C4D"},
        {1, 0, 10, 0, "iap", "M1", "V2", "/dev/hidraw1", 'd', "", "", "", "", "", "5E6F"},
        {1, 0, 20, 0, "sn", "M1", "V2", "/dev/hidraw1", 'd', "", "", "", "", "0102030405060708",
         ""},
        {1, 1, 0, 0, "program", "M1", "V2", "/dev/hidraw1", 'f', "校验失败, \"CRC\"", "", "",
         "AABBCCDD", "", "1A2B"},
        {1, 1, 5, 0, "store", "M1", "V2", "/dev/hidraw1", 'd', "", "", "", "", "", "1A2B"},
        {1, 1, 30, 0, "eeprom-read", "M1", "V2", "/dev/hidraw1", 'f', "+5V 未检测到", "", "", "",
         "", ""},
        {1, 8, 0, 0, "program", "M1", "V1", "/dev/hidraw0", 'd', "", "", "", "", "", "1A2B"},
    };
    QVector<TraceRecord> all;
    for (const Row &row : rows) {
        TraceRecord r;
        r.timeUtc = local(row.day, row.h, row.m, row.s).toUTC();
        r.station = QStringLiteral("line-1");
        r.programmerSerial = QString::fromUtf8(row.serial);
        r.programmerPath = QString::fromUtf8(row.path);
        r.operation = QString::fromUtf8(row.operation);
        r.model = QString::fromUtf8(row.model);
        r.ok = row.outcome == 'd';
        r.refused = row.outcome == 'r';
        r.result = r.ok ? QStringLiteral("done") : QString::fromUtf8(row.result);
        r.rollingCode = QString::fromUtf8(row.rolling);
        r.code = QString::fromUtf8(row.code);
        r.snWritten = QString::fromUtf8(row.sn);
        r.value = QString::fromUtf8(row.value);
        r.imageCrc = QString::fromUtf8(row.crc);
        all.append(r);
    }
    return all;
}

// Writes the table into the store KELVO_TRACE_DB names.
inline bool write()
{
    for (const TraceRecord &r : records())
        if (!TraceLog::append(r))
            return false;
    return true;
}

} // namespace RecordTable
