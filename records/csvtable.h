// A table as a CSV file a spreadsheet opens as it was shown: UTF-8 with a
// byte order mark (so Chinese text reads right), CRLF lines, a cell with a
// comma, quote or line break quoted with its quotes doubled, and a cell
// that starts as a formula would (= + - @) led by an apostrophe, so the
// spreadsheet shows it rather than running it.
#pragma once

#include <QByteArray>
#include <QStringList>
#include <QVector>

namespace CsvTable {

QByteArray cell(const QString &text);
// rows: the header first.
QByteArray document(const QVector<QStringList> &rows);

} // namespace CsvTable
