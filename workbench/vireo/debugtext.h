// How the debug page shows what the target printed, without widgets: the
// text a received block adds to the receive view in each mode, a bound on
// the length of a line, and the spool that keeps every block for a save.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class QTemporaryFile;

namespace DebugText {

// The page's choices when a block arrives.
struct Options
{
    bool hex = false;       // "HEX" rather than "ASCII"
    bool log = false;       // "按日志模式显示": a time-stamped header per block
    bool lineBreak = false; // "接收区自动换行": a line break after each block (plain mode)
};

// Colour of a piece: log headers green, log data black; plain text keeps
// whatever colour was set last.
enum class Colour { Unchanged, Header, Data };

struct Piece
{
    QString text; // as the view shows it
    Colour colour = Colour::Unchanged;
    // As a save writes it: the text in the form shown (headers, hex pairs,
    // line breaks), with the target's own bytes where the text is taken from
    // them, so output in any encoding is saved as it came.
    QByteArray saved;
    bool operator==(const Piece &other) const
    {
        return text == other.text && colour == other.colour && saved == other.saved;
    }
};

// "[yyyy-MM-dd hh:mm:ss.zzz]"
QString timeStamp(const QDateTime &at);

// The first `count` bytes of the block (never past its end) up to, not
// including, the first zero byte.
QByteArray textBytes(const QByteArray &data, unsigned count);

// The first `count` bytes as upper-case hex pairs, each followed by a space:
// "41 42 00 43 ".
QString hexBytes(const QByteArray &data, unsigned count);

// The pieces one block adds to the view, in order:
//   log, ASCII:  [stamp]# RECV ASCII>  (green), text as Latin-1 (black)
//   log, HEX:    [stamp]# RECV HEX>    (green), hex pairs and "\r\n" (black)
//   plain ASCII: text as UTF-8;  plain HEX: hex pairs;  then "\n" with lineBreak
QList<Piece> render(const QByteArray &data, unsigned count, const Options &options,
                    const QDateTime &at);

// Keeps every line of the view under MaxColumns characters by breaking a
// line that would grow past it, so output that never ends a line (HEX
// without line breaks) still has lines for the view's line bound to drop.
// The breaks are the view's only: pieces' saved bytes keep none.
class LineBound
{
public:
    // 100,000 lines of this length are about 100 MiB of text.
    static constexpr int MaxColumns = 512;

    // Inserts "\n" into the pieces' text where the current line would pass
    // MaxColumns; remembers the column across calls.
    void apply(QList<Piece> &pieces);
    void reset() { column = 0; }

private:
    int column = 0;
};

// Everything a view has shown since it was last cleared, in saved form, in
// a temporary file: the view keeps its newest lines only, a save writes it
// all. Bounded by the disk, not by memory, and it stops while `reserve`
// bytes are still free there, so a night of output never takes the space
// the station's records need. When it stops or cannot write, what it holds
// stays complete up to that point and the cause is told by error() and by
// each save.
class Spool
{
public:
    static constexpr qint64 DefaultReserve = qint64(512) << 20;

    explicit Spool(const QString &folder = QDir::tempPath(), qint64 reserve = DefaultReserve);
    ~Spool();

    void append(const QByteArray &bytes);
    // Starts again empty, also after a failure.
    void clear();
    qint64 size() const { return good; }
    // Why the spool stopped taking data; empty while it is complete.
    QString error() const { return failure; }

    // Appends everything held to the file at path (created when missing),
    // never rewriting what the file held. Returns an empty string on
    // success, otherwise what went wrong, for the operator.
    QString saveTo(const QString &path);

private:
    QString folder;
    qint64 reserve;
    std::unique_ptr<QTemporaryFile> file;
    qint64 good = 0; // bytes known written
    QString failure;
};

} // namespace DebugText
