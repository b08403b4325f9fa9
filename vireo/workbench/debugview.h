// The debug page's receive view: the pieces of received blocks are collected
// and inserted in one edit every FlushMs, so a target printing continuously
// costs one layout and one repaint per flush rather than per block; the view
// keeps the newest MaxLines lines and drops older ones.
#pragma once

#include "debugtext.h"

#include <QObject>
#include <QStringList>
#include <QTextCharFormat>
#include <QTimer>

class QPlainTextEdit;

class DebugView : public QObject
{
    Q_OBJECT
public:
    static constexpr int FlushMs = 30;
    static constexpr int MaxLines = 100000;

    explicit DebugView(QPlainTextEdit *view, QObject *parent = nullptr);

    // Queues a block's pieces; they show at the next flush.
    void append(QList<DebugText::Piece> pieces);
    // Inserts everything queued now and follows the newest line.
    void flush();
    // Empties the view and drops what is queued.
    void clear();
    // The text of every line, first to last, including what is queued.
    QStringList lines();

signals:
    // After each flush that inserted something, and after a clear: the time
    // to show what goes with the blocks (the byte counter), once per flush
    // rather than once per block.
    void flushed();

private:
    QPlainTextEdit *view;
    QTimer timer;
    QList<DebugText::Piece> pending;
    QTextCharFormat format; // the colour last set, kept for later plain text
    DebugText::LineBound bound;
};
