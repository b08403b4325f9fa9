// The worker end to end against the emulated programmer: every command, the
// record sequences of the transfers, and the failure texts.
#include "emulators/emulatedvireo.h"
#include "testbytes.h"
#include "vireo/rwthread.h"
#include "workerprobe.h"
#include "workerrecords.h"

#include <QElapsedTimer>
#include <QtTest>
#include <atomic>
#include <memory>

using emu::Fault;

// Runs whole worker commands against the emulated programmer and checks three things: what the
// worker signalled, what it sent and what the programmer's memory holds afterwards. A case fills
// job, starts it through runCommand or startJob, then reads probe for texts and progress and vireo
// for requests and memory. The command number picks the worker's routine, while the operation byte
// put into job goes to the programmer; a blank check, for instance, is command 1 with operation 9.
// The emulator is one instance shared by all cases, so init resets it and builds a new worker,
// probe and job before each case and each data row.
class TestRWthread : public QObject
{
    Q_OBJECT

    emu::EmulatedVireo &vireo = emu::EmulatedVireo::instance();
    std::unique_ptr<RWthread> worker;
    std::unique_ptr<WorkerProbe> probe;
    VireoCommandJob job; // the next command's records, image and flags

    // Returns without waiting for the command. Apart from the command number job stays as the case
    // left it, so a second start repeats the same record and image.
    void startJob(int command)
    {
        job.command = command;
        worker->startCommand(job);
    }

    void runCommand(int command)
    {
        startJob(command);
        // The wait runs the event loop. If it times out, the macro leaves only this helper, and
        // the calling case goes on to its own checks.
        QTRY_VERIFY_WITH_TIMEOUT(!worker->isBusy(), 30000);
        // The worker can turn idle while its last signals are still queued for this thread; they
        // are delivered here, before the caller compares texts.
        QCoreApplication::sendPostedEvents();
    }

    // Data records share their code with shorter requests, and the length tells them apart: even
    // an IAP record holds code, sequence byte and 64 data bytes, at least 66 in all, so the bound
    // of 60 lets it through.
    QList<QByteArray> sentRecords(uint8_t code) const
    {
        QList<QByteArray> records;
        for (const QByteArray &r : vireo.requests())
            if (uint8_t(r[0]) == code && r.size() > 60)
                records << r;
        return records;
    }

    QByteArray sequenceBytes(uint8_t code) const
    {
        QByteArray seq;
        for (const QByteArray &r : sentRecords(code))
            seq += r[1];
        return seq;
    }

private slots:
    // Qt Test calls this before every test function and every data row. The reset has to precede
    // the open, because some cases leave the programmer unplugged.
    void init()
    {
        job = VireoCommandJob();
        vireo.reset();
        worker = std::make_unique<RWthread>();
        // Short waits keep the time-out cases quick. A case that needs a longer one raises a
        // single field through setTiming(*worker, ...).
        worker->setTiming({300, 300, 300, 10, 10, 20});
        probe = std::make_unique<WorkerProbe>(worker.get());
        worker->start();
        HidHandle device = HidDevice::open();
        QVERIFY(device);
        worker->setHidHandle(device);
    }

    // Some cases have already destroyed the worker; reset() on an empty pointer then does nothing.
    void cleanup()
    {
        probe.reset();
        worker.reset();
    }

    void blankCheck()
    {
        setCommand(job, 9);
        runCommand(1);
        QCOMPARE(probe->texts, QStringList{"log:当前芯片为空片!"});

        // This is a local copy, so a change reaches the programmer only through setMemory.
        emu::VireoMemory memory = vireo.memory();
        memory.flash = pattern(16);
        vireo.setMemory(memory);
        probe->clear();
        runCommand(1);
        QCOMPARE(probe->texts, QStringList{"log:当前芯片为非空片!"});
    }

    void eraseSteps_data()
    {
        QTest::addColumn<int>("replies");
        QTest::addColumn<int>("progressCount");
        // -1 leaves the number of replies to the emulator. One progress value comes at the start
        // and one with each reply, so 32 steps give 33 values and 40 replies give 41.
        QTest::newRow("as many replies as steps") << -1 << 33;
        QTest::newRow("more replies than steps") << 40 << 41;
    }
    void eraseSteps()
    {
        QFETCH(int, replies);
        QFETCH(int, progressCount);
        vireo.setEraseProgressReplies(replies);
        setCommand(job, 8, 5); // KM2A4362: 32 steps
        job.totalSteps = 32;
        // The download that follows an erase must find the worker idle.
        std::atomic<int> busyAtEraseOk{-1};
        // The direct connection runs the lambda inside the emit, so it sees the busy state of that
        // very moment; a queued one would look later and could miss a signal sent too early. The
        // flag is atomic because the emitting thread may be another one, and -1 means not called
        // yet.
        connect(
            worker.get(), &RWthread::eraseOkSignal, this,
            [this, &busyAtEraseOk] { busyAtEraseOk = worker->isBusy(); }, Qt::DirectConnection);
        runCommand(2);
        // The signal comes after the worker has turned idle, so runCommand may return before it;
        // hence the further waits.
        QTRY_COMPARE(busyAtEraseOk.load(), 0);
        QTRY_COMPARE(probe->eraseOk, 1);
        QCOMPARE(probe->texts, QStringList{"log:擦除完成!"});
        QCOMPARE(probe->progress.size(), progressCount);
        QCOMPARE(probe->progress.at(1), 1.0 / 32);
        QCOMPARE(probe->progress.last(), 1.0);
        // With 40 replies to 32 steps a plain ratio would climb to 40 / 32 = 1.25, so the value
        // has to be capped.
        for (qreal p : probe->progress)
            QVERIFY(p <= 1.0);
    }

    void downloadRecords_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("bigFlash");
        QTest::addColumn<QByteArray>("sequence");
        QTest::addColumn<int>("lastDataBytes");
        // Full records of 256 bytes count up from 00, and the remainder follows in a last record
        // marked ff, even when it is empty: 300 bytes give one full record and 44 bytes, 512 give
        // two full ones and none.
        QTest::newRow("300, short last record")
            << 300 << false << QByteArray::fromHex("00ff") << 44;
        QTest::newRow("512, empty last record")
            << 512 << false << QByteArray::fromHex("0001ff") << 0;
        // The big flash model takes one record more for the same 300 bytes, and the last one still
        // carries the 44 remaining bytes.
        QTest::newRow("300, big flash") << 300 << true << QByteArray::fromHex("0001ff") << 44;
        QTest::newRow("256, one record") << 256 << false << QByteArray::fromHex("00ff") << 0;
    }
    void downloadRecords()
    {
        QFETCH(int, size);
        QFETCH(bool, bigFlash);
        QFETCH(QByteArray, sequence);
        QFETCH(int, lastDataBytes);
        const QByteArray image = pattern(size);
        setCommand(job, 1);
        loadTransfer(job, image, 256);
        job.bigFlashModel = bigFlash;
        job.onlineDownload = true;
        runCommand(3);

        QCOMPARE(probe->texts, QStringList{"log:下载完成!"});
        QCOMPARE(sequenceBytes(0x20).toHex(), sequence.toHex());
        const QList<QByteArray> records = sentRecords(0x20);
        const QByteArray last = records.last();
        // Code, sequence byte, 256 data bytes and a two-byte CRC make 260, however little data the
        // last record holds.
        QCOMPARE(last.size(), 260);
        // For 300 bytes the tail starts at 300 / 256 * 256 = 256 and is 44 bytes long; the other
        // 212 must be zero. For 512 the tail is empty and the whole block is zero.
        const QByteArray tail = image.mid((size / 256) * 256, lastDataBytes);
        QCOMPARE(last.mid(2, lastDataBytes), tail);
        QCOMPARE(last.mid(2 + lastDataBytes, 256 - lastDataBytes),
                 QByteArray(256 - lastDataBytes, '\0'));
        // The CRC covers the padded block of 256 bytes, not just the image bytes in it, and goes
        // out low byte first.
        const uint16_t crc = crcOf(last.mid(2, 256));
        QCOMPARE(uint8_t(last[258]), uint8_t(crc & 0xFF));
        QCOMPARE(uint8_t(last[259]), uint8_t(crc >> 8));
        // A download reports one value per data record, from 0.0 for the first to 1.0 for the
        // last.
        QCOMPARE(probe->progress.size(), records.size());
        QCOMPARE(probe->progress.first(), 0.0);
        QCOMPARE(probe->progress.last(), 1.0);
        QCOMPARE(vireo.memory().flash.left(size), image);
        QCOMPARE(vireo.memory().lastInfo, QByteArray(reinterpret_cast<char *>(job.infoRecord), 52));
    }

    // An information record with many flag bytes no longer fits one report.
    void escapedInformationRecordArrivesWhole()
    {
        const QByteArray image = pattern(100);
        setCommand(job, 2);
        loadTransfer(job, image, 256);
        // Fills the record from offset 23 to its end at 52. Each 0x7E takes two bytes once
        // escaped, so the 52 bytes grow to at least 81, while a report carries 63 bytes of a
        // frame.
        memset(job.infoRecord + 23, 0x7E, 29);
        runCommand(3);
        QCOMPARE(probe->texts, QStringList{"log:下载完成!"});
        QCOMPARE(vireo.memory().offlineInfo,
                 QByteArray(reinterpret_cast<char *>(job.infoRecord), 52));
        QCOMPARE(vireo.memory().offlineImage, image);
    }

    // The window may change the model and EEPROM boxes while a download
    // runs; the download goes on with the job it started with.
    void optionsTakenAtStart()
    {
        const QByteArray image = pattern(300);
        setCommand(job, 1);
        loadTransfer(job, image, 256);
        // The reply time has to outlast the 1500 of the delayed handshake, or the download would
        // time out. The delay is what leaves room for the second start.
        setTiming(*worker, &RWthread::Timing::reply, 5000);
        vireo.injectFault(Fault::DelayedReply, 1500); // the handshake
        startJob(3);
        QTest::qWait(50);
        QVERIFY(worker->isBusy());
        // A start refused as busy leaves the running command's copy alone.
        job.bigFlashModel = true;
        job.eepromAfterDownload = true;
        worker->startCommand(job);
        QTRY_VERIFY_WITH_TIMEOUT(!worker->isBusy(), 30000);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(probe->texts, (QStringList{"log:正在执行中，请稍等！", "busy:正在执行中，请稍等！",
                                            "log:下载完成!"}));
        // 300 bytes for a big flash model would have given 0001ff, so this shows that the first
        // job's flag held. The EEPROM flag set late must likewise bring no long 0xFC request.
        QCOMPARE(sequenceBytes(0x20).toHex(), QByteArray("00ff"));
        QCOMPARE(sentRecords(0xFC).size(), 0);
    }

    void eepromAfterDownload_data()
    {
        QTest::addColumn<bool>("writeData");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("eeprom");
        // The erase flag is set in all three rows: data to write takes precedence over it, and
        // without data the erase happens only after an online download. Erased EEPROM reads as
        // zeros, untouched EEPROM as 0xFF.
        QTest::newRow("data after the image")
            << true << true << "log:更新EEPROM下载成功!" << pattern(256, 5);
        QTest::newRow("erase after online")
            << false << true << "log:EEPROM擦除成功!" << QByteArray(256, '\0');
        QTest::newRow("no erase when offline")
            << false << false << QString() << QByteArray(256, char(0xFF));
    }
    void eepromAfterDownload()
    {
        QFETCH(bool, writeData);
        QFETCH(bool, online);
        QFETCH(QString, text);
        QFETCH(QByteArray, eeprom);
        setCommand(job, online ? 1 : 2);
        loadTransfer(job, pattern(300), 256);
        memcpy(job.eepromData, pattern(256, 5).constData(), 256);
        job.eepromAfterDownload = writeData;
        job.eraseEepromAfterDownload = true;
        job.onlineDownload = online;
        runCommand(3);
        QStringList expected{"log:下载完成!"};
        if (!text.isEmpty())
            expected << text;
        QCOMPARE(probe->texts, expected);
        QCOMPARE(vireo.memory().eeprom.toHex(), eeprom.toHex());
        // An erase after the download does not turn a later update into one.
        probe->clear();
        // The new job clears both EEPROM flags, so an erase here could only come from something
        // the worker kept. Pattern 7 differs from the 5 used above, so data left from the download
        // would not pass for the update.
        job = VireoCommandJob();
        setCommand(job, 13);
        memcpy(job.eepromData, pattern(256, 7).constData(), 256);
        runCommand(6);
        QCOMPARE(probe->texts, QStringList{"log:更新EEPROM下载成功!"});
        QCOMPARE(vireo.memory().eeprom, pattern(256, 7));
    }

    void firmwareRecords_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QByteArray>("sequence");
        // Firmware records count from 01, and the last is marked ff. Unlike a download, an exact
        // multiple gets no empty record at the end: 2048 bytes make two records, 1024 a single
        // one.
        QTest::newRow("2500") << 2500 << QByteArray::fromHex("0102ff");
        QTest::newRow("2048") << 2048 << QByteArray::fromHex("01ff");
        QTest::newRow("1024") << 1024 << QByteArray::fromHex("ff");
        // The sequence byte is the step's low byte: record 255 carries 0xFF
        // like the last one, record 256 carries 0x00.
        QByteArray long300;
        for (int step = 1; step < 300; ++step)
            long300 += char(step & 0xFF);
        long300 += char(0xFF);
        QTest::newRow("300 records") << 300 * 1024 << long300;
    }
    void firmwareRecords()
    {
        QFETCH(int, size);
        QFETCH(QByteArray, sequence);
        const QByteArray image = pattern(size);
        setCommand(job, 254);
        loadTransfer(job, image, 1024);
        runCommand(8);
        QCOMPARE(probe->texts, QStringList{"log:Vireo更新完成!"});
        QCOMPARE(sequenceBytes(0xF2).toHex(), sequence.toHex());
        // The last record is padded to full length too: code, sequence byte, 1024 data bytes and
        // CRC make 1028, though only 452 of 2500 bytes are left for it.
        QCOMPARE(sentRecords(0xF2).last().size(), 1028);
        QCOMPARE(probe->progress.last(), 1.0);
        // Progress starts at one record done, not at 0.0 as in a download; three records begin
        // with 1/3.
        QCOMPARE(probe->progress.first(), 1.0 / sequence.size());
        QCOMPARE(vireo.memory().firmware, image);
    }

    void iapRecords()
    {
        const QByteArray image = pattern(100);
        setIapCommand(job, 10, 5);
        loadTransfer(job, image, 64);
        runCommand(9);
        QCOMPARE(probe->texts, QStringList{"box:MCU IAP升级完成!"});
        // 100 bytes are 64 and 36. The last 36 go out twice, first as record 01 and again as ff,
        // with the same padding, and the stored image must still hold them only once.
        QCOMPARE(sequenceBytes(0x20).toHex(), QByteArray("0001ff"));
        const QList<QByteArray> records = sentRecords(0x20);
        QCOMPARE(records[1].mid(2, 64), records[2].mid(2, 64));
        QCOMPARE(records[2].mid(2, 36), image.mid(64));
        QCOMPARE(vireo.memory().iapImage, image);
        QCOMPARE(vireo.memory().iapOperation, 10);
    }

    void readBacks()
    {
        emu::VireoMemory memory = vireo.memory();
        memory.rollingCode = 0x12345678;
        memory.serialNumber = QByteArray::fromHex("0102030405060708");
        memory.offlineImage = pattern(1000);
        memory.eeprom = pattern(256, 9);
        vireo.setMemory(memory);

        // The probe is not cleared between these three commands, so their texts add up in the
        // order they ran.
        setCommand(job, 7);
        runCommand(4);
        setCommand(job, 6);
        runCommand(5);
        runCommand(10);
        const QString crc =
            QStringLiteral("%1").arg(crcOf(pattern(1000)), 4, 16, QLatin1Char('0')).toUpper();
        QCOMPARE(probe->texts, (QStringList{"log:滚码值：12 34 56 78", "log:校验和：" + crc,
                                            "sn:01 02 03 04 05 06 07 08"}));

        probe->clear();
        setCommand(job, 12);
        runCommand(7);
        QCOMPARE(probe->texts.size(), 2);
        // mid(4) drops the probe's "log:" prefix. The 256 bytes are shown 16 to a line.
        const QStringList lines = probe->texts[0].mid(4).split("\r\n");
        QCOMPARE(lines.size(), 17); // 16 lines and the empty rest after the last "\r\n"
        QCOMPARE(lines[0], pattern(256, 9).left(16).toHex(' ').toUpper());
        QCOMPARE(probe->texts[1], QString("log:EEPROM读取完成!"));
    }

    void eepromUpdate()
    {
        setCommand(job, 13);
        memcpy(job.eepromData, pattern(256, 3).constData(), 256);
        runCommand(6);
        QCOMPARE(probe->texts, QStringList{"log:更新EEPROM下载成功!"});
        QCOMPARE(vireo.memory().eeprom, pattern(256, 3));
    }

    void version_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("reported");
        // The stored word holds the version as decimal digits in hex: 0x0142 is version 142. A
        // digit above 9, as in 0x014A, makes it unreadable, and 0 is reported instead of no signal
        // at all.
        QTest::newRow("142") << 0x0142 << 142;
        QTest::newRow("hex letter") << 0x014A << 0;
    }
    void version()
    {
        QFETCH(int, stored);
        QFETCH(int, reported);
        emu::VireoMemory memory = vireo.memory();
        memory.firmwareVersion = uint16_t(stored);
        vireo.setMemory(memory);
        runCommand(11);
        QCOMPARE(probe->versions, QList<int>{reported});
        QCOMPARE(worker->firmwareVersion(), reported);
        QVERIFY(probe->texts.isEmpty());
    }

    void flashRead()
    {
        emu::VireoMemory memory = vireo.memory();
        memory.flash = pattern(1024, 4);
        vireo.setMemory(memory);
        // 0x300 is 3 * 256, the offset of the fourth and last block, so four blocks and 1024 bytes
        // are expected, not 768.
        vireo.setFlashReadLength(0x300);
        setCommand(job, 14);
        runCommand(12);
        QVERIFY(probe->texts.isEmpty());
        QCOMPARE(probe->flashBlocks.size(), 4);
        QCOMPARE(worker->flashBytesRead(), 1024);
        for (int block = 0; block < 4; ++block) {
            const QByteArray data = probe->flashBlocks[block];
            // Each block arrives in a buffer of 2048 bytes whatever it holds. The length stands at
            // offset 3, low byte first (0x0300 as 00 03), and the 256 data bytes start at offset
            // 5.
            QCOMPARE(data.size(), 2048);
            QCOMPARE(data.left(2), QByteArray::fromHex("0e02"));
            QCOMPARE(data.mid(3, 2), QByteArray::fromHex("0003"));
            QCOMPARE(data.mid(5, 256), pattern(1024, 4).mid(block * 256, 256));
        }
    }

    void offlineCheckMode()
    {
        setCommand(job, 15);
        loadTransfer(job, pattern(10), 256);
        runCommand(13);
        QCOMPARE(probe->texts,
                 (QStringList{"log:进入脱机校验模式成功！",
                              "box:进入脱机校验模式成功！\n\"更新离线数据\"可退出此模式"}));
        QVERIFY(vireo.memory().offlineCheckMode);
    }

    void busyAndUnknownCommands()
    {
        // The delay keeps the first command running when the second start comes, yet stays below
        // the reply time of 300, so the blank check still succeeds and its text follows the
        // refusal.
        vireo.injectFault(Fault::DelayedReply, 200);
        setCommand(job, 9);
        startJob(1);
        startJob(2);
        QTRY_VERIFY(!worker->isBusy());
        QCoreApplication::sendPostedEvents();
        QCOMPARE(probe->texts, (QStringList{"log:正在执行中，请稍等！", "busy:正在执行中，请稍等！",
                                            "log:当前芯片为空片!"}));
        // These numbers lie just outside the commands 1 to 13. The worker must not stay busy for a
        // command it has no routine for, so it is checked at once, without waiting.
        for (int command : {0, 14}) {
            startJob(command);
            QVERIFY(!worker->isBusy());
        }
    }

    // The busy refusal is told after the lock is let go: a slot connected
    // directly that asks isBusy() gets its answer instead of a deadlock.
    void busySignalsOutsideTheLock()
    {
        // A plain bool is enough: the refusal is signalled from within startCommand, in this
        // thread, and the slot has run by the time startJob returns.
        bool answeredBusy = false;
        connect(
            worker.get(), &RWthread::sendBusy, this, [&] { answeredBusy = worker->isBusy(); },
            Qt::DirectConnection);
        vireo.injectFault(Fault::DelayedReply, 200);
        setCommand(job, 9);
        startJob(RWthread::CmdBlankCheck);
        startJob(RWthread::CmdBlankCheck);
        QVERIFY(answeredBusy);
        QTRY_VERIFY(!worker->isBusy());
    }

    // The version query's settling pause gives way to a stop or the end of
    // the worker at once.
    void versionPauseInterrupted()
    {
        setTiming(*worker, &RWthread::Timing::versionDelay, 60000);
        startJob(RWthread::CmdFirmwareVersion);
        // Gives the worker time to enter its pause, so that the stop interrupts the pause itself.
        QTest::qWait(50);
        QElapsedTimer clock;
        clock.start();
        worker->requestStop();
        QTRY_VERIFY_WITH_TIMEOUT(!worker->isBusy(), 1000);
        QVERIFY(clock.elapsed() < 1000);
        // The stop comes before the query, so nothing may have gone out to the programmer.
        QVERIFY(vireo.requests().isEmpty());

        // The same worker must take a new command after a stop. This time its destructor has to
        // cut the pause short, and the clock measures how long reset() holds this thread.
        startJob(RWthread::CmdFirmwareVersion);
        QTest::qWait(50);
        clock.restart();
        worker.reset();
        QVERIFY(clock.elapsed() < 1000);
    }

    // One case per failure path: the fault, the command, where the text goes.
    void failures_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("operation");
        QTest::addColumn<int>("fault"); // -1: device pulled before the request
        QTest::addColumn<QStringList>("texts");
        const int noReply = int(Fault::NoReply), badFcs = int(Fault::BadFcs),
                  status = int(Fault::BadStatus);
        QTest::newRow("blank: send")
            << 1 << 9 << -1 << QStringList{"log:查空失败！", "box:查空失败！"};
        QTest::newRow("blank: status") << 1 << 9 << status << QStringList{"log:查空操作失败!"};
        QTest::newRow("blank: crc") << 1 << 9 << badFcs << QStringList{"log:查空操作CRC校验失败!"};
        QTest::newRow("blank: time-out")
            << 1 << 9 << noReply << QStringList{"log:查空接收返回超时！"};
        QTest::newRow("erase: time-out")
            << 2 << 8 << noReply << QStringList{"log:擦除接收返回超时！"};
        QTest::newRow("download: send")
            << 3 << 1 << -1 << QStringList{"log:更新失败！", "box:更新失败！"};
        QTest::newRow("download: handshake status")
            << 3 << 1 << status << QStringList{"log:在线下载握手失败!"};
        QTest::newRow("download: handshake time-out")
            << 3 << 1 << noReply << QStringList{"log:在线下载握手超时!"};
        QTest::newRow("rolling: crc")
            << 4 << 7 << badFcs << QStringList{"log:读取滚码值CRC校验失败！"};
        QTest::newRow("checksum: time-out")
            << 5 << 6 << noReply << QStringList{"log:读校验和超时!"};
        QTest::newRow("eeprom: handshake status")
            << 6 << 13 << status << QStringList{"log:更新EEPROM握手失败!"};
        // A damaged handshake reply is not reported as a CRC error here: the worker reads on,
        // nothing more arrives, and the text is that of the time-out.
        QTest::newRow("eeprom: crc re-reads")
            << 6 << 13 << badFcs << QStringList{"log:更新EEPROM回读超时!"};
        QTest::newRow("eeprom read: status")
            << 7 << 12 << status << QStringList{"log:回读取EEPROM失败!"};
        QTest::newRow("eeprom read: time-out")
            << 7 << 12 << noReply << QStringList{"log:回读取EEPROM超时!"};
        QTest::newRow("firmware: send, log only")
            << 8 << 254 << -1 << QStringList{"log:Vireo固件升级失败！"};
        QTest::newRow("firmware: handshake crc")
            << 8 << 254 << badFcs << QStringList{"log:Vireo CRC握手失败!"};
        QTest::newRow("iap: handshake, boxed")
            << 9 << 10 << noReply << QStringList{"box:MCU IAP升级握手回读超时！"};
        QTest::newRow("sn: status") << 10 << 0 << status << QStringList{"box:获取SN码失败!"};
        QTest::newRow("sn: time-out") << 10 << 0 << noReply << QStringList{"box:获取SN码超时！"};
        // A failed version query gives no text, and failures() checks that it reports no version
        // either.
        QTest::newRow("version: silent") << 11 << 0 << noReply << QStringList{};
        QTest::newRow("flash: send")
            << 12 << 14 << -1
            << QStringList{"log:read flash data error！", "box:read flash data error！"};
        QTest::newRow("flash: other code")
            << 12 << 14 << int(Fault::WrongCode)
            << QStringList{"log:read flash data error！", "box:read flash data error！"};
        // A valid frame without the data its operation carries.
        const int shortReply = int(Fault::ShortReply);
        QTest::newRow("blank: short")
            << 1 << 9 << shortReply << QStringList{"log:查空操作CRC校验失败!"};
        QTest::newRow("rolling: short")
            << 4 << 7 << shortReply << QStringList{"log:读取滚码值CRC校验失败！"};
        QTest::newRow("checksum: short")
            << 5 << 6 << shortReply << QStringList{"log:读校验和CRC校验失败!"};
        QTest::newRow("sn: short") << 10 << 0 << shortReply << QStringList{"box:获取SN码失败!"};
        QTest::newRow("version: short, silent") << 11 << 0 << shortReply << QStringList{};
        QTest::newRow("flash: short")
            << 12 << 14 << shortReply
            << QStringList{"log:read flash data error！", "box:read flash data error！"};
        QTest::newRow("offline check: time-out")
            << 13 << 15 << noReply
            << QStringList{"log:进入脱机校验模式失败！", "box:进入脱机校验模式失败！"};
    }
    void failures()
    {
        QFETCH(int, command);
        QFETCH(int, operation);
        QFETCH(int, fault);
        QFETCH(QStringList, texts);
        setCommand(job, uint8_t(operation));
        // The record size follows the command as in the successful transfers: 1024 for firmware,
        // 64 for IAP, 256 otherwise. Commands without a transfer get an image as well, which must
        // not change their failure.
        loadTransfer(job, pattern(600), command == 8 ? 1024 : command == 9 ? 64 : 256);
        // init has already opened the device, so pulling it here makes the first write fail, not
        // the open.
        if (fault < 0)
            vireo.setPresent(false);
        else
            vireo.injectFault(Fault(fault));
        runCommand(command);
        QCOMPARE(probe->texts, texts);
        QCOMPARE(probe->versions, QList<int>{});
    }

    // The programmer refuses an operation it does not know with code and
    // status alone: that is the operation's failure, not a broken reply.
    void refusalWithoutData()
    {
        setCommand(job, 99);
        runCommand(1);
        QCOMPARE(probe->texts, QStringList{"log:查空操作失败!"});
    }

    void wrongCodeReopensAndRereads()
    {
        vireo.injectFault(Fault::WrongCode);
        setCommand(job, 7);
        runCommand(4);
        // The fault spoils one reply only. The programmer is opened again, and the next read
        // brings the rolling code the emulator holds after its reset.
        QCOMPARE(probe->initUsb, 1);
        QCOMPARE(probe->texts, QStringList{"log:滚码值：" + QString("12 34 56 78")});

        // A flash block of another code ends the read, and the programmer is
        // opened again all the same.
        probe->clear();
        vireo.injectFault(Fault::WrongCode);
        setCommand(job, 14);
        runCommand(12);
        QCOMPARE(probe->initUsb, 1);
    }

    void splitReplies()
    {
        // One report must hold a plain reply; the accumulating reader waits for the rest.
        vireo.injectFault(Fault::SplitReply);
        setCommand(job, 9);
        runCommand(1);
        QCOMPARE(probe->texts, QStringList{"log:查空操作CRC校验失败!"});

        probe->clear();
        vireo.injectFault(Fault::SplitReply);
        setCommand(job, 12);
        runCommand(7);
        // Only the last text is compared, because a successful read puts the dump before it.
        QCOMPARE(probe->texts.last(), QString("log:EEPROM读取完成!"));
    }

    void deviceGoneMidTransfer()
    {
        setCommand(job, 1);
        loadTransfer(job, pattern(2000), 256);
        // A data record of 260 bytes takes at least 264 as a frame with its flags and FCS, thus
        // five reports or more. Command and information record use one each, so the device goes
        // after four reports of the first data record.
        vireo.removeAfterReports(6); // command, info record, part of the first data record
        runCommand(3);
        QCOMPARE(probe->texts, (QStringList{"log:更新失败！", "box:更新失败！"}));
    }

    void deviceGoneWhileWaiting()
    {
        // With a reply time this long, an end within 10000 can only come from the removal and not
        // from the time-out.
        setTiming(*worker, &RWthread::Timing::reply, 20000);
        vireo.injectFault(Fault::NoReply);
        setCommand(job, 9);
        startJob(1);
        QTest::qWait(50);
        vireo.setPresent(false);
        QElapsedTimer clock;
        clock.start();
        QTRY_VERIFY_WITH_TIMEOUT(!worker->isBusy(), 30000);
        QVERIFY(clock.elapsed() < 10000); // the read ends at once, not after its time-out
        QCoreApplication::sendPostedEvents();
        // The request had gone out before the device was pulled, so the text is the one for a
        // missing reply, not the one for a failed send.
        QCOMPARE(probe->texts, QStringList{"log:查空接收返回超时！"});
    }

    void stopKeepsTheCommand()
    {
        vireo.injectFault(Fault::DelayedReply, 150);
        setCommand(job, 1);
        loadTransfer(job, pattern(600), 256);
        startJob(3);
        worker->stopLoop();
        // Outlasts the delayed reply of 150, so the worker has something to go on with and must
        // hold back because of the stop alone.
        QTest::qWait(400);
        QVERIFY(worker->isBusy());
        QVERIFY(worker->currentState() > 0);
        const int requests = vireo.requests().size();
        QTest::qWait(100);
        QCOMPARE(vireo.requests().size(), requests); // paused: nothing more goes out
        worker->resumeLoop();
        QTRY_VERIFY_WITH_TIMEOUT(!worker->isBusy(), 10000);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(probe->texts, QStringList{"log:下载完成!"});
    }

    // The GUI thread never waits for a device read, and a worker being
    // destroyed does not sit out its read.
    void neverBlocksTheCaller()
    {
        setTiming(*worker, &RWthread::Timing::reply, 20000);
        vireo.injectFault(Fault::NoReply);
        setCommand(job, 9);
        startJob(1);
        QTest::qWait(50);
        QElapsedTimer clock;
        clock.start();
        // The worker sits in a read of up to 20000 here. The query and the refused start both have
        // to return without waiting for that read to end.
        QVERIFY(worker->isBusy());
        startJob(1);
        QVERIFY(clock.elapsed() < 1000);
        worker.reset();
        QVERIFY(clock.elapsed() < 5000);
    }

    // Frames whose stuffed length falls just below, on and above report sizes.
    void reportFragmentation_data()
    {
        QTest::addColumn<int>("encodedLength");
        // A report carries 63 bytes of a frame: 62 and 63 need one report, 64, 125 and 126 need
        // two, 127 and 189 need three.
        for (int n : {62, 63, 64, 125, 126, 127, 189})
            QTest::newRow(qPrintable(QString::number(n))) << n;
    }
    void reportFragmentation()
    {
        QFETCH(int, encodedLength);
        worker.reset();
        // Payload of code 0x55 (ignored by the programmer) with escaped bytes
        // chosen so the frame has the asked length: flags 2, FCS 2.
        QByteArray payload;
        int length = 0;
        // The FCS depends on the payload and may itself need escaping, so a length cannot be
        // planned exactly. Each attempt changes the filler byte, aims up to two bytes shorter and,
        // when odd, mixes in flag bytes, until the encoded frame fits.
        for (int attempt = 0; attempt < 64; ++attempt) {
            payload = QByteArray(1, char(0x55));
            const int target = encodedLength - 4 - attempt % 3; // FCS may take 2..4 bytes
            // Counts each 0x7E twice, as it will be sent. It is added only while two bytes are
            // still open, so the target is met and not overshot: for 59, the code byte and 29 flag
            // bytes.
            while (payload.size() + payload.count(char(0x7E)) < target)
                payload += (target - payload.size() - payload.count(char(0x7E)) >= 2 && attempt % 2)
                               ? char(0x7E)
                               : char(0x10 + attempt);
            length = encodedFrame(payload).size();
            if (length == encodedLength)
                break;
        }
        // Fails the row when no attempt hit the length, so that another length is not tested under
        // its name.
        QCOMPARE(length, encodedLength);
        FrameLink link;
        link.setDevice(HidDevice::open());
        const int before = vireo.reportsWritten();
        QVERIFY(link.writeLongFrame(reinterpret_cast<const uint8_t *>(payload.constData()),
                                    size_t(payload.size())));
        // Rounds up: 63 bytes give 125 / 63 = 1 report, 64 give 126 / 63 = 2.
        QCOMPARE(vireo.reportsWritten() - before, (encodedLength + 62) / 63);
        QCOMPARE(vireo.requests().last(), payload);
    }
};

// Sets up a QCoreApplication without a GUI; the QTRY waits and the signals queued from the worker
// need its event loop.
QTEST_GUILESS_MAIN(TestRWthread)
#include "tst_rwthread.moc"
