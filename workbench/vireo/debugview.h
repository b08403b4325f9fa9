// The debug page's receive view: the pieces of received blocks are collected
// and inserted in one edit every FlushMs, so a target printing continuously
// costs one layout and one repaint per flush rather than per block; the view
// keeps the newest MaxLines lines and drops older ones, and says so in its
// notice. A save writes everything received since the last clear, from the
// spool, not from the view.
#pragma once

#include "debugtext.h"

#include <QObject>
#include <QTextCharFormat>
#include <QTimer>

class QLabel;
class QPlainTextEdit;

class DebugView : public QObject
{
    Q_OBJECT
public:
    static constexpr int FlushMs = 30;
    static constexpr int MaxLines = 100000;

    // notice: shown when the view has dropped lines or the spool failed.
    DebugView(QPlainTextEdit *view, QLabel *notice, QObject *parent = nullptr,
              const QString &spoolFolder = QDir::tempPath());

    // Queues a block's pieces; they show at the next flush.
    void append(QList<DebugText::Piece> pieces);
    // Inserts everything queued now and follows the newest line.
    void flush();
    // Empties the view and the spool and drops what is queued.
    void clear();
    // Appends everything received since the last clear, including what is
    // queued, to the file at path. Returns an empty string on success,
    // otherwise what went wrong, for the operator.
    QString saveTo(const QString &path);

    // Lines the view dropped since the last clear.
    qint64 droppedLines() const { return dropped; }
    qint64 spooledBytes() const { return spool.size(); }

signals:
    // After each flush that inserted something, and after a clear: the time
    // to show what goes with the blocks (the byte counter), once per flush
    // rather than once per block.
    void flushed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showNotice();

    QPlainTextEdit *view;
    QLabel *notice;
    QTimer timer;
    QList<DebugText::Piece> pending;
    QByteArray pendingSaved;
    QTextCharFormat format; // the colour last set, kept for later plain text
    DebugText::LineBound bound;
    DebugText::Spool spool;
    qint64 dropped = 0;
};
