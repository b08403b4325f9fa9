/*
 * Collects pieces and puts them into a text view in timed batches, while their saved bytes go to a
 * spool. append() fills two queues and starts the timer; flush() empties both, one into the spool
 * and one into the document, then updates the notice if lines were lost or the spool failed.
 * saveTo() reads the spool alone, so it flushes first.
 */
#include "debugview.h"

#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

DebugView::DebugView(QPlainTextEdit *view, QLabel *notice, QObject *parent,
                     const QString &spoolFolder)
    : QObject(parent), view(view), notice(notice), spool(spoolFolder)
{
    view->setMaximumBlockCount(MaxLines);
    view->setUndoRedoEnabled(false);
    notice->hide();
    // The notice is composed here, so it is composed again after a language switch.
    notice->installEventFilter(this);
    timer.setSingleShot(true);
    timer.setInterval(FlushMs);
    connect(&timer, &QTimer::timeout, this, &DebugView::flush);
}

bool DebugView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == notice && event->type() == QEvent::LanguageChange)
        showNotice();
    return QObject::eventFilter(watched, event);
}

void DebugView::append(QList<DebugText::Piece> pieces)
{
    for (const DebugText::Piece &piece : qAsConst(pieces))
        pendingSaved += piece.saved;
    bound.apply(pieces);
    pending += pieces;
    // A running timer is not restarted, or a steady stream would keep putting the flush off:
    // blocks at 0, 10 and 20 ms all show at about 30 ms.
    if (!timer.isActive())
        timer.start();
}

void DebugView::flush()
{
    // saveTo() also calls this directly, so a timeout may still be due.
    timer.stop();
    if (pending.isEmpty())
        return;
    // Noted before the append, so the notice is composed again when this very block makes the
    // spool fail.
    const bool spoolWorked = spool.error().isEmpty();
    spool.append(pendingSaved);
    pendingSaved.clear();
    QTextCursor cursor(view->document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    for (const DebugText::Piece &piece : qAsConst(pending)) {
        if (piece.colour != DebugText::Colour::Unchanged) {
            QTextCharFormat colour;
            colour.setForeground(QColor(piece.colour == DebugText::Colour::Header
                                            ? QStringLiteral("green")
                                            : QStringLiteral("black")));
            // The merged colour stays in format, so later pieces marked Unchanged are inserted
            // with it.
            format.merge(colour);
        }
        cursor.insertText(piece.text, format);
    }
    // The document drops lines over its maximum when the edit ends.
    const int lines = view->document()->blockCount();
    // With 100000 lines held and 3 added, the count falls from 100003 to 100000 here, and 3 are
    // recorded as dropped.
    cursor.endEditBlock();
    pending.clear();
    const int trimmed = lines - view->document()->blockCount();
    dropped += trimmed;
    if (trimmed > 0 || spoolWorked != spool.error().isEmpty())
        showNotice();
    view->moveCursor(QTextCursor::End);
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    emit flushed();
}

void DebugView::clear()
{
    timer.stop();
    pending.clear();
    pendingSaved.clear();
    bound.reset();
    spool.clear();
    dropped = 0;
    view->clear();
    showNotice();
    emit flushed();
}

QString DebugView::saveTo(const QString &path)
{
    flush();
    return spool.saveTo(path);
}

void DebugView::showNotice()
{
    QString text;
    // A spool failure comes before dropped lines, whose text promises a complete file.
    if (!spool.error().isEmpty())
        text = tr("（接收缓存写入失败：%1，保存的文件将缺少此后的数据）").arg(spool.error());
    else if (dropped > 0)
        text = tr("（已丢弃较早的 %1 行，保存的文件完整）").arg(dropped);
    notice->setText(text);
    notice->setVisible(!text.isEmpty());
}
