/*
 * Shows modal notices and writes text to the information views; stamped() and appendToView() leave
 * separators and line ends to the caller.
 */
#include "workbenchoutput.h"

#include <QDateTime>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

namespace WorkbenchOutput {

void showNotice(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, parent);
    box.addButton(QMessageBox::Ok)->hide();
    box.exec();
}

QString stamped(const QString &text)
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + text;
}

void appendToView(QPlainTextEdit *view, const QString &text)
{
    // insertPlainText() writes at the cursor, which a click may have moved, so it goes to the end
    // first.
    view->moveCursor(QTextCursor::End);
    view->insertPlainText(text);
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
}

} // namespace WorkbenchOutput
