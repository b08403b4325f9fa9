// The debug page's text rules without a window: time stamps, what a block
// shows within its count, the bound on line length, and appending a save
// to a file.
#include "vireo/workbench/debugtext.h"

#include "testbytes.h"

#include <QTemporaryDir>
#include <QtTest>

using DebugText::Colour;
using DebugText::LineBound;
using DebugText::Piece;

Q_DECLARE_METATYPE(QList<Piece>)

class TestDebugText : public QObject
{
    Q_OBJECT

    static QString joined(const QList<Piece> &pieces)
    {
        QString text;
        for (const Piece &piece : pieces)
            text += piece.text;
        return text;
    }

private slots:
    void timeStamp()
    {
        const QDateTime at(QDate(2026, 3, 4), QTime(5, 6, 7, 8));
        QCOMPARE(DebugText::timeStamp(at), QString("[2026-03-04 05:06:07.008]"));
    }

    void blockWithinItsCount_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<unsigned>("count");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("hex");
        QTest::newRow("zero byte inside")
            << QByteArray("AB\0C", 4) << 4u << QByteArray("AB") << "41 42 00 43 ";
        QTest::newRow("zero byte first")
            << QByteArray("\0AB", 3) << 3u << QByteArray() << "00 41 42 ";
        QTest::newRow("count shorter") << QByteArray("ABCD") << 2u << QByteArray("AB") << "41 42 ";
        QTest::newRow("count past the end")
            << QByteArray("AB") << 9u << QByteArray("AB") << "41 42 ";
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
        QCOMPARE(DebugText::render("ab", 2, log, at),
                 (QList<Piece>{{"[2026-01-02 03:04:05.006]# RECV ASCII>", Colour::Header},
                               {"ab", Colour::Data}}));
        DebugText::Options plain;
        QCOMPARE(DebugText::render("ab", 2, plain, at), (QList<Piece>{{"ab", Colour::Unchanged}}));
    }

    void longLinesBroken_data()
    {
        const int max = LineBound::MaxColumns;
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<QList<int>>("lineLengths");
        QTest::newRow("short lines untouched") << QStringList{"ab\ncd", "ef"} << QList<int>{2, 4};
        QTest::newRow("exactly the bound") << QStringList{QString(max, 'x')} << QList<int>{max};
        QTest::newRow("one past the bound")
            << QStringList{QString(max + 1, 'x')} << QList<int>{max, 1};
        QTest::newRow("the bound over several pieces")
            << QStringList{QString(max - 1, 'x'), "yz"} << QList<int>{max, 1};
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
        LineBound bound;
        QString text;
        for (const QString &input : inputs) {
            QList<Piece> pieces{{input, Colour::Unchanged}};
            bound.apply(pieces);
            text += joined(pieces);
        }
        QList<int> lengths;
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
        QList<Piece> pieces{{QString(LineBound::MaxColumns - 1, 'x') + pair, Colour::Unchanged}};
        bound.apply(pieces);
        QVERIFY(pieces.first().text.endsWith(pair));
    }

    void appendToFile_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("before");
        QTest::newRow("new file") << false << QByteArray();
        QTest::newRow("existing file") << true << QByteArray("earlier run\n");
        QTest::newRow("existing, no final line break") << true << QByteArray("earlier");
    }
    void appendToFile()
    {
        QFETCH(bool, exists);
        QFETCH(QByteArray, before);
        QTemporaryDir dir;
        const QString path = dir.filePath("debug.txt");
        if (exists)
            writeFixture(path, before);
        const QStringList lines{"target tick 000001", "", "中文 é"};
        QCOMPARE(DebugText::appendLines(path, lines), QString());
        QCOMPARE(readAll(path),
                 before + "target tick 000001\n\n" + QString("中文 é").toUtf8() + "\n");
        QCOMPARE(DebugText::appendLines(path, {"more"}), QString());
        QVERIFY(readAll(path).endsWith("é\nmore\n"));
    }

    void unwritableSaveKeepsTheFile()
    {
        QTemporaryDir dir;
        // A folder where the file should be, and a file in a missing folder.
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        QString error = DebugText::appendLines(dir.filePath("folder"), {"x"});
        QVERIFY2(error.contains(dir.filePath("folder")), qPrintable(error));
        error = DebugText::appendLines(dir.filePath("missing/debug.txt"), {"x"});
        QVERIFY2(error.contains("missing/debug.txt"), qPrintable(error));
        QVERIFY(!QFile::exists(dir.filePath("missing/debug.txt")));
    }
};

QTEST_MAIN(TestDebugText)
#include "tst_debugtext.moc"
