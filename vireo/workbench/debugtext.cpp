/*
 * Turns received bytes into coloured text pieces, as log entries with a time stamp or as plain
 * output, and wraps long lines across successive pieces. Saving adds lines to a file by reading
 * its old contents and replacing the whole file.
 */
#include "debugtext.h"

#include "platform/safefile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace DebugText {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("DebugText", text);
}

QByteArray counted(const QByteArray &data, unsigned count)
{
    // Compared as unsigned, so a count beyond the int range can't turn negative; the result never
    // exceeds data.size().
    return data.left(int(qMin<unsigned>(count, unsigned(data.size()))));
}

} // namespace

QString timeStamp(const QDateTime &at)
{
    return QLatin1Char('[') + at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) +
           QLatin1Char(']');
}

// Stops at the first zero byte: 41 42 00 43 gives "AB", whereas the hex form shows all four bytes.
QByteArray textBytes(const QByteArray &data, unsigned count)
{
    const QByteArray bytes = counted(data, count);
    const int zero = bytes.indexOf('\0');
    return zero < 0 ? bytes : bytes.left(zero);
}

QString hexBytes(const QByteArray &data, unsigned count)
{
    static const char digits[] = "0123456789ABCDEF";
    const QByteArray bytes = counted(data, count);
    // Prefilled with spaces, so the loop writes just the two digits of each byte and a space
    // follows every pair: 4A 06 becomes "4A 06 ".
    QString text(bytes.size() * 3, QLatin1Char(' '));
    for (int i = 0; i < bytes.size(); ++i) {
        const uint8_t b = uint8_t(bytes[i]);
        text[3 * i] = QLatin1Char(digits[b >> 4]);
        text[3 * i + 1] = QLatin1Char(digits[b & 0x0F]);
    }
    return text;
}

QList<Piece> render(const QByteArray &data, unsigned count, const Options &options,
                    const QDateTime &at)
{
    QList<Piece> pieces;
    // Log entries ignore options.lineBreak; only the hex form ends its own line.
    if (options.log) {
        const char *kind = options.hex ? "# RECV HEX>" : "# RECV ASCII>";
        pieces.append({timeStamp(at) + QLatin1String(kind), Colour::Header});
        if (options.hex)
            pieces.append({hexBytes(data, count) + QStringLiteral("\r\n"), Colour::Data});
        else
            pieces.append({QString::fromLatin1(textBytes(data, count)), Colour::Data});
        return pieces;
    }
    QString text = options.hex ? hexBytes(data, count) : QString::fromUtf8(textBytes(data, count));
    if (options.lineBreak)
        text += QLatin1Char('\n');
    pieces.append({text, Colour::Unchanged});
    return pieces;
}

// `column` outlives the call, so a line continued in a later piece keeps its count. It counts
// UTF-16 units.
void LineBound::apply(QList<Piece> &pieces)
{
    for (Piece &piece : pieces) {
        const QString &in = piece.text;
        QString out;
        out.reserve(in.size() + in.size() / MaxColumns + 1);
        for (int i = 0; i < in.size(); ++i) {
            const QChar c = in.at(i);
            if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
                column = 0;
            } else {
                // Never between the halves of a surrogate pair.
                if (column >= MaxColumns && !c.isLowSurrogate()) {
                    // Breaks only when a further character arrives, so a full line followed by its
                    // own newline gains no blank line.
                    out += QLatin1Char('\n');
                    column = 0;
                }
                ++column;
            }
            out += c;
        }
        piece.text = out;
    }
}

QByteArray saveBytes(const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines) {
        bytes += line.toUtf8();
        bytes += '\n';
    }
    return bytes;
}

QString appendLines(const QString &path, const QStringList &lines)
{
    QByteArray contents;
    // A file that doesn't exist yet counts as empty.
    if (QFileInfo::exists(path)) {
        QFile old;
        if (!SafeFile::openRegular(old, path))
            return tr("无法读取文件 %1").arg(path);
        contents = old.readAll();
        // readAll() can return partial data on an error; returning here keeps the old file from
        // being replaced by a shortened copy.
        if (old.error() != QFile::NoError)
            return tr("无法读取文件 %1：%2").arg(path, old.errorString());
    }
    contents += saveBytes(lines);
    if (SafeFile::replaceFile(path, contents) != SafeFile::Written::Ok)
        return tr("无法写入文件 %1").arg(path);
    // An empty string means success; any other result is the message to show.
    return QString();
}

} // namespace DebugText
