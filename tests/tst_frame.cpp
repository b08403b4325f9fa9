// Frame codec: checksums, byte stuffing and the byte-at-a-time decoder.
#include "vireo/frame.h"

#include "testbytes.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace frame;

namespace {

// Feeds bytes and returns the payload of the first frame whose FCS matches;
// a closed frame that fails its FCS is dropped, as the stream readers do.
QByteArray decode(const QByteArray &bytes, FrameDecoder &decoder)
{
    // The decoder belongs to the caller and keeps its state between calls, so a frame cut anywhere
    // in the stream goes on with the next call's bytes. Bytes behind the first good frame are not
    // fed.
    for (char c : bytes) {
        if (!decoder.feedByte(uint8_t(c)))
            continue;
        // The last two decoded bytes are the FCS, hence length - 2. Since fcsMatches refuses fewer
        // than three bytes, a returned payload holds at least one.
        if (decoder.fcsMatches())
            return QByteArray(reinterpret_cast<const char *>(decoder.buffer), decoder.length - 2);
        decoder.reset();
    }
    // An empty result means no good frame yet; a payload cannot be mistaken for it.
    return QByteArray();
}

} // namespace

class TestFrame : public QObject
{
    Q_OBJECT
private slots:
    void checkValues()
    {
        const QByteArray text("123456789");
        const auto *p = reinterpret_cast<const uint8_t *>(text.constData());
        // 0x31C3 is the usual check value of CRC-16/XMODEM for this text and 0x906E that of
        // CRC-16/X-25. Over no bytes both give 0: XMODEM starts at 0, while X-25 starts at 0xFFFF
        // and inverts the result.
        QCOMPARE(::crc16Xmodem(p, 9), uint16_t(0x31C3));
        QCOMPARE(fcs16(p, 9), uint16_t(0x906E));
        QCOMPARE(fcs16(p, 0), uint16_t(0x0000));
        QCOMPARE(::crc16Xmodem(p, 0), uint16_t(0x0000));
    }

    void encodeExamples_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("encoded");
        // A frame is flag, payload, FCS low byte first, flag: fcs16 of 1d is 0x3B1C, sent as 1c
        // 3b.
        QTest::newRow("version request")
            << QByteArray::fromHex("1d") << QByteArray::fromHex("7e1d1c3b7e");
        QTest::newRow("serial request")
            << QByteArray::fromHex("fd") << QByteArray::fromHex("7efd12dc7e");
        QTest::newRow("command record") << QByteArray::fromHex("1e2609260126280101")
                                        << QByteArray::fromHex("7e1e2609260126280101"
                                                               "61e07e");
        QTest::newRow("debug start")
            << QByteArray::fromHex("fa07") << QByteArray::fromHex("7efa0780fa7e");
        QTest::newRow("debug stop")
            << QByteArray::fromHex("fb07") << QByteArray::fromHex("7efb0758e37e");
    }
    void encodeExamples()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, encoded);
        QCOMPARE(encodedFrame(payload).toHex(' '), encoded.toHex(' '));
    }

    void escapesPayloadAndFcs()
    {
        const QByteArray stuffed = encodedFrame(QByteArray::fromHex("017e7d02"));
        QVERIFY(stuffed.startsWith(QByteArray::fromHex("7e017d5e7d5d02")));

        // Find payloads whose FCS low or high byte needs escaping.
        for (int fcsByte = 0; fcsByte < 2; ++fcsByte) {
            for (uint8_t special : {uint8_t(0x7E), uint8_t(0x7D)}) {
                QByteArray payload;
                // Tries the two-byte payloads in turn, low byte first: v = 0x1234 gives 34 12.
                for (int v = 0; v < 0x10000 && payload.isEmpty(); ++v) {
                    const uint8_t bytes[2] = {uint8_t(v), uint8_t(v >> 8)};
                    const uint16_t fcs = fcs16(bytes, 2);
                    const uint8_t other = uint8_t(fcs >> (8 * (1 - fcsByte)));
                    // The wanted FCS byte must be the one special byte in the frame, or the offset
                    // and the flag count checked below would shift.
                    if (uint8_t(fcs >> (8 * fcsByte)) == special && other != 0x7E &&
                        other != 0x7D && bytes[0] != 0x7E && bytes[0] != 0x7D && bytes[1] != 0x7E &&
                        bytes[1] != 0x7D)
                        payload = QByteArray(reinterpret_cast<const char *>(bytes), 2);
                }
                QVERIFY(!payload.isEmpty());
                const QByteArray out = encodedFrame(payload);
                const QByteArray escaped = QByteArray::fromHex(special == 0x7E ? "7d5e" : "7d5d");
                // The opening flag and two plain payload bytes come first, so the low FCS byte
                // sits at 3 and the high one at 4, the low one being a single plain byte then.
                QCOMPARE(out.mid(3 + fcsByte, 2), escaped);
                QCOMPARE(out.count(char(0x7E)), 2);
                FrameDecoder decoder;
                QCOMPARE(decode(out, decoder), payload);
            }
        }
    }

    void encodedLengthBounds()
    {
        QCOMPARE(encodedFrame(QByteArray(10, 'a')).size(), 14); // n + 4 when nothing needs escaping
        // Ten escaped bytes make 20, the flags add 2 and the FCS 2 to 4, depending on how many of
        // its bytes need escaping: 24 to 26.
        const int stuffed = encodedFrame(QByteArray(10, char(0x7E))).size();
        QVERIFY(stuffed >= 24 && stuffed <= 26);
    }

    void decoderRules()
    {
        FrameDecoder decoder;
        // An escape before a byte other than 5D/5E stores that byte unchanged.
        for (uint8_t b : {uint8_t(0x7E), uint8_t(0x7D), uint8_t(0x41)})
            decoder.feedByte(b);
        // The 7E opened the frame and the 7D was held back as the escape, so a single byte is
        // stored.
        QCOMPARE(decoder.length, 1);
        QCOMPARE(decoder.buffer[0], uint8_t(0x41));

        // A flag after two bytes or fewer starts a new frame; after more, it ends one.
        decoder.reset();
        for (uint8_t b : {uint8_t(0x11), uint8_t(0x22)})
            decoder.feedByte(b);
        QCOMPARE(decoder.feedByte(0x7E), 0);
        QCOMPARE(decoder.length, 0);
        for (uint8_t b : {uint8_t(0x11), uint8_t(0x22), uint8_t(0x33)})
            decoder.feedByte(b);
        // The 1 reports a closed frame whatever its FCS; calling fcsMatches is left to the caller.
        QCOMPARE(decoder.feedByte(0x7E), 1);
        QCOMPARE(decoder.length, 3);

        // Fewer than three decoded bytes never pass as a frame.
        decoder.reset();
        // The FCS of an empty payload is 0x0000, as checkValues shows, so without the length rule
        // these two zeros would match.
        decoder.feedByte(0x00);
        decoder.feedByte(0x00);
        QVERIFY(!decoder.fcsMatches());

        // Bytes beyond the capacity are dropped, never written past the buffer.
        decoder.reset();
        for (int i = 0; i < FrameDecoder::Capacity + 100; ++i)
            decoder.feedByte(0x01);
        QCOMPARE(decoder.length, FrameDecoder::Capacity);
    }

    void roundTripInAnyChunking()
    {
        auto *rng = QRandomGenerator::global();
        for (int round = 0; round < 200; ++round) {
            QByteArray payload(1 + int(rng->bounded(1100)), '\0');
            for (char &c : payload)
                c = char(rng->bounded(4) == 0 ? (rng->bounded(2) ? 0x7E : 0x7D)
                                              : rng->bounded(256));
            // The 7e closes 01 02 03 as a frame that fails its FCS. The 03 behind it is discarded
            // when the real frame's opening flag follows a single byte.
            const QByteArray garbage = QByteArray::fromHex("0102037e03");
            const QByteArray stream = garbage + encodedFrame(payload);
            FrameDecoder decoder;
            QByteArray got;
            for (int pos = 0; pos < stream.size() && got.isEmpty();) {
                // Pieces of 1 to 70 bytes may even part an escape from the byte it escapes, which
                // works because the decoder outlives the loop's passes.
                const int chunk = 1 + int(rng->bounded(70));
                got = decode(stream.mid(pos, chunk), decoder);
                pos += chunk;
            }
            QCOMPARE(got.toHex(), payload.toHex());
        }
    }

    void corruptedFrameFailsFcs()
    {
        QByteArray out = encodedFrame(QByteArray::fromHex("1e0000"));
        // Index 2 is the first 00 of the payload. The 01 it becomes needs no escape, so the
        // framing holds and the FCS alone gives the change away.
        out[2] = char(out[2] ^ 0x01);
        FrameDecoder decoder;
        QVERIFY(decode(out, decoder).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFrame)
#include "tst_frame.moc"
