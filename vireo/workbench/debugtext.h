// How the debug page shows what the target printed, without widgets: the
// text a received block adds to the receive view in each mode, a bound on
// the length of a line, and how the view's lines are saved to a file.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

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
    QString text;
    Colour colour = Colour::Unchanged;
    bool operator==(const Piece &other) const
    {
        return text == other.text && colour == other.colour;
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

// The bytes a save appends: each line in UTF-8 followed by "\n".
QByteArray saveBytes(const QStringList &lines);

// Appends the lines to the file at path (created when missing). The file is
// replaced as a whole with its old contents and the new lines, so a failed
// save leaves it as it was. Returns an empty string on success, otherwise
// what went wrong.
QString appendLines(const QString &path, const QStringList &lines);

} // namespace DebugText
