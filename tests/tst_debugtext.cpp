// The debug page's text rules without a window: time stamps, what a block
// shows and saves within its count, the bound on line length, and the spool
// a save appends to a file from.
#include "workbench/vireo/debugtext.h"

#include "filelimit.h"
#include "testbytes.h"

#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

using DebugText::Colour;
using DebugText::LineBound;
using DebugText::Piece;

// Renders blocks of received bytes into pieces and saves them, comparing text, colours and files
// with fixed expectations. Most tests are data tables read by the function of the same name. A
// piece carries two forms of one output, the text for the view and the bytes for the file, and the
// tests hold them apart: breaking long lines may change only the first. The spool tests use a
// temporary folder for both spool and target, append first, save next and read the file back. A
// spool keeps its bytes across saves until it is cleared, so the order of those calls decides what
// a file holds.
Q_DECLARE_METATYPE(QList<Piece>)

class TestDebugText : public QObject
{
    Q_OBJECT

    static QString joined(const QList<Piece> &pieces)
    {
        // Takes only the view's text; the saved bytes have to be compared separately.
        QString text;
        for (const Piece &piece : pieces)
            text += piece.text;
        return text;
    }

private slots:
    void timeStamp()
    {
        // One-digit fields throughout, so missing zero padding would show: 8 ms has to come out as
        // .008.
        const QDateTime at(QDate(2026, 3, 4), QTime(5, 6, 7, 8));
        QCOMPARE(DebugText::timeStamp(at), QString("[2026-03-04 05:06:07.008]"));
    }

    void blockWithinItsCount_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<unsigned>("count");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("hex");
        // The length 4 is given because QByteArray would otherwise stop at the zero byte itself.
        // Text ends at that byte, while hex goes on through it to the count.
        QTest::newRow("zero byte inside")
            << QByteArray("AB\0C", 4) << 4u << QByteArray("AB") << "41 42 00 43 ";
        QTest::newRow("zero byte first")
            << QByteArray("\0AB", 3) << 3u << QByteArray() << "00 41 42 ";
        QTest::newRow("count shorter") << QByteArray("ABCD") << 2u << QByteArray("AB") << "41 42 ";
        // A count of 9 over 2 bytes is cut down to the 2 that exist, in both forms.
        QTest::newRow("count past the end")
            << QByteArray("AB") << 9u << QByteArray("AB") << "41 42 ";
        // The block starts with 00, so its text is empty although five bytes are shown as hex, in
        // upper case with a space after each one.
        QTest::newRow("every nibble") << QByteArray::fromHex("00ff7e7da5") << 5u
                                      << QByteArray::fromHex("") << "00 FF 7E 7D A5 ";
        QTest::newRow("empty") << QByteArray() << 0u << QByteArray() << "";
    }
    void blockWithinItsCount()
    {
        QFETCH(QByteArray, data);
        QFETCH(unsigned, count);
        QFETCH(QByteArray, text);
        QFETCH(QString, hex);
        QCOMPARE(DebugText::textBytes(data, count), text);
        QCOMPARE(DebugText::hexBytes(data, count), hex);
    }

    // Plain text follows the last colour set; log pieces set theirs.
    void pieceColours()
    {
        const QDateTime at(QDate(2026, 1, 2), QTime(3, 4, 5, 6));
        DebugText::Options log;
        log.log = true;
        // A log entry is two pieces, so that the header can have its own colour; the header is
        // saved exactly as it is shown.
        QCOMPARE(DebugText::render("ab", 2, log, at),
                 (QList<Piece>{{"[2026-01-02 03:04:05.006]# RECV ASCII>", Colour::Header,
                                "[2026-01-02 03:04:05.006]# RECV ASCII>"},
                               {"ab", Colour::Data, "ab"}}));
        DebugText::Options plain;
        // Without the log option there is no header, and the time passed in leaves no trace.
        QCOMPARE(DebugText::render("ab", 2, plain, at),
                 (QList<Piece>{{"ab", Colour::Unchanged, "ab"}}));
    }

    // A save takes the form shown, with the target's own bytes as text:
    // output in another encoding or a character split over two blocks is
    // saved as it came, not as the view decoded it.
    void savedForm_data()
    {
        QTest::addColumn<bool>("hex");
        QTest::addColumn<bool>("log");
        QTest::addColumn<bool>("lineBreak");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("saved");
        // Decoding these bytes as UTF-8 and encoding them again would not give them back, so the
        // row passes only if the raw bytes are saved.
        const QByteArray gbk("\xD6\xD0\xCE\xC4"); // not UTF-8
        const QByteArray stamp("[2026-01-02 03:04:05.006]");
        QTest::newRow("plain ASCII") << false << false << false << gbk << gbk;
        // The cut at a zero byte holds for saving too: of the four bytes ok, 00, x only "ok" is
        // saved, followed by the line break.
        QTest::newRow("plain ASCII, line break")
            << false << false << true << QByteArray("ok\0x", 4) << QByteArray("ok\n");
        // The first two bytes of a three-byte character; the third would come with the next block,
        // and the file is whole only if both halves are saved untouched.
        QTest::newRow("half a UTF-8 character")
            << false << false << false << QByteArray("\xE4\xB8") << QByteArray("\xE4\xB8");
        QTest::newRow("plain HEX") << true << false << true << gbk << QByteArray("D6 D0 CE C4 \n");
        QTest::newRow("log ASCII, shown as Latin-1")
            << false << true << false << QString("é").toUtf8()
            << stamp + "# RECV ASCII>" + QString("é").toUtf8();
        // The entry ends in CR LF although the line break option is off. The data's own CR LF
        // appears only as 0D 0A.
        QTest::newRow("log HEX") << true << true << false << QByteArray("\r\n")
                                 << stamp + "# RECV HEX>0D 0A \r\n";
    }
    void savedForm()
    {
        QFETCH(bool, hex);
        QFETCH(bool, log);
        QFETCH(bool, lineBreak);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, saved);
        const QDateTime at(QDate(2026, 1, 2), QTime(3, 4, 5, 6));
        QByteArray bytes;
        // The options are filled by position, so the three bools must stay in the order hex, log,
        // line break; swapping two would still compile.
        for (const Piece &piece :
             DebugText::render(data, unsigned(data.size()), {hex, log, lineBreak}, at))
            bytes += piece.saved;
        QCOMPARE(bytes, saved);
    }

    void longLinesBroken_data()
    {
        const int max = LineBound::MaxColumns;
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<QList<int>>("lineLengths");
        // Lengths are those of the joined output: "ab\ncd" and then "ef" make the lines "ab" and
        // "cdef", hence 2 and 4.
        QTest::newRow("short lines untouched") << QStringList{"ab\ncd", "ef"} << QList<int>{2, 4};
        // A full line gets no break until another character follows; breaking at once would add an
        // empty line of length 0.
        QTest::newRow("exactly the bound") << QStringList{QString(max, 'x')} << QList<int>{max};
        QTest::newRow("one past the bound")
            << QStringList{QString(max + 1, 'x')} << QList<int>{max, 1};
        // The column count carries over between pieces: y fills the last column and z starts a new
        // line.
        QTest::newRow("the bound over several pieces")
            << QStringList{QString(max - 1, 'x'), "yz"} << QList<int>{max, 1};
        // If CR LF did not reset the count, the first y would fill the line begun by the x's and
        // the rest would be broken off.
        QTest::newRow("line breaks restart the count")
            << QStringList{QString(max - 1, 'x') + "\r\n", QString(max, 'y')}
            << QList<int>{max - 1, max};
        QTest::newRow("no line break ever")
            << QStringList(QVector<QString>(5, QString(max, 'h')).toList())
            << QList<int>{max, max, max, max, max};
    }
    void longLinesBroken()
    {
        QFETCH(QStringList, inputs);
        QFETCH(QList<int>, lineLengths);
        // One object serves all inputs of a row, since it remembers the column where the previous
        // piece ended.
        LineBound bound;
        QString text;
        for (const QString &input : inputs) {
            QList<Piece> pieces{{input, Colour::Unchanged, input.toUtf8()}};
            bound.apply(pieces);
            text += joined(pieces);
            QCOMPARE(pieces.first().saved, input.toUtf8()); // the view's breaks only
        }
        QList<int> lengths;
        // CR LF has to count as one break here; splitting at LF alone would leave the CR in the
        // line and make it one too long.
        for (const QString &line : text.split(QRegularExpression("\r\n|\n")))
            lengths << line.size();
        QCOMPARE(lengths, lineLengths);
        // Nothing but line breaks is added.
        QCOMPARE(QString(text).remove('\n').remove('\r'),
                 inputs.join(QString()).remove('\n').remove('\r'));
    }

    void surrogatePairsKeptWhole()
    {
        LineBound bound;
        const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two halves
        // The pair's first half falls in the last allowed column and its second half one past it,
        // so a break placed by count alone would split the character.
        const QString text = QString(LineBound::MaxColumns - 1, 'x') + pair;
        QList<Piece> pieces{{text, Colour::Unchanged, text.toUtf8()}};
        bound.apply(pieces);
        QVERIFY(pieces.first().text.endsWith(pair));
    }

    // Each save appends everything spooled since the last clear; what the
    // file held stays as it was, byte for byte.
    void saveAppends_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("before");
        QTest::newRow("new file") << false << QByteArray();
        QTest::newRow("empty file") << true << QByteArray();
        QTest::newRow("existing file") << true << QByteArray("earlier run\n");
        // Saved output follows "earlier" directly; no line break is put between them.
        QTest::newRow("existing, no final line break") << true << QByteArray("earlier");
    }
    void saveAppends()
    {
        QFETCH(bool, exists);
        QFETCH(QByteArray, before);
        QTemporaryDir dir;
        const QString path = dir.filePath("debug.txt");
        if (exists)
            writeFixture(path, before);
        DebugText::Spool spool(dir.path());
        QCOMPARE(spool.saveTo(path), QString()); // nothing received: nothing added
        QCOMPARE(readAll(path), before);
        // CR LF, a bare LF and multi-byte characters together reveal any newline translation or
        // re-encoding on the way to the file.
        const QByteArray received = "target tick 000001\r\n\n" + QString("中文 é").toUtf8();
        // Two appends cut in the middle of a line must join without a trace.
        spool.append(received.left(7));
        spool.append(received.mid(7));
        QCOMPARE(spool.saveTo(path), QString());
        QCOMPARE(readAll(path), before + received);
        spool.append("more");
        QCOMPARE(spool.saveTo(path), QString());
        // Saving does not empty the spool, so the second save writes the first bytes again,
        // followed by "more".
        QCOMPARE(readAll(path), before + received + received + "more");
        spool.clear();
        spool.append("after clear");
        QCOMPARE(spool.saveTo(path), QString());
        // Clearing drops the spooled bytes but leaves the file alone; the spool then holds just
        // the 11 bytes of "after clear".
        QVERIFY(readAll(path).endsWith("moreafter clear"));
        QCOMPARE(spool.size(), qint64(11));
    }

    // A log past 2 GiB is appended to, never read or rewritten. The file is
    // sparse: it costs no disk.
    void appendOntoFileOver2GiB()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("night.log");
        // 2147483655 bytes, just beyond what a signed 32-bit size can hold.
        const qint64 size = (qint64(2) << 30) + 7;
        {
            // The inner scope closes the file, which flushes its buffered end before the spool
            // appends to the same path.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(size - 4));
            QVERIFY(file.seek(size - 4));
            QCOMPARE(file.write("end\n"), qint64(4));
        }
        DebugText::Spool spool(dir.path());
        spool.append("new line\n");
        QCOMPARE(spool.saveTo(path), QString());
        QFile file(path);
        QCOMPARE(file.size(), size + 9);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Reads just the last 13 bytes, the old ending and the 9 new ones, instead of loading 2
        // GiB.
        QVERIFY(file.seek(size - 4));
        QCOMPARE(file.readAll(), QByteArray("end\nnew line\n"));
    }

    // Whatever stands in the way, the operator is told what and where, and
    // the file holds what it held.
    void unwritableSaveKeepsTheFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("told");
        QTest::newRow("folder") << "folder"
                                << "无法写入文件";
        QTest::newRow("missing folder") << "missing/debug.txt"
                                        << "无法写入文件";
        QTest::newRow("FIFO without a reader") << "fifo"
                                               << "无法写入文件";
        QTest::newRow("write fails part-way") << "full.txt"
                                              << "无法写入文件";
    }
    void unwritableSaveKeepsTheFile()
    {
        QFETCH(QString, name);
        QFETCH(QString, told);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        // Opening a FIFO for writing normally blocks until a reader appears, so a save that simply
        // opened it would hang here instead of returning an error.
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0600), 0);
        const QByteArray before(100, 'o');
        writeFixture(dir.filePath("full.txt"), before);
        DebugText::Spool spool(dir.path());
        // Spooled before the limit applies; 1000 bytes would not fit under it, and the spool would
        // fail rather than the save.
        spool.append(QByteArray(1000, 'n'));
        QString error;
        {
            // Leaves room for 10 of the 1000 bytes, so the write starts and then fails; the file
            // must still end up with its first 100 bytes only.
            FileSizeLimit limit(before.size() + 10);
            error = spool.saveTo(path);
        }
        QVERIFY2(error.startsWith(told) && error.contains(path), qPrintable(error));
        QCOMPARE(readAll(dir.filePath("full.txt")), before);
        // A failed save must not create the folder that was missing.
        QVERIFY(!QFile::exists(dir.filePath("missing")));
    }

    // A spool that cannot grow (full disk) keeps what it took, says so, and
    // each save says the file lacks what came after; a clear starts afresh.
    void spoolFailureTold()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("debug.txt");
        DebugText::Spool spool(dir.path());
        {
            FileSizeLimit limit(50);
            spool.append(QByteArray(40, 'a'));
            QCOMPARE(spool.error(), QString());
            // 40 and 40 exceed the limit of 50. The size checked below stays 40, so the part of
            // this block that would have fitted is not kept either.
            spool.append(QByteArray(40, 'b'));
            QVERIFY(!spool.error().isEmpty());
            // One byte would still fit under the limit, but after a failure appends are refused
            // until a clear; otherwise the spool would have a gap.
            spool.append("c"); // taken no more: the spool stays a true prefix
        }
        QCOMPARE(spool.size(), qint64(40));
        // An error here does not mean that nothing was written: the 40 good bytes reach the file,
        // and the message tells what is missing.
        const QString error = spool.saveTo(path);
        QVERIFY2(error.startsWith("接收缓存写入失败（") && error.endsWith("其后收到的数据未保存"),
                 qPrintable(error));
        QCOMPARE(readAll(path), QByteArray(40, 'a'));
        // Clearing also removes the error, so appends are accepted again and the next save reports
        // success.
        spool.clear();
        QCOMPARE(spool.error(), QString());
        spool.append("d");
        QCOMPARE(spool.saveTo(path), QString());
        QCOMPARE(readAll(path), QByteArray(40, 'a') + "d");
    }

    // The spool stops while the disk still has room for everything else
    // (here a reserve more than the disk has free).
    void spoolLeavesDiskReserve()
    {
        QTemporaryDir dir;
        const qint64 free = QStorageInfo(dir.path()).bytesAvailable();
        // Twice the free space plus 1 GiB stays out of reach even if space is freed meanwhile or
        // the disk is full: with 0 bytes free the reserve is still 1 GiB.
        DebugText::Spool spool(dir.path(), 2 * free + (qint64(1) << 30));
        spool.append("a");
        QVERIFY2(spool.error().startsWith("磁盘剩余空间不足"), qPrintable(spool.error()));
        // The refused block must leave nothing behind in the spool.
        QCOMPARE(spool.size(), qint64(0));
    }
};

QTEST_MAIN(TestDebugText)
#include "tst_debugtext.moc"
