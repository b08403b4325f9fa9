// The Zelko's protocol without a port or a window: the bytes it writes for
// each command and block, and what it makes of every kind of chunk.
#include "production/models.h"
#include "testbytes.h"
#include "zelko/zelkoprotocol.h"

#include <memory>

#include <QtTest>

namespace {

// Kept as a char so that QByteArray(1, Ack) makes an array of one such byte, the form in which the
// tests feed acknowledgements.
const char Ack = 0x06;

// The block frame written out: A6, n, 255 - n, data, CRC high byte first.
QByteArray frameOf(int n, const QByteArray &data)
{
    // The CRC covers the data alone, not the three bytes in front. The frame is therefore always
    // five bytes longer than its data, which exactBlocksAndSmallBlocks() relies on.
    const uint16_t crc = crcOf(data);
    return QByteArray() + char(0xA6) + char(n) + char(255 - n) + data + char(crc >> 8) +
           char(crc & 0xFF);
}

} // namespace

// Each test puts the protocol into a state with begin() or sendCommand(), feeds it chunks as a
// port would deliver them, and compares what was recorded. The fields below hold those records:
// bytes from the write callback, the rest from signals connected in init().
class TestZelkoProtocol : public QObject
{
    Q_OBJECT

    std::unique_ptr<ZelkoProtocol> protocol;
    // One entry for each call of the write callback, so the tests can count frames as well as
    // compare bytes.
    QList<QByteArray> written;
    QStringList lines; // "stamped|text" or "plain|text"
    // Pieces are appended without a mark between them, so a test sees the finished text and not
    // how many signals carried it.
    QString eepromView;
    QList<int> progress;
    QStringList failures; // "reason|printable reply"
    QStringList done;
    QList<int> versionsRead;
    // Counts how often the protocol announced that the EEPROM write may follow.
    int eepromDue = 0;
    // Counts the awaitingReply signals, each a request to wait for a further answer.
    int timerStarts = 0;

    // One call stands for one read from the port. Where the chunks are divided can matter, so
    // tests choose it on purpose.
    void feed(const QByteArray &chunk) { protocol->handleChunk(chunk); }

    // A download of bytes in blocks of length, the EEPROM to follow, and
    // the header 1, 2, .. 41: awaiting the programmer's C.
    ZelkoTransfer startDownload(const QByteArray &bytes, int length)
    {
        // The transfer is returned so that the caller can work out the header frame it expects.
        // The header bytes all differ, which exposes a shifted or shortened copy.
        ZelkoTransfer transfer;
        transfer.image = bytes;
        transfer.blockLength = length;
        transfer.eepromFollows = true;
        for (int i = 0; i < 41; ++i)
            transfer.header += char(i + 1);
        // Nothing is written yet: the header goes out only when a "C" is fed.
        protocol->begin(ZelkoProtocol::DownloadHandshake, transfer);
        return transfer;
    }
    ZelkoTransfer eraseOf(int steps, bool endsWhenQuiet = false)
    {
        ZelkoTransfer transfer;
        transfer.eraseSteps = steps;
        transfer.eraseEndsWhenQuiet = endsWhenQuiet;
        return transfer;
    }

private slots:
    void init()
    {
        // Qt Test calls init() before each test and each data row. Replacing the object destroys
        // the previous one together with its connections, so signals are not recorded twice. The
        // callback returns true, meaning that writes succeed in all these tests.
        protocol = std::make_unique<ZelkoProtocol>([this](const QByteArray &bytes) {
            written << bytes;
            return true;
        });
        written.clear();
        lines.clear();
        eepromView.clear();
        progress.clear();
        failures.clear();
        done.clear();
        versionsRead.clear();
        eepromDue = timerStarts = 0;
        connect(protocol.get(), &ZelkoProtocol::messageLine, this,
                [this](const QString &text, bool stamped) {
                    lines << (stamped ? "stamped|" : "plain|") + text;
                });
        connect(protocol.get(), &ZelkoProtocol::eepromViewText, this,
                [this](const QString &text) { eepromView += text; });
        connect(protocol.get(), &ZelkoProtocol::progressChanged, this,
                [this](int value) { progress << value; });
        connect(protocol.get(), &ZelkoProtocol::exchangeFailed, this,
                [this](const QString &reason, const QByteArray &reply) {
                    // The reply goes through printable(), so expected values show control bytes as
                    // escapes and carry no closing line end.
                    failures << reason + "|" + ZelkoProtocol::printable(reply);
                });
        connect(protocol.get(), &ZelkoProtocol::exchangeDone, this,
                [this](const QString &value) { done << value; });
        connect(protocol.get(), &ZelkoProtocol::versionRead, this,
                [this](int version, bool) { versionsRead << version; });
        connect(protocol.get(), &ZelkoProtocol::eepromWriteDue, this, [this] { ++eepromDue; });
        connect(protocol.get(), &ZelkoProtocol::awaitingReply, this, [this] { ++timerStarts; });
    }

    void commandLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QByteArray>("bytes");
        // The line is the text, the model code and CR LF. The code drops the first four characters
        // of the model name and takes five places: "KM2A410X" leaves "410X" and a space,
        // "KM2A41275" fills all five.
        QTest::newRow("erase, reset-run on, EEPROM off")
            << "1822_1xxx10_"
            << "KM2A410X" << QByteArray("1822_1xxx10_410X \r\n");
        QTest::newRow("nine-character model") << "1822_6xxxxx_"
                                              << "KM2A41275" << QByteArray("1822_6xxxxx_41275\r\n");
        QTest::newRow("offline, all options") << "1822_301111_"
                                              << "KM2B4X687" << QByteArray("1822_301111_4X687\r\n");
    }

    void commandLines()
    {
        QFETCH(QString, text);
        QFETCH(QString, model);
        QFETCH(QByteArray, bytes);
        // The last argument is the state to enter once the line is written. Sending also starts
        // one wait for the reply.
        QVERIFY(protocol->sendCommand(text, Production::zelkoModelCode(model),
                                      ZelkoProtocol::EraseSteps));
        QCOMPARE(written, QList<QByteArray>{bytes});
        QCOMPARE(protocol->state(), ZelkoProtocol::EraseSteps);
        QCOMPARE(timerStarts, 1);
    }

    void blockFrames()
    {
        // blockFrame() is given both the number and its complement, here 7 and 255 - 7 = 248. Hex
        // text is compared because a mismatch is then readable in the test output.
        const QByteArray data = pattern(64, 3);
        QCOMPARE(
            ZelkoProtocol::blockFrame(7, 248, reinterpret_cast<const uint8_t *>(data.data()), 64)
                .toHex(),
            frameOf(7, data).toHex());
        // "123456789" has the CRC 0x31C3: high byte first on the line.
        const QByteArray check("123456789");
        QCOMPARE(
            ZelkoProtocol::blockFrame(0, 255, reinterpret_cast<const uint8_t *>(check.data()), 9)
                .right(2)
                .toHex(),
            QByteArray("31c3"));
    }

    // 1000 bytes in 256-byte blocks: header, four data blocks (the last with
    // 232 image bytes and 24 zeros), EOT, end block; seven acknowledgements.
    void download()
    {
        const QByteArray bytes = pattern(1000, 5);
        const ZelkoTransfer transfer = startDownload(bytes, 256);
        feed("C");
        // The "C" releases the header. Acknowledgements 1 to 4 then each bring a data block, the
        // fifth the EOT, the sixth the end block, and the seventh closes the transfer without a
        // write.
        for (int i = 0; i < 7; ++i)
            feed(QByteArray(1, Ack));
        QCOMPARE(written.size(), 7);
        QCOMPARE(written[0], frameOf(0, transfer.header.leftJustified(256, '\0')));
        for (int block = 1; block <= 4; ++block)
            QCOMPARE(written[block],
                     frameOf(block, bytes.mid((block - 1) * 256, 256).leftJustified(256, '\0')));
        // The EOT is a bare byte with no frame around it. The end block is a full frame again,
        // numbered 0 like the header and filled with zeros.
        QCOMPARE(written[5], QByteArray(1, 0x04));
        QCOMPARE(written[6], frameOf(0, QByteArray(256, '\0')));
        // Each acknowledgement is one of seven steps, rounded down: 2 x 100 / 7 is 28.57 and shows
        // as 28.
        QCOMPARE(progress, (QList<int>{14, 28, 42, 57, 71, 85, 100}));
        QCOMPARE(protocol->state(), ZelkoProtocol::Idle);
        QCOMPARE(eepromDue, 1);
        QCOMPARE(done, QStringList{""});
        QVERIFY(failures.isEmpty());
    }

    void exactBlocksAndSmallBlocks_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("dataBlocks");
        // An image that fills its blocks exactly gets no empty block after them. In the second row
        // 100 bytes make one block of 64 and one with 36 bytes and padding.
        QTest::newRow("512 in 256") << 512 << 256 << 2;
        QTest::newRow("100 in 64") << 100 << 64 << 2;
    }

    void exactBlocksAndSmallBlocks()
    {
        QFETCH(int, size);
        QFETCH(int, length);
        QFETCH(int, dataBlocks);
        startDownload(pattern(size), length);
        feed("C");
        // The three extra acknowledgements are for the header, the EOT and the end block. The EOT
        // stands at dataBlocks + 1 because the header takes index 0.
        for (int i = 0; i < dataBlocks + 3; ++i)
            feed(QByteArray(1, Ack));
        QCOMPARE(written.size(), dataBlocks + 3);
        QCOMPARE(written[dataBlocks + 1], QByteArray(1, 0x04));
        // The size test skips the EOT. The other frames keep the full block length plus five,
        // including the last data block.
        for (const QByteArray &frame : written)
            if (frame.size() > 1)
                QCOMPARE(frame.size(), length + 5);
    }

    // Block numbers go on at 0 after 255.
    void numberingWraps()
    {
        // Index 0 is the header, so written[n] is data block n. Block 255 carries FF 00, block 256
        // carries 00 FF, and block 257 carries 1. The 300 blocks keep the image from ending before
        // the wrap.
        startDownload(pattern(300 * 256), 256);
        feed("C");
        for (int i = 0; i < 257; ++i)
            feed(QByteArray(1, Ack));
        QCOMPARE(uint8_t(written[255].at(1)), uint8_t(255));
        QCOMPARE(uint8_t(written[255].at(2)), uint8_t(0));
        QCOMPARE(uint8_t(written[256].at(1)), uint8_t(0));
        QCOMPARE(uint8_t(written[256].at(2)), uint8_t(255));
        QCOMPARE(uint8_t(written[257].at(1)), uint8_t(1));
    }

    // An ACK with a C behind it counts once and hands the C to the text.
    void ackWithTrailingText()
    {
        startDownload(pattern(1000), 256);
        feed("C");
        // Two writes, the header and the first block, show that this "C" does not start the header
        // again, although the same letter did so during the handshake.
        feed(QByteArray("\x06\x43", 2));
        QCOMPARE(progress, QList<int>{14});
        QCOMPARE(protocol->pendingText(), QString("C"));
        QCOMPARE(written.size(), 2);
    }

    void transferAbandoned()
    {
        // The first acknowledgement brings out block 1, so the text arrives in the middle of the
        // data. The acknowledgement fed afterwards must find the transfer over and write nothing.
        startDownload(pattern(1000), 256);
        feed("C");
        feed(QByteArray(1, Ack));
        feed("ERR");
        QCOMPARE(protocol->state(), ZelkoProtocol::Idle);
        QCOMPARE(written.size(), 2);
        // The text ends the transfer whether or not its "!" came.
        QCOMPARE(failures, QStringList{"|ERR"});
        QVERIFY(protocol->pendingText().isEmpty());
        feed(QByteArray(1, Ack));
        QCOMPARE(written.size(), 2);
    }

    void handshakeRefused()
    {
        protocol->begin(ZelkoProtocol::DownloadHandshake);
        // The failure has a reason of its own here, whereas text in the middle of a transfer is
        // reported with an empty one. No header was written, since no "C" came.
        feed("X\x15");
        QCOMPARE(failures, QStringList{"下载握手失败！|X\\x15"});
        QCOMPARE(protocol->state(), ZelkoProtocol::Idle);
        QVERIFY(written.isEmpty());
    }

    void textReplies()
    {
        // Text is held back until its "!" arrives, even across chunks. The line end behind it is
        // not part of the message.
        feed("OK");
        QVERIFY(lines.isEmpty());
        feed("!\r\n");
        QCOMPARE(lines, QStringList{"stamped|OK!"});
    }

    void checksumAndRollingCode()
    {
        protocol->begin(ZelkoProtocol::ChecksumReply);
        // The reply is two raw bytes, not text: 1A and 2B are shown as the four digits 1A2B.
        feed(QByteArray("\x1A\x2B", 2));
        QCOMPARE(lines, QStringList{"plain|读取校验和：1A2B"});
        // Split over two chunks it is not recognised.
        feed(QByteArray(1, '\x1A'));
        QCOMPARE(protocol->state(), ZelkoProtocol::Idle);

        lines.clear();
        protocol->begin(ZelkoProtocol::RollingCodeReply);
        // Unlike the checksum, the rolling code is collected across chunks. Fed one byte at a
        // time, it gives a single line once the fourth byte is in.
        for (const char byte : QByteArray::fromHex("12345678"))
            feed(QByteArray(1, byte));
        QCOMPARE(lines, QStringList{"plain|滚码值：12345678"});
        feed(QByteArray::fromHex("12345678"));
        QCOMPARE(protocol->state(), ZelkoProtocol::Idle);
    }

    void versions_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QList<int>>("parsed");
        // The dots are dropped and the digits read as one number, so 1.3.5 becomes 135. Two V's or
        // nothing after the V give no signal, but text that is not a number is still reported, as
        // 0.
        QTest::newRow("V1.3.5!") << QByteArray("V1.3.5!\r\n") << QList<int>{135};
        QTest::newRow("two letters V") << QByteArray("V1V2!") << QList<int>();
        QTest::newRow("no digits") << QByteArray("V!") << QList<int>();
        QTest::newRow("not a number") << QByteArray("Vx.y!") << QList<int>{0};
    }

    void versions()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QList<int>, parsed);
        protocol->begin(ZelkoProtocol::VersionReply);
        feed(reply);
        QCOMPARE(versionsRead, parsed);
    }

    void eepromDumpInChunks()
    {
        protocol->begin(ZelkoProtocol::EepromDump);
        const QByteArray dump = pattern(128, 9);
        // Chunks of 10 do not line up with the rows of 16, so bytes must be carried over: the
        // first row takes one chunk and 6 bytes of the second. The last chunk has only 8.
        for (int at = 0; at < dump.size(); at += 10)
            feed(dump.mid(at, 10));
        QString expected = "回读EEPROM数据：\r\n";
        // toHex(' ') puts spaces between the bytes only, so the one at the end of the row is added
        // here.
        for (int line = 0; line < 8; ++line)
            expected += dump.mid(line * 16, 16).toHex(' ').toUpper() + " \r\n";
        QCOMPARE(eepromView, expected);
        // The count is back at zero after a complete dump, ready for the next one.
        QCOMPARE(protocol->dumpedBytes(), 0);
    }

    void eraseSteps()
    {
        protocol->begin(ZelkoProtocol::EraseSteps, eraseOf(63));
        for (int i = 0; i < 62; ++i)
            feed(QByteArray(1, Ack));
        QVERIFY(lines.isEmpty());
        // Each step but the last keeps a reply awaited: the erase still runs.
        QCOMPARE(timerStarts, 62);
        // The last step completes the erase and asks for no further wait, so the count stays at
        // 62.
        feed(QByteArray(1, Ack));
        QCOMPARE(lines, QStringList{"plain|> 擦除flash完成 !"});
        QCOMPARE(timerStarts, 62);
        QCOMPARE(progress.last(), 100);
        QCOMPARE(done.size(), 1);
        QVERIFY(failures.isEmpty());
    }

    // The programmer's own text in place of a step ends the erase.
    void eraseRefused()
    {
        protocol->begin(ZelkoProtocol::EraseSteps, eraseOf(63));
        // One step is accepted first, so the refusal arrives while the erase is under way.
        feed(QByteArray(1, Ack));
        feed("model error!\r\n");
        QCOMPARE(failures, QStringList{"|model error!"});
        QCOMPARE(protocol->state(), ZelkoProtocol::Idle);
    }

    // Unknown step count: steps move the bar, never to 100, and never end it.
    void eraseOfUnknownLength()
    {
        protocol->begin(ZelkoProtocol::EraseSteps, eraseOf(256, true));
        // 300 steps go beyond the 256 given, so the bar would pass 100 without its stop at 99.
        // Each step, even beyond that number, asks for another wait.
        for (int i = 0; i < 300; ++i)
            feed(QByteArray(1, Ack));
        QCOMPARE(progress.last(), 99);
        QCOMPARE(timerStarts, 300);
        QVERIFY(done.isEmpty());
        QVERIFY(lines.isEmpty());
    }

    void printable_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("text") << QByteArray("block error!\r\n") << "block error!";
        // Only the bytes that cannot be shown are escaped; 3A is a colon and stays as it is.
        QTest::newRow("garbage") << QByteArray::fromHex("8f3ae1") << "\\x8F:\\xE1";
        // A carriage return inside the text is escaped, while the line end closing the first row
        // is dropped. The length 5 is needed because the literal contains a zero byte.
        QTest::newRow("control") << QByteArray("a\x00\x1b\rb", 5) << "a\\x00\\x1B\\x0Db";
    }

    void printable()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QCOMPARE(ZelkoProtocol::printable(bytes), shown);
    }

    // Acknowledgements joined in one read count one step each.
    void eraseStepsJoined()
    {
        protocol->begin(ZelkoProtocol::EraseSteps, eraseOf(4));
        feed(QByteArray(1, Ack));
        // The three bytes complete the four steps at once. Progress is reported once for the
        // chunk, so it goes from 25 to 100 with no 50 or 75 between.
        feed(QByteArray(3, Ack));
        QCOMPARE(lines, QStringList{"plain|> 擦除flash完成 !"});
        QCOMPARE(progress, (QList<int>{25, 100}));
    }

    void eepromWrite()
    {
        ZelkoTransfer transfer;
        // Consecutive values make a misplaced byte visible in the comparison below.
        for (int i = 0; i < ZelkoProtocol::EepromBytes; ++i)
            transfer.eeprom += char(i);
        protocol->begin(ZelkoProtocol::EepromHandshake, transfer);
        feed("C");
        QCOMPARE(written.size(), 1);
        // The whole EEPROM travels in one frame numbered 0, with no header block before it and no
        // padding. One acknowledgement then ends the exchange.
        QCOMPARE(written[0], frameOf(0, transfer.eeprom));
        QCOMPARE(protocol->state(), ZelkoProtocol::EepromBlockSent);
        feed(QByteArray(1, Ack));
        QCOMPARE(protocol->state(), ZelkoProtocol::Idle);
    }
};

// No window system is needed, as the protocol is driven entirely through feed() and the write
// callback.
QTEST_GUILESS_MAIN(TestZelkoProtocol)
#include "tst_zelkoprotocol.moc"
