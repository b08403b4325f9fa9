/*
 * Turns a received block into coloured pieces of text and keeps their bytes for a later save in a
 * temporary file. render() picks the form from the options and gives each piece both a shown text
 * and its saved bytes; LineBound then changes the shown text alone. Spool takes saved bytes in
 * order and, after a failure, ignores further data until clear(), so what it holds has no gap in
 * the middle.
 */
#include "debugtext.h"

#include "platform/safefile.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QTemporaryFile>

#include <cerrno>
#include <sys/statvfs.h>
#include <unistd.h>

namespace DebugText {

namespace {

QByteArray counted(const QByteArray &data, unsigned count)
{
    // The minimum is taken as unsigned, before the cast: a count of 10 on a 4-byte block gives 4,
    // and a count above the int range cannot turn negative.
    return data.left(int(qMin<unsigned>(count, unsigned(data.size()))));
}

} // namespace

QString timeStamp(const QDateTime &at)
{
    return QLatin1Char('[') + at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")) +
           QLatin1Char(']');
}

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
    // Three characters a byte, prefilled with spaces, so the loop sets just the two digits: 0x4A
    // becomes "4A ".
    QString text(bytes.size() * 3, QLatin1Char(' '));
    for (int i = 0; i < bytes.size(); ++i) {
        // char may be signed; without the cast a byte from 0x80 up could give a negative index
        // into digits.
        const uint8_t b = uint8_t(bytes[i]);
        text[3 * i] = QLatin1Char(digits[b >> 4]);
        text[3 * i + 1] = QLatin1Char(digits[b & 0x0F]);
    }
    return text;
}

QList<Piece> render(const QByteArray &data, unsigned count, const Options &options,
                    const QDateTime &at)
{
    const auto shown = [](const QString &text, Colour colour) {
        return Piece{text, colour, text.toUtf8()};
    };
    QList<Piece> pieces;
    if (options.log) {
        const char *kind = options.hex ? "# RECV HEX>" : "# RECV ASCII>";
        pieces.append(shown(timeStamp(at) + QLatin1String(kind), Colour::Header));
        if (options.hex) {
            pieces.append(shown(hexBytes(data, count) + QStringLiteral("\r\n"), Colour::Data));
        } else {
            const QByteArray text = textBytes(data, count);
            pieces.append({QString::fromLatin1(text), Colour::Data, text});
        }
        return pieces;
    }
    if (options.hex) {
        pieces.append(shown(hexBytes(data, count), Colour::Unchanged));
    } else {
        const QByteArray text = textBytes(data, count);
        pieces.append({QString::fromUtf8(text), Colour::Unchanged, text});
    }
    if (options.lineBreak) {
        // One of the branches above has appended a piece, so last() is valid. The break goes into
        // both forms, so a save shows it too.
        pieces.last().text += QLatin1Char('\n');
        pieces.last().saved += '\n';
    }
    return pieces;
}

void LineBound::apply(QList<Piece> &pieces)
{
    // The column runs on across pieces and calls, so a line built from many blocks is still
    // broken: 1030 characters without a line end become lines of 512, 512 and 6.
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

Spool::Spool(const QString &folder, qint64 reserve) : folder(folder), reserve(reserve) {}

Spool::~Spool() = default;

void Spool::append(const QByteArray &bytes)
{
    if (!failure.isEmpty() || bytes.isEmpty())
        return;
    if (!file) {
        file = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/kelvo-debug-XXXXXX"));
        if (!file->open()) {
            failure = file->errorString();
            file.reset();
            return;
        }
    }
    // The block's own size counts against the reserve. When the free space cannot be read, the
    // check is skipped and the write itself decides.
    struct statvfs disk;
    if (::fstatvfs(file->handle(), &disk) == 0 &&
        qint64(disk.f_bavail) * qint64(disk.f_frsize) - bytes.size() < reserve) {
        failure =
            QCoreApplication::translate("DebugText", "磁盘剩余空间不足 %1 MiB").arg(reserve >> 20);
        return;
    }
    // Written straight to the file, not through QFile's buffer, so a failed
    // write leaves nothing pending that a later flush could still put in.
    const char *p = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        // The offset counts from good, so a partial write goes on where it stopped: with good at
        // 100 and 30 bytes written, the next goes to 130.
        const ssize_t n =
            ::pwrite(file->handle(), p, size_t(left), off_t(good + p - bytes.constData()));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes sets no errno and would keep the loop turning, so it counts as an I/O
        // error.
        if (n <= 0) {
            failure = qt_error_string(n < 0 ? errno : EIO);
            // Cut back to what is known good; when even that fails, what
            // the file holds is unknown and none of it is saved.
            if (::ftruncate(file->handle(), off_t(good)) != 0) {
                file.reset();
                good = 0;
            }
            return;
        }
        p += n;
        left -= n;
    }
    // Moves only once the whole block is in, so it never covers part of a block.
    good += bytes.size();
}

void Spool::clear()
{
    failure.clear();
    good = 0;
    if (file && !file->resize(0))
        file.reset(); // a fresh file on the next append
}

QString Spool::saveTo(const QString &path)
{
    QBuffer nothing;
    nothing.open(QIODevice::ReadOnly);
    QIODevice *source = &nothing;
    if (file) {
        // Rewinds, so that a repeated save copies from the first byte again.
        if (!file->seek(0))
            return QCoreApplication::translate("DebugText", "无法读取接收缓存：%1")
                .arg(file->errorString());
        source = file.get();
    }
    const QString error = SafeFile::appendFile(path, *source);
    if (!error.isEmpty())
        return error;
    // Told after the copy, so the operator still gets what was held before the failure.
    if (!failure.isEmpty())
        return QCoreApplication::translate("DebugText",
                                           "接收缓存写入失败（%1），其后收到的数据未保存")
            .arg(failure);
    return QString();
}

} // namespace DebugText
