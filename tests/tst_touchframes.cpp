// Touch frames: the request payloads and their frames on the wire, and the
// reply decoders against replies written out byte by byte, broken ones too.
#include "vireo/touchframes.h"

#include "testbytes.h"

#include <QtTest>

using namespace TouchFrames;

// The data tables hold ReplyState as a column type, which needs it known to Qt's meta-type system.
// The macro specialises a Qt template, so it has to stand at global scope, outside the anonymous
// namespace.
Q_DECLARE_METATYPE(TouchFrames::ReplyState)

namespace {

// The QByteArray constructor copies the bytes, so a table row doesn't depend on how long the
// request lives.
QByteArray bytesOf(const Request &request)
{
    return QByteArray(reinterpret_cast<const char *>(request.data()), int(request.size()));
}

// Only a view: it is good while the QByteArray lives unchanged. For an empty array the pointer is
// still not null, so the "empty" row tests length 0 and nullPayload() has to test the null
// pointer.
const uint8_t *data(const QByteArray &bytes)
{
    return reinterpret_cast<const uint8_t *>(bytes.constData());
}

} // namespace

// Qt Test runs each slot once per row of the _data slot of the same name, and a failed QCOMPARE
// leaves the slot at once, so later comparisons can rely on earlier ones.
class TestTouchFrames : public QObject
{
    Q_OBJECT
private slots:
    // On the wire a payload stands between two 7e bytes, followed by two bytes that differ with
    // the payload: e401 becomes 7e e401 3790 7e.
    void requests_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QByteArray>("onTheWire");
        QTest::newRow("enter") << bytesOf(enterRequest()) << QByteArray::fromHex("e401")
                               << QByteArray::fromHex("7ee40137907e");
        QTest::newRow("leave") << bytesOf(leaveRequest()) << QByteArray::fromHex("e402")
                               << QByteArray::fromHex("7ee402aca27e");
        QTest::newRow("read channels")
            << bytesOf(readChannelsRequest()) << QByteArray::fromHex("e403")
            << QByteArray::fromHex("7ee40325b37e");
    }
    void requests()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, expected);
        QFETCH(QByteArray, onTheWire);
        QCOMPARE(payload, expected);
        // Frames the payload the request really produced, not the expected column.
        QCOMPARE(encodedFrame(payload), onTheWire);
    }

    // A reply is e4, a status, the sub-code of the request it answers and, after a successful
    // enter, the key count: e4 00 01 10 gives 16 channels. Counts outside 1 to 16 are malformed.
    void modeReplies_data()
    {
        QTest::addColumn<bool>("enter");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<ReplyState>("state");
        QTest::addColumn<int>("channels");
        const auto ok = ReplyState::Ok;
        const auto refused = ReplyState::Refused;
        const auto bad = ReplyState::Malformed;
        QTest::newRow("entered, 4 keys") << true << QByteArray::fromHex("e4000104") << ok << 4;
        QTest::newRow("entered, 16 keys") << true << QByteArray::fromHex("e4000110") << ok << 16;
        QTest::newRow("enter refused") << true << QByteArray::fromHex("e40101") << refused << 0;
        // A refusal may stop after the status. A success may not, as "leave, sub-code missing"
        // shows.
        QTest::newRow("enter refused, status only")
            << true << QByteArray::fromHex("e405") << refused << 0;
        QTest::newRow("enter, no keys") << true << QByteArray::fromHex("e4000100") << bad << 0;
        QTest::newRow("enter, 17 keys") << true << QByteArray::fromHex("e4000111") << bad << 0;
        QTest::newRow("enter, count missing") << true << QByteArray::fromHex("e40001") << bad << 0;
        QTest::newRow("enter, a byte too many")
            << true << QByteArray::fromHex("e400010400") << bad << 0;
        QTest::newRow("enter answered as leave")
            << true << QByteArray::fromHex("e40002") << bad << 0;
        // When a refusal does carry a sub-code, it must match the request: 03 belongs to read
        // channels, not enter.
        QTest::newRow("refusal of another request")
            << true << QByteArray::fromHex("e40103") << bad << 0;
        QTest::newRow("other frame code") << true << QByteArray::fromHex("1e000104") << bad << 0;
        QTest::newRow("code alone") << true << QByteArray::fromHex("e4") << bad << 0;
        QTest::newRow("empty") << true << QByteArray() << bad << 0;
        QTest::newRow("left") << false << QByteArray::fromHex("e40002") << ok << 0;
        QTest::newRow("leave refused") << false << QByteArray::fromHex("e40102") << refused << 0;
        QTest::newRow("leave, a byte too many")
            << false << QByteArray::fromHex("e4000200") << bad << 0;
        QTest::newRow("leave, sub-code missing")
            << false << QByteArray::fromHex("e400") << bad << 0;
    }
    void modeReplies()
    {
        QFETCH(bool, enter);
        QFETCH(QByteArray, reply);
        QFETCH(ReplyState, state);
        QFETCH(int, channels);
        // Exactly the reply's bytes, so a read past them shows under ASan.
        const QByteArray exact(reply.constData(), reply.size());
        const ModeReply decoded = enter ? decodeEnterReply(data(exact), size_t(exact.size()))
                                        : decodeLeaveReply(data(exact), size_t(exact.size()));
        QCOMPARE(decoded.state, state);
        // Checked for failures too: a rejected count such as 17 must not leak into channels.
        QCOMPARE(decoded.channels, channels);
    }

    // Values are 16-bit with the low byte first, raw before baseline: 4a06 is 0x064a, 1610, and
    // 4c04 is 0x044c, 1100.
    void channelsReply()
    {
        // Two keys: 1000 on 1000, and 1610 on 1100 (pressed, +510); then
        // 0 on 65535, a difference far below zero.
        const QByteArray reply = QByteArray::fromHex("e4000303"
                                                     "e803e803"
                                                     "4a064c04"
                                                     "0000ffff");
        const ChannelsReply decoded = decodeChannelsReply(data(reply), size_t(reply.size()));
        QCOMPARE(decoded.state, ReplyState::Ok);
        // Comes before the channels are indexed, so a wrong count ends the test here.
        QCOMPARE(decoded.count, 3);
        QCOMPARE(decoded.channels[0].raw, uint16_t(1000));
        QCOMPARE(decoded.channels[0].baseline, uint16_t(1000));
        QCOMPARE(decoded.channels[0].difference(), 0);
        QCOMPARE(decoded.channels[1].raw, uint16_t(1610));
        QCOMPARE(decoded.channels[1].baseline, uint16_t(1100));
        QCOMPARE(decoded.channels[1].difference(), 510);
        // The difference has to be signed and wider than 16 bits; cut to 16 bits, 0 - 65535 would
        // come out as 1.
        QCOMPARE(decoded.channels[2].difference(), -65535);
    }

    // A successful reply must be exactly 4 + 4 * count bytes long, with a count from 1 to 16.
    void brokenChannelsReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<ReplyState>("state");
        QTest::newRow("refused, not in touch mode")
            << QByteArray::fromHex("e40103") << ReplyState::Refused;
        QTest::newRow("cut to code and status (refusal)")
            << QByteArray::fromHex("e401") << ReplyState::Refused;
        QTest::newRow("cut to code and status (success)")
            << QByteArray::fromHex("e400") << ReplyState::Malformed;
        QTest::newRow("count missing") << QByteArray::fromHex("e40003") << ReplyState::Malformed;
        // Two channels need 12 bytes and this has 11.
        QTest::newRow("one channel byte short")
            << QByteArray::fromHex("e4000302e803e803e803e8") << ReplyState::Malformed;
        QTest::newRow("one byte too many")
            << QByteArray::fromHex("e4000301e803e80300") << ReplyState::Malformed;
        QTest::newRow("count 0") << QByteArray::fromHex("e4000300") << ReplyState::Malformed;
        // The length is right for 17 channels, 4 + 68 = 72 bytes, so only the limit on the count
        // can reject it.
        QTest::newRow("count 17, bytes for 17")
            << QByteArray::fromHex("e4000311") + QByteArray(17 * 4, '\x01')
            << ReplyState::Malformed;
        // The count claims 1024 bytes where 8 are present.
        QTest::newRow("count 255, bytes for 1")
            << QByteArray::fromHex("e40003ffe803e803") << ReplyState::Malformed;
        QTest::newRow("enter reply") << QByteArray::fromHex("e4000104") << ReplyState::Malformed;
        QTest::newRow("debug output") << QByteArray("hello") << ReplyState::Malformed;
    }
    void brokenChannelsReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(ReplyState, state);
        const QByteArray exact(reply.constData(), reply.size());
        const ChannelsReply decoded = decodeChannelsReply(data(exact), size_t(exact.size()));
        QCOMPARE(decoded.state, state);
        // Holds for refusals as well as malformed replies, so a caller looping up to count reads
        // no channels.
        QCOMPARE(decoded.count, 0);
    }

    // The lengths are those of well-formed replies (enter 4, leave 3, one channel 8), so a length
    // check alone would let the null pointer through.
    void nullPayload()
    {
        QCOMPARE(decodeEnterReply(nullptr, 4).state, ReplyState::Malformed);
        QCOMPARE(decodeLeaveReply(nullptr, 3).state, ReplyState::Malformed);
        QCOMPARE(decodeChannelsReply(nullptr, 8).state, ReplyState::Malformed);
    }
};

// Makes a main() without an application object, since these tests only work on bytes in memory.
// The moc output is included after the class because it needs the full definition.
QTEST_APPLESS_MAIN(TestTouchFrames)
#include "tst_touchframes.moc"
