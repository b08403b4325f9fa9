// One result as kelvo-tool prints it, whichever programmer ran the
// operation: the same keys in the same order for both, as "key: value"
// lines or as one JSON object. Scripts on the line read these keys; the
// old names the Zelko printed stay beside the new ones.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTextStream>

namespace KelvoTool {

struct ShownResult
{
    QString device; // the path or port the programmer was reached at
    QString serial;
    QString firmware;  // the programmer's firmware version, when it answered
    QString operation; // "program", "store", ... as the records name it
    QString model;     // empty: the operation takes none
    QString result;    // done, failed, refused, no-programmer, no-permission, busy
    QString failure;   // what the operator was shown; empty when done
    QString failureCode; // why, by its stable name (station/failure.h); empty when done
    QString imageCrc;  // of the image file (what was sent); empty without an image
    qint64 imageSize = 0;
    QString value;    // what was read back, as shown; empty when nothing was
    QString code;     // the code the chip received (a series' code or range); empty: none
    bool ran = false; // the operation ran or was refused (it has a duration)
    qint64 durationMs = 0;
    QString recorded; // database, spool, lost; empty: the result has no record
};

// The keys the value read back goes under, besides "value": the current
// name first, then an old one ("rolling-code", "rolling_code").
QStringList valueKeys(const QString &operation);

// The record's word for a result: done, failed or refused (the reasons
// nothing ran count as failed).
QString outcomeOf(const QString &result);

// Every key, null where there is nothing to say.
QJsonObject resultJson(const ShownResult &shown);
// The keys that have a value, one line each ("eeprom:" and a dump below it
// for a value of several lines).
void printResult(const ShownResult &shown, QTextStream &out);

} // namespace KelvoTool
