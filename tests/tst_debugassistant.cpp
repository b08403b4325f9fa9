// The debug print reader against the emulated programmer: the start and stop
// frames, which payloads are handed on, frames cut or packed oddly into
// reports, stopping or going away without the programmer's help, and the
// emulated target's own output.
#include "emulators/emulatedtarget.h"
#include "emulators/emulatedvireo.h"
#include "emulators/vireowire.h"
#include "vireo/debugassistant.h"

#include "testbytes.h"

#include <QElapsedTimer>
#include <QtTest>
#include <ctime>
#include <memory>

namespace {

const QByteArray Marker("end");

// The frame of `payload` with its first byte changed, so the FCS no longer fits.
QByteArray corrupted(const QByteArray &payload)
{
    QByteArray out = encodedFrame(payload);
    out[1] = char(out[1] ^ 0x01);
    return out;
}

QByteArray report(const QByteArray &frameBytes)
{
    return char(frameBytes.size()) + frameBytes;
}

QByteArray printable(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(0x20 + (i * 7) % 0x50);
    return bytes;
}

// Frame bytes as input reports of up to 63 bytes each.
QList<QByteArray> reportsOf(const QByteArray &frameBytes)
{
    QList<QByteArray> out;
    for (int at = 0; at < frameBytes.size(); at += 63)
        out << report(frameBytes.mid(at, 63));
    return out;
}

// A frame longer than the reader holds whose first MaxPayload + 2 bytes end
// in the FCS of what precedes them: cut at the capacity, it would pass as a
// frame of MaxPayload bytes.
QByteArray overlongFrame()
{
    const QByteArray head = printable(DebugAssistant::MaxPayload);
    const uint16_t fcs = emu::fcs16(head);
    return emu::encodeFrame(head + char(fcs & 0xFF) + char(fcs >> 8) + "tail");
}

double cpuMs()
{
    return double(std::clock()) * 1000.0 / CLOCKS_PER_SEC;
}

} // namespace

class TestDebugAssistant : public QObject
{
    Q_OBJECT

    emu::EmulatedVireo &vireo = emu::EmulatedVireo::instance();
    std::unique_ptr<DebugAssistant> reader;
    QList<QByteArray> payloads;
    QList<unsigned> lengths;

    void startReader()
    {
        reader->runFlag = true;
        reader->start();
        QVERIFY(reader->startDebug());
    }

    // What the window does on "stop".
    void stopReader()
    {
        reader->runFlag = false;
        reader->exit(0);
        for (int i = 0; i < 3; ++i)
            reader->stopDebug();
    }

    // The marker goes in a report of its own; once it is handed on, every
    // report queued before it has been read.
    void waitForMarker()
    {
        vireo.sendRawReport(report(encodedFrame(Marker)));
        QTRY_VERIFY_WITH_TIMEOUT(!payloads.isEmpty() && payloads.last() == Marker, 10000);
        payloads.removeLast();
        lengths.removeLast();
    }

private slots:
    void init()
    {
        vireo.reset();
        payloads.clear();
        lengths.clear();
        reader = std::make_unique<DebugAssistant>();
        // Queued: the signal comes from the reader's thread.
        connect(reader.get(), &DebugAssistant::sendDataToMain, this,
                [this](const QByteArray &data, unsigned length) {
                    payloads << data;
                    lengths << length;
                });
        HidHandle device = HidDevice::open();
        QVERIFY(device);
        reader->setHidHandle(device);
    }

    void cleanup()
    {
        reader.reset();
        emu::EmulatedTarget::setOutputEnabled(false);
        // Payloads of a test that failed midway must not reach the next one.
        QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    }

    void startStopAndRestart()
    {
        startReader();
        QCOMPARE(vireo.requests(), QList<QByteArray>{QByteArray::fromHex("fa07")});
        QCOMPARE(vireo.reportsWritten(), 1);
        QVERIFY(vireo.memory().debugForwarding);

        stopReader();
        QTRY_VERIFY_WITH_TIMEOUT(reader->isFinished(), 10000);
        const QByteArray stopFrame = QByteArray::fromHex("fb07");
        QCOMPARE(vireo.requests(),
                 (QList<QByteArray>{QByteArray::fromHex("fa07"), stopFrame, stopFrame, stopFrame}));
        QCOMPARE(vireo.reportsWritten(), 4);
        QVERIFY(!vireo.memory().debugForwarding);

        // Each start runs the loop anew.
        startReader();
        vireo.sendDebugOutput("again");
        QTRY_COMPARE_WITH_TIMEOUT(payloads, QList<QByteArray>{"again"}, 10000);
    }

    void payloadsHandedOn_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("handedOn");
        QTest::newRow("debug output") << QByteArray("ABC") << true;
        QTest::newRow("one byte") << QByteArray("A") << true;
        QTest::newRow("flag and escape bytes") << QByteArray::fromHex("7e417d7d7e") << true;
        QTest::newRow("start acknowledgement") << QByteArray::fromHex("fa00") << false;
        QTest::newRow("stop acknowledgement") << QByteArray::fromHex("fb00") << false;
        QTest::newRow("FA with more bytes") << QByteArray::fromHex("fa414243") << false;
        QTest::newRow("over two reports") << printable(100) << true;
        QTest::newRow("600 bytes") << printable(600) << true;
        QTest::newRow("1000 bytes") << printable(1000) << true;
        QTest::newRow("largest") << printable(DebugAssistant::MaxPayload) << true;
        QTest::newRow("one past the largest") << printable(DebugAssistant::MaxPayload + 1) << false;
    }
    void payloadsHandedOn()
    {
        QFETCH(QByteArray, payload);
        QFETCH(bool, handedOn);
        startReader();
        vireo.sendDebugOutput(payload);
        waitForMarker();
        // The start acknowledgement came first and never shows.
        if (handedOn) {
            QCOMPARE(payloads, QList<QByteArray>{payload});
            QCOMPARE(lengths, QList<unsigned>{unsigned(payload.size())});
        } else {
            QCOMPARE(payloads, QList<QByteArray>{});
        }
    }

    void reports_data()
    {
        QTest::addColumn<QList<QByteArray>>("reports");
        QTest::addColumn<QList<QByteArray>>("expected");
        const QByteArray good("good");
        // Debug output is not lost: every frame of a report is handed on.
        QTest::newRow("two frames in one report")
            << QList<QByteArray>{report(encodedFrame("first") + encodedFrame("second"))}
            << QList<QByteArray>{"first", "second"};
        QTest::newRow("two frames sharing a flag")
            << QList<QByteArray>{report(emu::encodeFrame("first") +
                                        emu::encodeFrame("second").mid(1))}
            << QList<QByteArray>{"first", "second"};
        QTest::newRow("acknowledgement, then output in one report")
            << QList<QByteArray>{report(emu::encodeFrame(QByteArray::fromHex("fb00")) +
                                        emu::encodeFrame("out"))}
            << QList<QByteArray>{"out"};
        QTest::newRow("frame end, then a whole frame, then a frame begun")
            << QList<QByteArray>{report(emu::encodeFrame("one").left(4)),
                                 report(emu::encodeFrame("one").mid(4) + emu::encodeFrame("two") +
                                        emu::encodeFrame("three").left(3)),
                                 report(emu::encodeFrame("three").mid(3))}
            << QList<QByteArray>{"one", "two", "three"};
        QTest::newRow("longer than the reader holds")
            << reportsOf(overlongFrame()) << QList<QByteArray>{};
        QTest::newRow("bad FCS, good frame in the same report")
            << QList<QByteArray>{report(corrupted("bad") + encodedFrame(good))}
            << QList<QByteArray>{good};
        QTest::newRow("bad FCS, good frame in the next report")
            << QList<QByteArray>{report(corrupted("bad")), report(encodedFrame(good))}
            << QList<QByteArray>{good};
        QTest::newRow("noise before the frame")
            << QList<QByteArray>{report("xyz" + encodedFrame(good))} << QList<QByteArray>{good};
        QTest::newRow("count 0") << QList<QByteArray>{char(0) + encodedFrame(good)}
                                 << QList<QByteArray>{};
        QTest::newRow("count over 63")
            << QList<QByteArray>{char(64) + encodedFrame(good)} << QList<QByteArray>{};
        QTest::newRow("bytes past the count")
            << QList<QByteArray>{char(3) + encodedFrame(good)} << QList<QByteArray>{};
    }
    void reports()
    {
        QFETCH(QList<QByteArray>, reports);
        QFETCH(QList<QByteArray>, expected);
        startReader();
        for (const QByteArray &r : reports)
            vireo.sendRawReport(r);
        waitForMarker();
        QCOMPARE(payloads, expected);
    }

    void frameSplitAnywhere()
    {
        // 7E in the payload: some cuts fall between 7D and 5E.
        const QByteArray payload = QByteArray::fromHex("417e42");
        const QByteArray bytes = encodedFrame(payload);
        startReader();
        for (int cut = 1; cut < bytes.size(); ++cut) {
            vireo.sendRawReport(report(bytes.left(cut)));
            vireo.sendRawReport(report(bytes.mid(cut)));
            waitForMarker();
            QVERIFY2(payloads == QList<QByteArray>{payload}, qPrintable(QString::number(cut)));
            payloads.clear();
            lengths.clear();
        }
    }

    void idleWithoutSpinning_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("silent programmer") << "silent";
        QTest::newRow("programmer pulled") << "pulled";
        QTest::newRow("no handle") << "none";
    }
    void idleWithoutSpinning()
    {
        QFETCH(QString, situation);
        if (situation == "none") {
            reader->setHidHandle(nullptr);
            reader->runFlag = true;
            reader->start();
            QVERIFY(!reader->startDebug());
            QCOMPARE(vireo.reportsWritten(), 0);
        } else {
            startReader();
            if (situation == "pulled")
                vireo.setPresent(false);
        }

        QElapsedTimer wall;
        wall.start();
        const double before = cpuMs();
        QTest::qWait(500);
        const double used = cpuMs() - before;
        QVERIFY2(used < wall.elapsed() / 2.0, qPrintable(QString("cpu %1 ms").arg(used)));

        // No stop frames: ending must not wait for anything from the programmer.
        reader->stop();
        reader->exit(0);
        QTRY_VERIFY_WITH_TIMEOUT(reader->isFinished(), 10000);
    }

    // "停止" as the window does it: whether or not the programmer is there to
    // take the stop frames and answer them, the reader ends.
    void stopEndsTheReader_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("answering") << "answering";
        QTest::newRow("silent") << "silent";
        QTest::newRow("programmer removed") << "pulled";
    }
    void stopEndsTheReader()
    {
        QFETCH(QString, situation);
        startReader();
        if (situation == "silent") {
            vireo.injectFault(emu::Fault::NoReply);
            vireo.injectFault(emu::Fault::NoReply);
            vireo.injectFault(emu::Fault::NoReply);
        }
        if (situation == "pulled")
            vireo.setPresent(false);
        QTest::qWait(2 * DebugAssistant::ReadSliceMs); // inside a read
        stopReader();
        QVERIFY(reader->wait(10000));
        QCOMPARE(payloads, QList<QByteArray>{});
    }

    // With its output switched on, the target behind the programmer prints a
    // counter line every 100 ms and a binary burst with every 20th line, and
    // all of it reaches the reader in order.
    void emulatedTargetOutput()
    {
        using emu::EmulatedTarget;
        EmulatedTarget::setOutputEnabled(true);
        startReader();
        const int wanted = EmulatedTarget::LinesPerBurst + 2;
        QTRY_VERIFY_WITH_TIMEOUT(payloads.size() >= wanted, 20000);
        QList<QByteArray> expected;
        for (unsigned n = 1; expected.size() < wanted; ++n) {
            expected << EmulatedTarget::line(n);
            if (n % EmulatedTarget::LinesPerBurst == 0)
                expected << EmulatedTarget::burst(n / EmulatedTarget::LinesPerBurst);
        }
        QCOMPARE(payloads.mid(0, wanted), expected);
        QCOMPARE(payloads.first(), QByteArray("target tick 000001\r\n"));

        // What the target prints while forwarding is off is lost: after a
        // pause the count goes on past the lines of the pause.
        stopReader();
        QVERIFY(reader->wait(10000));
        QCoreApplication::sendPostedEvents();
        const int seen = payloads.size();
        QTest::qWait(5 * int(EmulatedTarget::LinePeriod.count()));
        startReader();
        QTRY_VERIFY_WITH_TIMEOUT(payloads.size() >= seen + 2, 10000);
        QList<int> ticks;
        for (const QByteArray &p : qAsConst(payloads))
            if (p.startsWith("target tick "))
                ticks << p.mid(12, 6).toInt();
        bool skipped = false;
        for (int i = 1; i < ticks.size(); ++i) {
            QVERIFY2(ticks[i] > ticks[i - 1], "no line comes twice or out of order");
            skipped = skipped || ticks[i] > ticks[i - 1] + 1;
        }
        QVERIFY(skipped);
    }

    void handleReplacedWhileRunning()
    {
        startReader();
        vireo.setPresent(false);
        QTest::qWait(3 * DebugAssistant::ReadSliceMs); // let the reader meet the dead handle
        vireo.setPresent(true);
        HidHandle device = HidDevice::open();
        QVERIFY(device);
        reader->setHidHandle(device);
        QVERIFY(reader->startDebug());
        vireo.sendDebugOutput("back");
        QTRY_COMPARE_WITH_TIMEOUT(payloads, QList<QByteArray>{"back"}, 10000);
        // The reader let go of the old handle, so it has been closed.
        QCOMPARE(vireo.openHandles(), 1);
    }

    void destroyWhileRunning_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("never started") << "idle";
        QTest::newRow("silent programmer") << "silent";
        QTest::newRow("programmer pulled") << "pulled";
    }
    void destroyWhileRunning()
    {
        QFETCH(QString, situation);
        if (situation != "idle")
            startReader();
        if (situation == "pulled")
            vireo.setPresent(false);
        reader.reset();
        QCOMPARE(vireo.openHandles(), 0);
    }
};

QTEST_MAIN(TestDebugAssistant)
#include "tst_debugassistant.moc"
