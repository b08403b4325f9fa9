// The frame transport on its own, against the emulated programmer's input
// reports: malformed report counts, a reply spread over reports, an
// accumulation that never completes, and stale reports drained before a
// request.
#include "emulators/emulatedvireo.h"
#include "testbytes.h"
#include "vireo/framelink.h"

#include <QtTest>
#include <memory>

namespace {

// One input report carrying count and bytes as given.
QByteArray report(int count, const QByteArray &bytes)
{
    return (QByteArray(1, char(count)) + bytes).leftJustified(64, '\0');
}

QByteArray decoded(const FrameLink &link)
{
    return QByteArray(reinterpret_cast<const char *>(link.reply().buffer), link.reply().length - 2);
}

} // namespace

class TestFrameLink : public QObject
{
    Q_OBJECT

    emu::EmulatedVireo &vireo = emu::EmulatedVireo::instance();
    std::unique_ptr<FrameLink> link;

private slots:
    void init()
    {
        vireo.reset();
        link = std::make_unique<FrameLink>();
        HidHandle device = HidDevice::open();
        QVERIFY(device);
        link->setDevice(device);
    }

    void badCounts_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("0") << 0;
        QTest::newRow("64") << 64;
        QTest::newRow("255") << 255;
    }

    // A report whose count cannot be right carries no reply, and nothing of
    // it spills into the next one.
    void badCounts()
    {
        QFETCH(int, count);
        const QByteArray frame = encodedFrame(QByteArray::fromHex("1e00"));
        vireo.sendRawReport(report(count, frame + QByteArray(58, '\x7E')));
        QCOMPARE(link->readReplyAccumulated(0x1E, 100), ReplyCrcError);
        vireo.sendRawReport(report(frame.size(), frame));
        QCOMPARE(link->readReplyAccumulated(0x1E, 100), ReplyOk);
        QCOMPARE(decoded(*link).toHex(), QByteArray("1e00"));
    }

    void countPastTheBytesRead()
    {
        const QByteArray frame = encodedFrame(QByteArray::fromHex("1e00"));
        // 63 announced, but the frame ends early: the FCS cannot match.
        vireo.sendRawReport(report(63, frame));
        QCOMPARE(link->readReply(0x1E, 100), ReplyCrcError);
    }

    void replyOverReports()
    {
        const QByteArray payload = QByteArray::fromHex("fc02") + QByteArray(256, '\x7E');
        const QByteArray frame = encodedFrame(payload);
        for (int at = 0; at < frame.size(); at += 63) {
            vireo.sendRawReport(report(qMin(63, frame.size() - at), frame.mid(at, 63)));
            const ReplyResult result = link->readReplyAccumulated(0xFC, 100);
            QCOMPARE(result, at + 63 < frame.size() ? ReplyCrcError : ReplyOk);
        }
        QCOMPARE(decoded(*link), payload);
    }

    // Garbage that never completes a frame is dropped once the next report
    // would pass the accumulation's capacity: a good reply after it reads
    // again before long instead of never.
    void accumulationOverflow()
    {
        const QByteArray garbage(63, '\x41');
        for (int i = 0; i < 10; ++i) {
            vireo.sendRawReport(report(63, garbage));
            QCOMPARE(link->readReplyAccumulated(0x1E, 100), ReplyCrcError);
        }
        const QByteArray frame = encodedFrame(QByteArray::fromHex("1e0007"));
        ReplyResult result = ReplyCrcError;
        int reports = 0;
        while (result == ReplyCrcError && reports < FrameLink::AccumCapacity / frame.size() + 2) {
            vireo.sendRawReport(report(frame.size(), frame));
            result = link->readReplyAccumulated(0x1E, 100);
            ++reports;
        }
        QCOMPARE(result, ReplyOk);
        QCOMPARE(decoded(*link).toHex(), QByteArray("1e0007"));
    }

    // Reports left over from an earlier exchange are drained before a
    // request, so the reply read is the request's own.
    void staleReportsDrained()
    {
        const QByteArray stale = encodedFrame(QByteArray::fromHex("1e0099"));
        for (int i = 0; i < 3; ++i)
            vireo.sendRawReport(report(stale.size(), stale));
        static const uint8_t request[] = {0xFD};
        QVERIFY(link->writeShortFrame(request, 1, true));
        QCOMPARE(link->readReply(0xFD, 1000), ReplyOk);
        QCOMPARE(decoded(*link).left(2).toHex(), QByteArray("fd00"));
        QCOMPARE(link->readReply(0xFD, 50), ReplyTimeout);
    }

    void noDevice()
    {
        link->setDevice(nullptr);
        static const uint8_t request[] = {0x1D};
        QVERIFY(!link->writeShortFrame(request, 1, true));
        QCOMPARE(link->readReply(0x1D, 10), ReplyTimeout);
    }
};

QTEST_GUILESS_MAIN(TestFrameLink)
#include "tst_framelink.moc"
