// Stopping the worker in the middle of a transfer, against the emulated
// programmer: it ends between two records with the last record's reply read
// and nothing half-written, and being destroyed neither cuts a record short
// nor waits long on a programmer that has gone silent.
#include "emulators/emulatedvireo.h"
#include "testbytes.h"
#include "vireo/rwthread.h"
#include "workerprobe.h"
#include "workerrecords.h"

#include <QElapsedTimer>
#include <QtTest>
#include <memory>

using emu::Fault;

namespace {

const QString StopText = QStringLiteral("log:操作已停止!");

// Output reports one frame with this payload takes.
int reportsFor(const QByteArray &payload)
{
    const int length = encodedFrame(payload).size();
    return (length + frame::MaxReportPayload - 1) / frame::MaxReportPayload;
}

} // namespace

class TestWorkerStop : public QObject
{
    Q_OBJECT

    emu::EmulatedVireo &vireo = emu::EmulatedVireo::instance();
    std::unique_ptr<RWthread> worker;
    std::unique_ptr<WorkerProbe> probe;
    VireoCommandJob job; // the next command's records, image and flags

    void startJob(int command)
    {
        job.command = command;
        worker->startCommand(job);
    }

    QList<QByteArray> sentRecords(uint8_t code, int size) const
    {
        QList<QByteArray> records;
        for (const QByteArray &r : vireo.requests())
            if (uint8_t(r[0]) == code && r.size() == size)
                records << r;
        return records;
    }

    // Every output report belongs to a whole frame the programmer decoded,
    // and every reply it queued has been read.
    void verifyExchangesComplete()
    {
        const QList<QByteArray> requests = vireo.requests();
        int reports = 0;
        for (const QByteArray &r : requests)
            reports += reportsFor(r);
        QCOMPARE(vireo.reportsWritten(), reports);
        QCOMPARE(vireo.reportsRead(), requests.size());
    }

private slots:
    void init()
    {
        job = VireoCommandJob();
        vireo.reset();
        worker = std::make_unique<RWthread>();
        worker->setTiming({3000, 3000, 3000, 10, 10, 20});
        probe = std::make_unique<WorkerProbe>(worker.get());
        worker->start();
        HidHandle device = HidDevice::open();
        QVERIFY(device);
        worker->setHidHandle(device);
    }

    void cleanup()
    {
        worker.reset();
        probe.reset();
    }

    void stopsBetweenRecords_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("operation");
        QTest::addColumn<int>("chunk");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("destroy"); // stopped by the destructor
        const struct
        {
            const char *name;
            int command, operation, chunk, code;
        } transfers[] = {{"download", RWthread::CmdDownload, 1, 256, 0x20},
                         {"programmer firmware", RWthread::CmdFirmwareUpdate, 254, 1024, 0xF2},
                         {"IAP", RWthread::CmdIap, 10, 64, 0x20}};
        for (const auto &t : transfers) {
            for (bool destroy : {false, true})
                QTest::addRow("%s, %s", t.name, destroy ? "destroyed" : "requestStop")
                    << t.command << t.operation << t.chunk << t.code << destroy;
        }
    }
    void stopsBetweenRecords()
    {
        QFETCH(int, command);
        QFETCH(int, operation);
        QFETCH(int, chunk);
        QFETCH(int, code);
        QFETCH(bool, destroy);
        const int records = 30;
        const int recordSize = chunk + 4;
        setCommand(job, uint8_t(operation), 5);
        loadTransfer(job, pattern(records * chunk), chunk);
        for (int i = 0; i < records + 3; ++i)
            vireo.injectFault(Fault::DelayedReply, 30);
        startJob(command);
        QTRY_VERIFY_WITH_TIMEOUT(sentRecords(uint8_t(code), recordSize).size() >= 3, 10000);
        const int sentAtStop = sentRecords(uint8_t(code), recordSize).size();
        if (destroy) {
            worker.reset();
        } else {
            worker->requestStop();
            QTRY_VERIFY_WITH_TIMEOUT(!worker->isBusy(), 10000);
        }
        QCoreApplication::sendPostedEvents();

        QCOMPARE(probe->texts, QStringList{StopText});
        // At most the record being written when the stop came went out after it.
        const int sent = sentRecords(uint8_t(code), recordSize).size();
        QVERIFY2(sent <= sentAtStop + 1,
                 qPrintable(QString("%1 after %2").arg(sent).arg(sentAtStop)));
        QVERIFY(sent < records);
        const QByteArray last = vireo.requests().last();
        QCOMPARE(uint8_t(last[0]), uint8_t(code));
        QCOMPARE(last.size(), recordSize);
        verifyExchangesComplete();
    }

    // The download itself is whole; the EEPROM record it would go on with
    // is part of the transfer and is not sent.
    void stopBeforeTheEepromRecord()
    {
        setCommand(job, 1);
        loadTransfer(job, pattern(200), 256);
        job.eepromAfterDownload = true;
        vireo.injectFault(Fault::DelayedReply, 0); // handshake
        vireo.injectFault(Fault::DelayedReply, 0); // information record
        vireo.injectFault(Fault::DelayedReply, 300);
        startJob(RWthread::CmdDownload);
        QTRY_COMPARE(sentRecords(0x20, 260).size(), 1);
        worker->requestStop();
        QTRY_VERIFY_WITH_TIMEOUT(!worker->isBusy(), 10000);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(probe->texts, (QStringList{"log:下载完成!", StopText}));
        QCOMPARE(vireo.memory().flash.left(200), pattern(200));
        QCOMPARE(vireo.requests().size(), 3);
        verifyExchangesComplete();
    }

    // The programmer goes on erasing whatever the worker does, and a later
    // command would take its progress replies for its own: the erase is
    // read to its end.
    void eraseRunsToItsEnd()
    {
        setCommand(job, 8, 5); // KM2A4362: 32 steps
        job.totalSteps = 32;
        vireo.injectFault(Fault::DelayedReply, 200);
        startJob(RWthread::CmdErase);
        QTest::qWait(50);
        worker->requestStop();
        QTRY_VERIFY_WITH_TIMEOUT(!worker->isBusy(), 10000);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(probe->texts, QStringList{"log:擦除完成!"});
        QTRY_COMPARE(probe->eraseOk, 1);
        QCOMPARE(vireo.reportsRead(), 33);
    }

    // A stop asked for while idle belongs to no command.
    void laterCommandRunsWhole()
    {
        worker->requestStop();
        setCommand(job, 1);
        loadTransfer(job, pattern(1000), 256);
        startJob(RWthread::CmdDownload);
        QTRY_VERIFY_WITH_TIMEOUT(!worker->isBusy(), 10000);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(probe->texts, QStringList{"log:下载完成!"});
        QCOMPARE(vireo.memory().flash.left(1000), pattern(1000));
    }

    // A programmer that stops answering holds the destructor for the short
    // grace it gives a record in flight, not for the reply time-out.
    void destroyedWhileProgrammerSilent()
    {
        setTiming(*worker, &RWthread::Timing::reply, 30000);
        setCommand(job, 1);
        loadTransfer(job, pattern(30 * 256), 256);
        for (int i = 0; i < 4; ++i)
            vireo.injectFault(Fault::DelayedReply, 0);
        vireo.injectFault(Fault::NoReply); // the third record
        startJob(RWthread::CmdDownload);
        QTRY_COMPARE(sentRecords(0x20, 260).size(), 3);
        QElapsedTimer clock;
        clock.start();
        worker.reset();
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(sentRecords(0x20, 260).size(), 3);
    }
};

QTEST_GUILESS_MAIN(TestWorkerStop)
#include "tst_workerstop.moc"
