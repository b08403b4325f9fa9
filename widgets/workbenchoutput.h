// What both workbenches show the same way: the notice box and the
// time-stamped lines of their information views.
#pragma once

#include <QString>

class QPlainTextEdit;
class QWidget;

namespace WorkbenchOutput {

// A modal warning box parented to parent, with one OK button that is added
// and hidden: it is closed with its title-bar button or Escape.
void showNotice(QWidget *parent, const QString &title, const QString &text);

// The local time as "yyyy-MM-dd hh:mm:ss", directly followed by text.
QString stamped(const QString &text);

// Inserts text at the end of view and scrolls to it.
void appendToView(QPlainTextEdit *view, const QString &text);

} // namespace WorkbenchOutput
