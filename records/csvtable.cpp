/*
 * Turns rows of text into the bytes of a CSV file; document() passes each cell through cell() and
 * joins the results.
 */
#include "csvtable.h"

namespace CsvTable {

QByteArray cell(const QString &text)
{
    QByteArray field = text.toUtf8();
    if (!field.isEmpty() && QByteArray("=+-@").contains(field.at(0)))
        field.prepend('\'');
    if (field.contains(',') || field.contains('"') || field.contains('\n') ||
        field.contains('\r')) {
        // Quotes are doubled before the outer pair is added, or that pair would be doubled too.
        field.replace('"', "\"\"");
        field = '"' + field + '"';
    }
    return field;
}

QByteArray document(const QVector<QStringList> &rows)
{
    QByteArray text("\xEF\xBB\xBF");
    for (const QStringList &row : rows) {
        QByteArrayList cells;
        for (const QString &c : row)
            cells << cell(c);
        text += cells.join(',') + "\r\n";
    }
    return text;
}

} // namespace CsvTable
