// The production figures the records view and kelvo-tool show: for a time
// window (today, the current shift) the chips good and failed and their
// yield per model and per programmer, read-backs apart, chips and yield per
// hour, the last failures, and a search of the records by code, SN or
// image CRC. Read through TraceLog: the line's server when there is one,
// else the local file.
#pragma once

#include "station/tracelog.h"

#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVector>

namespace TraceSummary {

// The key of the application settings file naming the shifts' local start
// times, "08:00,20:00".
extern const char *const ShiftsKey;

// The start times of text, sorted; empty when text is empty or any of it
// is not a time of day.
QVector<QTime> parseShifts(const QString &text);
// The shifts of the settings file (TraceLog::settingsFile()); 08:00 and
// 20:00 when it names none or names them wrongly.
QVector<QTime> shiftStarts();

// A local time span [from, until).
struct Window
{
    QDateTime from;
    QDateTime until;
};
// The local day of now.
Window today(const QDateTime &now);
// The shift now is in: from the latest start at or before now (yesterday's
// when none today is) to the next start.
Window shift(const QDateTime &now, const QVector<QTime> &starts);

// One model's or one programmer's figures.
struct Line
{
    QString name; // the model; the programmer's serial, else its path
    TraceTally tally;
};

// One hour of the window from its start.
struct Hour
{
    QDateTime start; // local
    int chips = 0;   // good and failed
    int good = 0;
};

struct Failure
{
    QDateTime timeUtc;
    QString programmer;
    QString model;
    QString operation;
    QString reason;
};

struct Summary
{
    Window window;
    TraceTally total;
    QVector<Line> models;      // sorted by name
    QVector<Line> programmers; // sorted by name
    QVector<Hour> hours;       // every hour of the window, empty ones too
    QVector<Failure> failures; // the last ones, newest first
};

// The figures of the records in window. Reads the records one at a time,
// so memory stays flat however many the window holds; at most
// lastFailures failures are kept. False with error when the records cannot
// be read.
bool summarize(const Window &window, int lastFailures, Summary &summary, QString &error);

// The newest records (at most limit) whose rolling code, code, SN or image
// CRC is text (TraceLog::find).
bool search(const QString &text, int limit, QVector<TraceRecord> &found, QString &error);

// What changes when the local store is written (by any process): the
// database file and its write-ahead log; empty when there is none yet.
QByteArray storeStamp();

} // namespace TraceSummary
