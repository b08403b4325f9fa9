/*
 * Queues rendered pieces and inserts them into a text view in one edit per timer tick. append()
 * bounds the line length and starts a single-shot timer; its timeout, or lines() needing the text
 * at once, runs flush(), which writes the queue at the document's end and signals. The colour
 * format outlives a flush, so text without a colour of its own goes on in the one set last.
 */
#include "debugview.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

DebugView::DebugView(QPlainTextEdit *view, QObject *parent) : QObject(parent), view(view)
{
    view->setMaximumBlockCount(MaxLines);
    view->setUndoRedoEnabled(false);
    timer.setSingleShot(true);
    timer.setInterval(FlushMs);
    connect(&timer, &QTimer::timeout, this, &DebugView::flush);
}

void DebugView::append(QList<DebugText::Piece> pieces)
{
    bound.apply(pieces);
    pending += pieces;
    // A running timer is left alone: restarting it per block would put the flush off for as long
    // as blocks arrive faster than FlushMs.
    if (!timer.isActive())
        timer.start();
}

void DebugView::flush()
{
    timer.stop();
    if (pending.isEmpty())
        return;
    QTextCursor cursor(view->document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    for (const DebugText::Piece &piece : qAsConst(pending)) {
        if (piece.colour != DebugText::Colour::Unchanged) {
            QTextCharFormat colour;
            colour.setForeground(QColor(piece.colour == DebugText::Colour::Header
                                            ? QStringLiteral("green")
                                            : QStringLiteral("black")));
            format.merge(colour);
        }
        cursor.insertText(piece.text, format);
    }
    cursor.endEditBlock();
    pending.clear();
    view->moveCursor(QTextCursor::End);
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    emit flushed();
}

void DebugView::clear()
{
    timer.stop();
    pending.clear();
    // The emptied view starts at column 0; a column kept from the old text would break the first
    // new line too early.
    bound.reset();
    view->clear();
    emit flushed();
}

QStringList DebugView::lines()
{
    flush();
    QStringList result;
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next())
        result << block.text();
    return result;
}
