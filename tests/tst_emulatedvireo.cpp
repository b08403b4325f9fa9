// The emulated programmer, driven through the raw hid_* calls the tool uses,
// and its own frame codec checked byte for byte. The PC side here uses the
// tool's codec, so the two codecs check each other.
#include "emulators/emulatedvireo.h"
#include "emulators/vireowire.h"
#include "testbytes.h"
#include "vireo/frame.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>
#include <hidapi/hidapi.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>

using emu::EmulatedVireo;
using emu::Fault;
using emu::VireoMemory;

// Exercises the emulated programmer from the PC side: requests are framed with the tool's codec,
// cut into HID reports, written with hid_write and answered through hid_read_timeout. Free helpers
// build records, move frames and run whole transfers, while the test slots compare the replies
// with the memory, request list and counters the emulator exposes. The emulator is one shared
// instance, so its state is reset and a new handle opened before a test runs. A first group of
// tests checks the emulator's own checksums, encoder and reader against fixed bytes. Multi-step
// operations need their order kept: command, header if there is one, then data records.
Q_DECLARE_METATYPE(emu::Fault)

namespace {

constexpr unsigned short Vid = 0x0483;
constexpr unsigned short Pid = 0x5750;

// Returns the same instance that the hid_* calls reach, which is why a test can write through a
// handle and then inspect the result here.
EmulatedVireo &vireo()
{
    return EmulatedVireo::instance();
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Builds the nine-byte command record, with the operation at index 2, the model at index 4 and
// 0x26 between the fields. simpleRequests() shows that a longer record or a wrong separator is
// answered with status 1, so the length and layout matter.
QByteArray command(int op, int model = 1)
{
    return bytes({0x1E, 0x26, op, 0x26, model, 0x26, 40, 0x01, 0x01});
}

// Uses the tool's CRC rather than emu::crc16Xmodem, so a record is accepted when the two
// implementations agree.
uint16_t xmodem(const QByteArray &data)
{
    return frame::crc16Xmodem(reinterpret_cast<const uint8_t *>(data.constData()),
                              size_t(data.size()));
}

// Low byte first: 0x31C3 is appended as C3 31.
void appendLe16(QByteArray &out, uint16_t value)
{
    out.append(char(value & 0xFF));
    out.append(char(value >> 8));
}

// code, sequence, data, CRC of the data
QByteArray dataRecord(int code, int sequence, const QByteArray &data)
{
    // Data starts at index 2, so with 256 data bytes the CRC sits at indexes 258 and 259.
    // corruptRecordsRejected() relies on these positions.
    QByteArray record = bytes({code, sequence}) + data;
    appendLe16(record, xmodem(data));
    return record;
}

// Lays out an outgoing report as a zero report id, a count byte and up to 63 frame bytes, the rest
// staying zero. The count is passed separately from the bytes, and the copy is capped so that it
// can't run past the end of the report.
int writeReport(hid_device *dev, const QByteArray &frameBytes, int count)
{
    unsigned char report[frame::OutReportSize] = {};
    report[1] = uint8_t(count);
    std::memcpy(report + 2, frameBytes.constData(), size_t(qMin(frameBytes.size(), 63)));
    return hid_write(dev, report, sizeof report);
}

// Sends encoded bytes the way the tool does: up to `perReport` a report, back
// to back. Returns the result of every write.
QList<int> sendRaw(hid_device *dev, const QByteArray &frameBytes, int perReport = 63)
{
    QList<int> results;
    for (int at = 0; at < frameBytes.size(); at += perReport) {
        const QByteArray part = frameBytes.mid(at, perReport);
        // The loop goes on after a failed write, so the list has one result per report. removal()
        // depends on that to see which report was the first to fail.
        results.append(writeReport(dev, part, part.size()));
    }
    return results;
}

// True when the reports were all accepted. hid_write returns the number of bytes sent including
// the report id, so a full report gives 65: one id, one count and 63 frame bytes.
bool sendFrame(hid_device *dev, const QByteArray &payload)
{
    const QList<int> results = sendRaw(dev, encodedFrame(payload));
    return std::all_of(results.begin(), results.end(), [](int r) { return r == 65; });
}

// Outcome of one receiveFrame() call. When result is 0 (timeout) or -1 (failure) the payload is
// empty and fcsOk is false, but reports still counts what had arrived by then.
struct Received
{
    int result = 0; // last hid_read_timeout result
    // Unescaped and without the two FCS bytes; it is filled even when the FCS is wrong, so check
    // fcsOk too.
    QByteArray payload;
    bool fcsOk = false;
    int reports = 0;
    // Highest count byte seen, which shows how the emulator cut the frame into reports.
    int largestReport = 0;
};

// Reads reports until one frame is complete, a read times out or fails.
Received receiveFrame(hid_device *dev, int timeoutMs = 1000)
{
    Received rx;
    frame::FrameDecoder decoder;
    decoder.reset();
    for (;;) {
        unsigned char report[65] = {};
        // The timeout applies to one report, not to the whole frame, so a frame of several reports
        // may take longer than timeoutMs in total.
        rx.result = hid_read_timeout(dev, report, sizeof report, timeoutMs);
        if (rx.result <= 0)
            return rx;
        ++rx.reports;
        // Incoming reports have no report id in front: the count is at index 0 and frame bytes
        // fill indexes 1 to 63. That is why a read yields 64 bytes where a write takes 65.
        const int n = report[0];
        rx.largestReport = qMax(rx.largestReport, n);
        for (int i = 1; i <= n && i < 64; ++i) {
            // Returning here drops whatever follows in the same report. Tests that read several
            // replies in a row therefore need each reply to begin in a report of its own.
            if (decoder.feedByte(report[i])) {
                rx.fcsOk = decoder.fcsMatches();
                rx.payload =
                    QByteArray(reinterpret_cast<const char *>(decoder.buffer), decoder.length - 2);
                // The decoder's length includes the FCS, hence the 2 taken off above.
                return rx;
            }
        }
    }
}

// Sends one request and returns the payload of the first frame that comes back. Failures become
// readable text instead of a payload, so a QCOMPARE against expected bytes prints the reason.
// Further replies to the same request stay queued for receiveFrame().
QByteArray transact(hid_device *dev, const QByteArray &request)
{
    if (!sendFrame(dev, request))
        return "write failed";
    const Received rx = receiveFrame(dev);
    if (rx.result <= 0)
        return "no reply";
    return rx.fcsOk ? rx.payload : QByteArray("bad fcs");
}

// 0x1F information record or 0xF1 update record for an image.
QByteArray header(int code, const QByteArray &name, const QByteArray &image, int size)
{
    // Size must be at least 23, since the CRC ends at index 22. The update record is exactly that
    // long, while the information record is zero filled up to 52.
    QByteArray record(size, 0);
    record[0] = char(code);
    // The name has indexes 2 to 17, so up to 16 bytes fit before its length at 18. Replacing as
    // many bytes as the name has keeps the record's size.
    record.replace(2, name.size(), name);
    record[18] = char(name.size());
    // The length field holds 16 bits and longer images wrap: 76805 bytes is 0x12C05, stored as 05
    // 2C.
    record[19] = char(image.size() & 0xFF);
    record[20] = char(image.size() >> 8);
    const uint16_t crc = xmodem(image);
    record[21] = char(crc & 0xFF);
    record[22] = char(crc >> 8);
    return record;
}

// Runs a whole transfer as the tool's worker builds it: command, handshake,
// header, then records cut by the tool's rules (a short chunk is zero padded;
// an image download on a small-flash model ends at the short chunk, other
// transfers repeat it with sequence 0xFF). Returns the replies in order.
QList<QByteArray> runTransfer(hid_device *dev, int op, const QByteArray &image,
                              const QByteArray &headerRecord, bool bigFlash = false)
{
    QList<QByteArray> replies;
    // The command has to come first, because a header that arrives with no transfer started is
    // refused. Refusals don't stop this function; they end up in the returned list for the caller
    // to compare.
    replies << transact(dev, command(op)) << transact(dev, headerRecord);

    const bool firmware = op == 254;
    const bool iap = op == 10 || op == 11;
    const int chunk = firmware ? 1024 : iap ? 64 : 256;
    const int code = firmware ? 0xF2 : 0x20;
    // Number of chunks rounded up: 300 bytes in chunks of 256 give 2, and 512 bytes also give 2.
    const int total = (image.size() + chunk - 1) / chunk;
    // Firmware records are numbered from 1 and the others from 0. Since the loop ends when current
    // reaches total, the others can send one record more than there are chunks: 100 bytes in
    // chunks of 64 go out as sequence 0, 1 and 0xFF, three records for two chunks.
    int current = firmware ? 1 : 0;
    int offset = 0;
    for (;;) {
        QByteArray data(chunk, 0);
        int sequence;
        const int remaining = image.size() - offset;
        if (remaining >= chunk) {
            data = image.mid(offset, chunk);
            offset += chunk;
            // 0xFF marks the last record, but the masked counter also produces it at record 255 of
            // a long image, after which the sequence goes on from 0.
            sequence = current == total ? 0xFF : current & 0xFF;
        } else {
            // The offset isn't moved here, so if the loop runs again it sends the same short chunk
            // once more. With nothing remaining, as after an exact 512 bytes, the record is all
            // zeros.
            data.replace(0, remaining, image.mid(offset));
            if (!firmware && !iap && !bigFlash) {
                sequence = 0xFF;
                // Setting current to total ends the loop below. 300 bytes thus take two records,
                // sequence 0 and 0xFF.
                current = total;
            } else {
                // The big flash path for 300 bytes sends sequence 0, then the 44-byte tail as
                // sequence 1, then the same tail again as 0xFF: three records.
                sequence = current == total ? 0xFF : current & 0xFF;
            }
        }
        replies << transact(dev, dataRecord(code, sequence, data));
        if (total <= current)
            break;
        ++current;
    }
    return replies;
}

// Makes repeatable test data. Because 7 is odd, a full block of 256 bytes contains each byte value
// once, so both bytes that need escaping occur in it. With seed 0x7D, index 0 gives 0x7D and index
// 183 gives 0x7E. The shift by 8 makes neighbouring blocks differ, so swapped or repeated blocks
// show up in a comparison.
QByteArray stuffedPattern(int size, int seed)
{
    QByteArray out(size, 0);
    for (int i = 0; i < size; ++i)
        out[i] = char((i * 7 + seed) ^ (i >> 8)); // hits 0x7D and 0x7E too
    return out;
}

// Lets a unique_ptr own a hidapi handle, so that a test which returns early from a failed check
// still closes it.
struct HandleCloser
{
    void operator()(hid_device *dev) const { hid_close(dev); }
};
using Handle = std::unique_ptr<hid_device, HandleCloser>;

// Returns null when the programmer is absent; callers check this with QVERIFY. Nonblocking mode
// makes a plain hid_read return 0 at once when no report is waiting, which transport() relies on.
Handle openDevice()
{
    Handle dev(hid_open(Vid, Pid, nullptr));
    if (dev)
        hid_set_nonblocking(dev.get(), 1);
    return dev;
}

} // namespace

// Qt Test runs the private slots in order, with init() and cleanup() around each data row as well
// as around tests without rows. A slot whose name ends in _data supplies the rows for the slot it
// is named after.
class TestEmulatedVireo : public QObject
{
    Q_OBJECT

private slots:
    void checksums_data();
    void checksums();
    void frameEncoding_data();
    void frameEncoding();
    void frameDecoding_data();
    void frameDecoding();
    void fcsCheck();

    void init();
    void cleanup();

    void refusedReports_data();
    void refusedReports();
    void simpleRequests_data();
    void simpleRequests();
    void transport();
    void eepromRoundTrip();
    void transfers_data();
    void transfers();
    void corruptRecordsRejected();
    void erase_data();
    void erase();
    void flashRead();
    void offlineCheckMode();
    void faults_data();
    void faults();
    void faultQueueing();
    void garbage();
    void storedImageDiffers();
    void removal();
    void debugOutput();

private:
    // Opened in init() and closed in cleanup(). It counts as one open handle, so removal() starts
    // from a count of 1 and must end there.
    Handle dev;
};

// The two checksums of "123456789" are the published check values of CRC-16/X-25 and
// CRC-16/XMODEM. Both give 0 for empty data, which is why fcsCheck() has to cover an empty payload
// separately.
void TestEmulatedVireo::checksums_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("fcs");
    QTest::addColumn<int>("xmodem");

    QTest::newRow("check string") << QByteArray("123456789") << 0x906E << 0x31C3;
    QTest::newRow("empty") << QByteArray() << 0x0000 << 0x0000;
    QByteArray all(256, 0);
    for (int i = 0; i < all.size(); ++i)
        all[i] = char(i);
    QTest::newRow("every byte value") << all << 0x303C << 0x7E55;
}

void TestEmulatedVireo::checksums()
{
    QFETCH(QByteArray, data);
    QFETCH(int, fcs);
    QFETCH(int, xmodem);
    QCOMPARE(int(emu::fcs16(data)), fcs);
    QCOMPARE(int(emu::crc16Xmodem(data)), xmodem);
}

// Expected frames are written out by hand rather than made by either codec. The FCS goes low byte
// first, and a 0x7E or 0x7D between the flags becomes 0x7D followed by the byte XOR 0x20, so 7E
// turns into 7D 5E. The last four rows have payloads whose FCS itself needs escaping, in its low
// or its high byte.
void TestEmulatedVireo::frameEncoding_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("frame");

    QTest::newRow("version request") << hex("1d") << hex("7e 1d 1c 3b 7e");
    QTest::newRow("serial request") << hex("fd") << hex("7e fd 12 dc 7e");
    QTest::newRow("command record")
        << hex("1e 26 09 26 01 26 28 01 01") << hex("7e 1e 26 09 26 01 26 28 01 01 61 e0 7e");
    QTest::newRow("flag in payload") << hex("7e") << hex("7e 7d 5e 81 6a 7e");
    QTest::newRow("escape in payload") << hex("7d") << hex("7e 7d 5d 1a 58 7e");
    QTest::newRow("fcs low byte a flag") << hex("01 4d") << hex("7e 01 4d 7d 5e 8f 7e");
    QTest::newRow("fcs high byte a flag") << hex("00 52") << hex("7e 00 52 d0 7d 5e 7e");
    QTest::newRow("fcs low byte an escape") << hex("00 57") << hex("7e 00 57 7d 5d 29 7e");
    QTest::newRow("fcs high byte an escape") << hex("00 61") << hex("7e 00 61 c8 7d 5d 7e");
}

// Each frame also reads back to its payload.
void TestEmulatedVireo::frameEncoding()
{
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, frame);
    QCOMPARE(emu::encodeFrame(payload).toHex(' '), frame.toHex(' '));

    emu::FrameReader reader;
    QList<QByteArray> payloads;
    // feed() yields a value on the byte that completes a frame, and checkedPayload() then verifies
    // and removes the FCS. A list is used so that an extra or missing frame fails the comparison
    // too.
    for (char c : frame)
        if (const auto decoded = reader.feed(uint8_t(c)))
            payloads << emu::checkedPayload(*decoded).value_or("bad fcs");
    QCOMPARE(payloads, QList<QByteArray>{payload});
}

// Pins down how the reader treats irregular streams. A frame needs at least three unescaped bytes,
// one of payload and two of FCS, so a flag after fewer bytes starts over. The FCS isn't checked at
// this level, which is why rows can use arbitrary bytes.
void TestEmulatedVireo::frameDecoding_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QList<QByteArray>>("frames"); // unescaped, FCS included

    QTest::newRow("escaped flag and escape")
        << hex("7e 7d 5e 7d 5d 41 7e") << QList<QByteArray>{hex("7e 7d 41")};
    QTest::newRow("one flag between frames")
        << hex("7e 41 42 43 7e 44 45 46 7e") << QList<QByteArray>{hex("41 42 43"), hex("44 45 46")};
    QTest::newRow("flags and two bytes start over")
        << hex("7e 7e 41 42 7e 7e 43 44 45 7e") << QList<QByteArray>{hex("43 44 45")};
    QTest::newRow("no opening flag needed")
        << hex("41 42 43 7e") << QList<QByteArray>{hex("41 42 43")};
    // An escape followed by a byte other than 5E or 5D leaves no trace in the output.
    QTest::newRow("escape before another byte")
        << hex("7e 7d 41 42 43 7e") << QList<QByteArray>{hex("41 42 43")};
    // The escape stays pending across 41 and is applied to the later 5E, which becomes 7E.
    QTest::newRow("escape held over another byte")
        << hex("7e 7d 41 5e 42 7e") << QList<QByteArray>{hex("41 7e 42")};
    // The middle flag comes after one stored byte and a pending escape, and clears both; otherwise
    // the 5E after it would be read as 7E.
    QTest::newRow("escape dropped by a flag")
        << hex("7e 41 7d 7e 5e 42 43 7e") << QList<QByteArray>{hex("5e 42 43")};
}

void TestEmulatedVireo::frameDecoding()
{
    QFETCH(QByteArray, stream);
    QFETCH(QList<QByteArray>, frames);
    emu::FrameReader reader;
    QList<QByteArray> decoded;
    for (char c : stream)
        if (const auto frame = reader.feed(uint8_t(c)))
            decoded << *frame;
    QCOMPARE(decoded, frames);
}

void TestEmulatedVireo::fcsCheck()
{
    QCOMPARE(emu::checkedPayload(hex("1d 1c 3b")).value_or("refused"), hex("1d"));
    QVERIFY(!emu::checkedPayload(hex("1d 3b 1c"))); // FCS high byte first
    QVERIFY(!emu::checkedPayload(hex("1c 1c 3b")));
    QVERIFY(!emu::checkedPayload(hex("00 00"))); // no payload, though its FCS would match
}

// The reset comes before opening so that requests, counters, faults and memory left by the
// previous test don't reach this one. The codec tests run through here as well, though they make
// no use of the handle.
void TestEmulatedVireo::init()
{
    vireo().reset();
    dev = openDevice();
    QVERIFY(dev);
}

void TestEmulatedVireo::cleanup()
{
    dev.reset();
}

void TestEmulatedVireo::refusedReports_data()
{
    QTest::addColumn<QByteArray>("report");

    // Each carries a whole version request, answered were it taken.
    const QByteArray version = encodedFrame(bytes({0x1D}));
    // A valid report as the starting point: id 0 at index 0, the count at 1 and the frame from 2.
    // Each row breaks one property of it.
    QByteArray good(65, 0);
    good[1] = char(version.size());
    good.replace(2, version.size(), version);

    QTest::newRow("64 bytes") << good.left(64);
    QTest::newRow("66 bytes") << good + '\0';
    QByteArray report = good;
    report[0] = 0x01;
    QTest::newRow("report id 1") << report;
    report = good;
    report[1] = 0;
    QTest::newRow("count 0") << report;
    // The highest count a report can carry is 63, as 65 bytes minus id and count leave that many,
    // so 64 is the first value out of range.
    report[1] = 64;
    QTest::newRow("count 64") << report;
}

void TestEmulatedVireo::refusedReports()
{
    QFETCH(QByteArray, report);
    QCOMPARE(hid_write(dev.get(), reinterpret_cast<const unsigned char *>(report.constData()),
                       size_t(report.size())),
             -1);
    // The write result alone wouldn't prove refusal: the frame inside is complete, so a reply, a
    // counted report or a logged request would show that it had been taken.
    QCOMPARE(receiveFrame(dev.get(), 50).result, 0);
    QCOMPARE(vireo().reportsWritten(), 0);
    QVERIFY(vireo().requests().isEmpty());
    // Nothing of it lingers to spoil the next frame.
    QCOMPARE(transact(dev.get(), bytes({0x1D})), bytes({0x1D, 0x00, 0x42, 0x01}));
}

// Replies repeat the request's code and add a status, 0 for accepted or 1 for refused, followed by
// any data. Multi-byte values come low byte first, so the rolling code 78 56 34 12 is 0x12345678.
void TestEmulatedVireo::simpleRequests_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("version") << bytes({0x1D}) << bytes({0x1D, 0x00, 0x42, 0x01});
    QTest::newRow("serial number") << bytes({0xFD}) << bytes({0xFD, 0x00, 1, 2, 3, 4, 5, 6, 7, 8});
    QTest::newRow("rolling code") << command(7) << bytes({0x1E, 0x00, 0x78, 0x56, 0x34, 0x12});
    QTest::newRow("checksum, no offline image") << command(6) << bytes({0x1E, 0x00, 0x00, 0x00});
    QTest::newRow("blank check, empty flash") << command(9) << bytes({0x1E, 0x00, 0x00});
    QTest::newRow("unknown operation") << command(99) << bytes({0x1E, 0x01});
    // Requests of the wrong shape are refused, so a tool that sends them shows.
    QTest::newRow("command record of 12 bytes")
        << command(9) + QByteArray(3, 0) << bytes({0x1E, 0x01});
    QTest::newRow("command record without separator")
        << bytes({0x1E, 0x26, 9, 0x00, 1, 0x26, 40, 1, 1}) << bytes({0x1E, 0x01});
    QTest::newRow("version request with more") << bytes({0x1D, 0x00}) << bytes({0x1D, 0x01});
    QTest::newRow("serial request with more") << bytes({0xFD, 0x00}) << bytes({0xFD, 0x01});
    QTest::newRow("debug start") << bytes({0xFA, 0x07}) << bytes({0xFA, 0x00});
    QTest::newRow("debug stop") << bytes({0xFB, 0x07}) << bytes({0xFB, 0x00});
    QTest::newRow("data record, no transfer")
        << dataRecord(0x20, 0, QByteArray(256, 0x7E)) << bytes({0x20, 0x01});
    QTest::newRow("info record, no transfer")
        << header(0x1F, "app", "x", 52) << bytes({0x1F, 0x01});
    QTest::newRow("eeprom record, no update")
        << dataRecord(0xFC, 0x01, QByteArray(256, 0)) << bytes({0xFC, 0x01});
}

void TestEmulatedVireo::simpleRequests()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, expected);
    QCOMPARE(transact(dev.get(), request).toHex(' '), expected.toHex(' '));
    // Refused requests are logged too, with the payload as sent, so this holds for the rows
    // expecting status 1.
    QCOMPARE(vireo().requests(), QList<QByteArray>{request});
}

void TestEmulatedVireo::transport()
{
    QVERIFY(!hid_open(0x0483, 0x5751, nullptr));
    QVERIFY(!hid_open(0x1234, Pid, nullptr));

    // A reply is one report: count, frame bytes, zero padding.
    QVERIFY(sendFrame(dev.get(), bytes({0x1D})));
    unsigned char report[65];
    // Filling the buffer with a non-zero pattern proves that the zero padding compared below was
    // delivered by the read and wasn't there beforehand.
    std::memset(report, 0xAA, sizeof report);
    QCOMPARE(hid_read_timeout(dev.get(), report, sizeof report, 100), 64);
    const QByteArray reply = encodedFrame(bytes({0x1D, 0x00, 0x42, 0x01}));
    QByteArray expected(64, 0);
    expected[0] = char(reply.size());
    expected.replace(1, reply.size(), reply);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(report), 64).toHex(' '), expected.toHex(' '));
    QCOMPARE(hid_read(dev.get(), report, sizeof report), 0);

    // Garbage, a frame with a broken FCS, then two good frames in one report:
    // only the good ones are taken and answered.
    const QByteArray version = encodedFrame(bytes({0x1D}));
    QByteArray broken = encodedFrame(bytes({0xFD}));
    // Index 2 is the low FCS byte, after the flag and the one payload byte. Changing it from 12 to
    // 13 breaks the FCS without creating a flag or an escape.
    broken[2] = char(broken[2] ^ 0x01);
    // The stray 0x7D tests that a flag clears a pending escape. The whole stream is 18 bytes and
    // so fits in one report.
    const QByteArray stream =
        bytes({0x00, 0x13, 0x7D}) + broken + version + encodedFrame(bytes({0xFD}));
    for (int r : sendRaw(dev.get(), stream))
        QCOMPARE(r, 65);
    QCOMPARE(receiveFrame(dev.get()).payload, bytes({0x1D, 0x00, 0x42, 0x01}));
    QCOMPARE(receiveFrame(dev.get()).payload.left(2), bytes({0xFD, 0x00}));

    // A frame trickling in one byte a report.
    for (int r : sendRaw(dev.get(), encodedFrame(command(7)), 1))
        QCOMPARE(r, 65);
    QCOMPARE(receiveFrame(dev.get()).payload, bytes({0x1E, 0x00, 0x78, 0x56, 0x34, 0x12}));

    // The broken frame is absent from the list: a request is recorded once its FCS has been
    // verified.
    QCOMPARE(vireo().requests(),
             (QList<QByteArray>{bytes({0x1D}), bytes({0x1D}), bytes({0xFD}), command(7)}));
    // Four requests were answered with one report each. The hid_read above that returned 0 adds
    // nothing to the count.
    QCOMPARE(vireo().reportsRead(), 4);
}

// Writes the EEPROM with operation 13 and a 0xFC 0x01 record, then reads it back with operation
// 12. Unlike the record written, the 0xFC 0x02 reply has no CRC after the data.
void TestEmulatedVireo::eepromRoundTrip()
{
    const QByteArray contents = stuffedPattern(256, 0x7D);
    QCOMPARE(transact(dev.get(), command(13, 3)), bytes({0x1E, 0x00}));
    QCOMPARE(transact(dev.get(), dataRecord(0xFC, 0x01, contents)), bytes({0xFC, 0x00}));
    QCOMPARE(vireo().memory().eeprom, contents);

    QVERIFY(sendFrame(dev.get(), command(12, 3)));
    const Received rx = receiveFrame(dev.get());
    QVERIFY(rx.fcsOk);
    // The reply is 258 payload bytes plus FCS and flags, 262 before escaping. Four reports hold
    // 252, so at least five are needed.
    QVERIFY(rx.reports > 4);
    QCOMPARE(rx.largestReport, 63);
    QCOMPARE(rx.payload.toHex(), (bytes({0xFC, 0x02}) + contents).toHex());
}

// The records column is the number of data records runTransfer() should produce, worked out from
// its cutting rules. It fixes both the sender's loop and the number of replies expected.
void TestEmulatedVireo::transfers_data()
{
    QTest::addColumn<int>("op");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("bigFlash");
    QTest::addColumn<int>("records");

    QTest::newRow("online, short last record") << 1 << 300 << false << 2;
    QTest::newRow("online, big flash repeats last") << 1 << 300 << true << 3;
    QTest::newRow("offline, zero record after image") << 4 << 512 << false << 3;
    QTest::newRow("offline, one byte") << 2 << 1 << false << 1;
    // 300 full chunks and 5 more bytes make 301 chunks; the tail goes out as the final record.
    QTest::newRow("offline, sequence wraps") << 5 << 300 * 256 + 5 << false << 301;
    QTest::newRow("iap offline") << 11 << 100 << false << 3;
    // 2500 bytes need three chunks of 1024, numbered 1, 2 and 0xFF. Exactly 2048 bytes need two,
    // the second being full and still marked 0xFF, with no zero record after it.
    QTest::newRow("programmer firmware") << 254 << 2500 << false << 3;
    QTest::newRow("programmer firmware, exact") << 254 << 2048 << false << 2;
}

void TestEmulatedVireo::transfers()
{
    QFETCH(int, op);
    QFETCH(int, size);
    QFETCH(bool, bigFlash);
    QFETCH(int, records);

    // The wrapping row is longer than the 16-bit length field and has a
    // record with sequence 0xFF (record 255) in the middle.
    const QByteArray image = stuffedPattern(size, op);
    const bool firmware = op == 254;
    const QByteArray head =
        firmware ? header(0xF1, "vireo_fw", image, 23) : header(0x1F, "app", image, 52);
    VireoMemory before = vireo().memory();
    // Switched on beforehand so that the last check can tell transfers that clear the mode from
    // those that leave it alone.
    before.offlineCheckMode = true;
    vireo().setMemory(before);

    const QList<QByteArray> replies = runTransfer(dev.get(), op, image, head, bigFlash);
    const int code = firmware ? 0xF2 : 0x20;
    QList<QByteArray> expected{bytes({0x1E, 0x00}), bytes({firmware ? 0xF1 : 0x1F, 0x00})};
    for (int i = 0; i < records; ++i)
        expected << bytes({code, 0x00});
    QCOMPARE(replies, expected);

    // A copy taken before the follow-up requests below, so these can't affect what is compared.
    const VireoMemory m = vireo().memory();
    switch (op) {
    case 1:
        QCOMPARE(m.flash, image);
        QCOMPARE(transact(dev.get(), command(9)), bytes({0x1E, 0x00, 0x01}));
        break;
    case 11:
        QCOMPARE(m.iapImage, image);
        QCOMPARE(m.iapOperation, 11);
        break;
    // A firmware update must stay apart from the target images, so flash and offline image are
    // checked to be still empty.
    case 254:
        QCOMPARE(m.firmware, image);
        QCOMPARE(m.firmwareName, QByteArray("vireo_fw"));
        QVERIFY(m.flash.isEmpty());
        QVERIFY(m.offlineImage.isEmpty());
        break;
    default: {
        QCOMPARE(m.offlineImage, image);
        QCOMPARE(m.offlineInfo, head);
        QCOMPARE(m.lastOfflineOperation, op);
        QVERIFY(!m.offlineCheckMode);
        // Comparing with the CRC of the unpadded image shows that the zeros filling up the last
        // record aren't counted.
        QByteArray checksum = bytes({0x1E, 0x00});
        appendLe16(checksum, xmodem(image));
        QCOMPARE(transact(dev.get(), command(6)), checksum);
        break;
    }
    }
    // The update header has code 0xF1 and isn't compared with lastInfo, which the other transfers
    // are expected to set.
    if (!firmware)
        QCOMPARE(m.lastInfo, head);
    QCOMPARE(m.offlineCheckMode, op == 1 || op == 11 || op == 254);
}

void TestEmulatedVireo::corruptRecordsRejected()
{
    const QByteArray image = stuffedPattern(300, 1);
    QCOMPARE(transact(dev.get(), command(1)), bytes({0x1E, 0x00}));
    QCOMPARE(transact(dev.get(), header(0x1F, "app", image, 52)), bytes({0x1F, 0x00}));
    QByteArray record = dataRecord(0x20, 0xFF, image.left(256));
    // Index 10 is data byte 8. The flip comes after the CRC was computed, so the record has the
    // right shape and a wrong checksum.
    record[10] = char(record[10] ^ 0x04);
    QCOMPARE(transact(dev.get(), record), bytes({0x20, 0x01}));
    // Here the CRC is right but the data is 64 bytes where this operation takes 256, so the length
    // alone leads to the refusal.
    QCOMPARE(transact(dev.get(), dataRecord(0x20, 0xFF, image.left(64))), bytes({0x20, 0x01}));
    QVERIFY(vireo().memory().flash.isEmpty());

    QCOMPARE(transact(dev.get(), command(13)), bytes({0x1E, 0x00}));
    record = dataRecord(0xFC, 0x01, stuffedPattern(256, 2));
    // Index 258 is the low CRC byte, so this time the data is intact and the checksum is what was
    // changed.
    record[258] = char(record[258] ^ 0x80);
    QCOMPARE(transact(dev.get(), record), bytes({0xFC, 0x01}));
    QCOMPARE(vireo().memory().eeprom, QByteArray(256, char(0xFF)));

    // Whole records of an image its header does not describe: the last one
    // is refused and nothing is kept.
    const QList<QByteArray> replies =
        runTransfer(dev.get(), 1, image, header(0x1F, "app", stuffedPattern(300, 2), 52));
    QCOMPARE(replies.last(), bytes({0x20, 0x01}));
    QVERIFY(vireo().memory().flash.isEmpty());
}

// An override of -1 leaves the number of progress replies to the model, 32 for model 5 and 256 for
// model 9; another value replaces it.
void TestEmulatedVireo::erase_data()
{
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("override");
    QTest::addColumn<int>("progress");

    QTest::newRow("KM2A4362") << 5 << -1 << 32;
    QTest::newRow("KM2A4X659, more steps than a byte") << 9 << -1 << 256;
    QTest::newRow("set count") << 1 << 3 << 3;
}

void TestEmulatedVireo::erase()
{
    QFETCH(int, model);
    QFETCH(int, override);
    QFETCH(int, progress);

    VireoMemory m = vireo().memory();
    m.flash = stuffedPattern(100, 3);
    vireo().setMemory(m);
    vireo().setEraseProgressReplies(override);
    // Establishes that the flash isn't blank, third byte 1, so the final blank check with 0 is
    // evidence of the erase.
    QCOMPARE(transact(dev.get(), command(9, model)), bytes({0x1E, 0x00, 0x01}));

    QVERIFY(sendFrame(dev.get(), command(8, model)));
    for (int i = 0; i < progress; ++i) {
        // A timeout of 0 means the replies must already be queued when the write returns.
        const QByteArray reply = receiveFrame(dev.get(), 0).payload;
        QCOMPARE(reply.size(), 3);
        QCOMPARE(reply.left(2), bytes({0x1E, 0x00}));
        // 0xFF as the third byte announces the end of the erase. With 256 steps a plain byte
        // counter would run into that value, and a tool would stop waiting too early.
        QVERIFY2(uint8_t(reply[2]) != 0xFF, qPrintable(QString::number(i)));
    }
    QCOMPARE(receiveFrame(dev.get(), 0).payload, bytes({0x1E, 0x00, 0xFF}));
    QCOMPARE(receiveFrame(dev.get(), 0).result, 0);

    QCOMPARE(vireo().memory().lastModel, model);
    QCOMPARE(transact(dev.get(), command(9, model)), bytes({0x1E, 0x00, 0x00}));
}

void TestEmulatedVireo::flashRead()
{
    VireoMemory m = vireo().memory();
    m.flash = stuffedPattern(600, 4);
    vireo().setMemory(m);
    // Reads beyond the image give 0xFF. With 600 bytes, block 2 has 88 image bytes and 168 of
    // filler, and block 3 is filler throughout.
    const QByteArray padded = m.flash + QByteArray(1024 - 600, char(0xFF));

    // Requests one block and checks its header: the block number at index 2, then 00 03, which is
    // 0x300 or 768, equal to 600 rounded up to whole blocks of 256. The request has no block
    // number in it, so the position is kept by the emulator between calls.
    auto readBlock = [&](int expectedBlock) {
        QVERIFY(sendFrame(dev.get(), command(14)));
        const Received rx = receiveFrame(dev.get());
        QVERIFY(rx.fcsOk);
        QVERIFY(rx.reports > 1);
        const QByteArray expected =
            bytes({0x0E, 0x02, expectedBlock, 0x00, 0x03}) + padded.mid(expectedBlock * 256, 256);
        QCOMPARE(rx.payload.toHex(), expected.toHex());
    };
    // Four blocks pass the 0x300 bytes announced; the next read starts over.
    for (int block = 0; block < 4; ++block)
        readBlock(block);
    readBlock(0);
    // Any other request starts the read over too.
    QCOMPARE(transact(dev.get(), bytes({0x1D})).left(2), bytes({0x1D, 0x00}));
    readBlock(0);
}

// Operation 15 is followed by an information record and no data records. The record is kept as
// lastInfo and turns the mode on.
void TestEmulatedVireo::offlineCheckMode()
{
    const QByteArray info = header(0x1F, "app", "abc", 52);
    QCOMPARE(transact(dev.get(), command(15)), bytes({0x1E, 0x00}));
    QCOMPARE(transact(dev.get(), info), bytes({0x1F, 0x00}));
    const VireoMemory m = vireo().memory();
    QVERIFY(m.offlineCheckMode);
    QCOMPARE(m.lastInfo, info);
    // The mode is entered once; a second record is out of place.
    QCOMPARE(transact(dev.get(), info), bytes({0x1F, 0x01}));
}

void TestEmulatedVireo::faults_data()
{
    // Storing the enum in a test column requires the metatype declaration at the top.
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<int>("argument");
    QTest::addColumn<QList<QByteArray>>("frames");
    QTest::addColumn<bool>("fcsOk");
    QTest::addColumn<int>("reports");

    const QByteArray good = bytes({0x1D, 0x00, 0x42, 0x01});
    QTest::newRow("no reply") << Fault::NoReply << 0 << QList<QByteArray>{} << true << 0;
    QTest::newRow("bad fcs") << Fault::BadFcs << 0 << QList<QByteArray>{good} << false << 1;
    // This fault puts an additional frame before the proper reply and doesn't replace it, so two
    // frames are expected.
    QTest::newRow("wrong code") << Fault::WrongCode << 0
                                << QList<QByteArray>{bytes({0x55, 0x00}), good} << true << 2;
    QTest::newRow("bad status") << Fault::BadStatus << 0
                                << QList<QByteArray>{bytes({0x1D, 0x01, 0x42, 0x01})} << true << 1;
    QTest::newRow("split") << Fault::SplitReply << 0 << QList<QByteArray>{good} << true << 2;
    QTest::newRow("delayed") << Fault::DelayedReply << 100 << QList<QByteArray>{good} << true << 1;
}

void TestEmulatedVireo::faults()
{
    QFETCH(Fault, fault);
    QFETCH(int, argument);
    QFETCH(QList<QByteArray>, frames);
    QFETCH(bool, fcsOk);
    QFETCH(int, reports);

    vireo().injectFault(fault, argument);
    QVERIFY(sendFrame(dev.get(), bytes({0x1D})));
    QElapsedTimer timer;
    timer.start();
    unsigned char report[65];
    if (fault == Fault::DelayedReply)
        QCOMPARE(hid_read_timeout(dev.get(), report, sizeof report, 0), 0);

    QList<QByteArray> received;
    int reportCount = 0;
    // Starts as true because the row without a reply never assigns it and expects true.
    bool lastFcsOk = true;
    for (;;) {
        // Waits long for the first frame so a late delayed reply shows.
        const Received rx = receiveFrame(dev.get(), received.isEmpty() ? 1000 : 200);
        if (rx.result <= 0)
            break;
        received << rx.payload;
        reportCount += rx.reports;
        lastFcsOk = rx.fcsOk;
        if (fault == Fault::SplitReply)
            QCOMPARE(rx.largestReport, 5);
        if (fault == Fault::DelayedReply) {
            // The timer starts after the request was sent, so slightly less than the 100 ms delay
            // can be measured; the limit of 95 allows for that. The upper limit is loose to
            // tolerate a busy machine.
            QVERIFY(timer.elapsed() >= 95);
            QVERIFY(timer.elapsed() < 300);
        }
    }
    QCOMPARE(received, frames);
    QCOMPARE(lastFcsOk, fcsOk);
    QCOMPARE(reportCount, reports);

    // One fault, one request.
    QCOMPARE(transact(dev.get(), bytes({0x1D})), bytes({0x1D, 0x00, 0x42, 0x01}));
}

// Noise in place of the reply: one full report holding no good frame, and
// nothing after it; the next request is answered as usual.
void TestEmulatedVireo::garbage()
{
    vireo().injectFault(Fault::Garbage);
    QVERIFY(sendFrame(dev.get(), bytes({0x1D})));
    const Received rx = receiveFrame(dev.get(), 1000);
    // A positive result means the decoder found the end of something it took for a frame within
    // the noise, and the FCS check below is what rejects it.
    QVERIFY(rx.result > 0);
    QCOMPARE(rx.reports, 1);
    QCOMPARE(rx.largestReport, 63);
    QVERIFY(!rx.fcsOk);
    unsigned char report[65];
    QCOMPARE(hid_read_timeout(dev.get(), report, sizeof report, 50), 0);
    QCOMPARE(transact(dev.get(), bytes({0x1D})), bytes({0x1D, 0x00, 0x42, 0x01}));
}

// The store is answered as good, but the checksum read back is not the
// image's; an online download is kept as it came.
void TestEmulatedVireo::storedImageDiffers()
{
    vireo().setStoredImageDiffers(true);
    const QByteArray image = stuffedPattern(600, 3);
    const QList<QByteArray> replies =
        runTransfer(dev.get(), 2, image, header(0x1F, "app", image, 52));
    // Index 1 is the status, so command, header and records were all reported as accepted although
    // the stored image is altered.
    for (const QByteArray &reply : replies)
        QCOMPARE(reply.at(1), '\0');
    const QByteArray stored = vireo().memory().offlineImage;
    QCOMPARE(stored.size(), image.size());
    QVERIFY(stored != image);
    QByteArray checksum = bytes({0x1E, 0x00});
    appendLe16(checksum, xmodem(stored));
    QCOMPARE(transact(dev.get(), command(6)), checksum);
    // The difference has to change the CRC as well, since operation 6 reports just the checksum
    // and a tool could not notice it otherwise.
    QVERIFY(xmodem(stored) != xmodem(image));

    // The setting is still on here, which shows that operation 1 isn't affected by it.
    runTransfer(dev.get(), 1, image, header(0x1F, "app", image, 52));
    QCOMPARE(vireo().memory().flash, image);
}

void TestEmulatedVireo::faultQueueing()
{
    // A lost request changes nothing but is still seen.
    vireo().injectFault(Fault::NoReply);
    QVERIFY(sendFrame(dev.get(), bytes({0xFA, 0x07})));
    QCOMPARE(receiveFrame(dev.get(), 50).result, 0);
    QVERIFY(!vireo().memory().debugForwarding);
    QCOMPARE(vireo().requests(), QList<QByteArray>{bytes({0xFA, 0x07})});

    // A refused request changes nothing either.
    vireo().injectFault(Fault::BadStatus);
    QCOMPARE(transact(dev.get(), command(13, 3)), bytes({0x1E, 0x01}));
    // Since the command was refused, no EEPROM update is under way and a correct record is turned
    // down as well.
    QCOMPARE(transact(dev.get(), dataRecord(0xFC, 0x01, stuffedPattern(256, 5))),
             bytes({0xFC, 0x01}));
    QCOMPARE(vireo().memory().eeprom, QByteArray(256, char(0xFF)));

    // Faults wait for a request that is answered, and go in order; one that
    // hits a multi-reply request touches only the first reply.
    vireo().injectFault(Fault::BadStatus);
    vireo().injectFault(Fault::WrongCode);
    // A request with code 0x77 gets no reply and uses up no fault. Were it answered, its frame
    // would be read first below and the comparison would fail.
    QVERIFY(sendFrame(dev.get(), bytes({0x77, 0x01})));
    vireo().setEraseProgressReplies(2);
    QVERIFY(sendFrame(dev.get(), command(8)));
    // BadStatus changes the first progress reply from status 0 to 1 and leaves its counter at 00.
    // The next progress reply and the final 0xFF come through unchanged.
    QCOMPARE(receiveFrame(dev.get()).payload, bytes({0x1E, 0x01, 0x00}));
    QCOMPARE(receiveFrame(dev.get()).payload, bytes({0x1E, 0x00, 0x01}));
    QCOMPARE(receiveFrame(dev.get()).payload, bytes({0x1E, 0x00, 0xFF}));
    // WrongCode was queued second and so waited for this request. transact() picks up the extra 55
    // 00 frame, and the true reply is read after it.
    QCOMPARE(transact(dev.get(), bytes({0x1D})), bytes({0x55, 0x00}));
    QCOMPARE(receiveFrame(dev.get()).payload, bytes({0x1D, 0x00, 0x42, 0x01}));

    vireo().injectFault(Fault::NoReply);
    // Clearing has to discard the pending NoReply, or the request below would go unanswered.
    vireo().clearFaults();
    QCOMPARE(transact(dev.get(), bytes({0x1D})), bytes({0x1D, 0x00, 0x42, 0x01}));
}

void TestEmulatedVireo::removal()
{
    QCOMPARE(vireo().openHandles(), 1);
    const QByteArray image = stuffedPattern(300, 5);
    QCOMPARE(transact(dev.get(), command(1)), bytes({0x1E, 0x00}));
    QCOMPARE(transact(dev.get(), header(0x1F, "app", image, 52)), bytes({0x1F, 0x00}));

    // Pulled after the second report of a five-report record.
    vireo().removeAfterReports(2);
    const QList<int> writes =
        sendRaw(dev.get(), encodedFrame(dataRecord(0x20, 0x00, image.left(256))));
    QCOMPARE(writes.size(), 5);
    QCOMPARE(writes.mid(0, 3), (QList<int>{65, 65, -1}));
    unsigned char report[65];
    QCOMPARE(hid_read_timeout(dev.get(), report, sizeof report, 10), -1);
    QCOMPARE(hid_read(dev.get(), report, sizeof report), -1);
    QVERIFY(!vireo().isPresent());
    QVERIFY(!hid_open(Vid, Pid, nullptr));

    vireo().setPresent(true);
    Handle second = openDevice();
    QVERIFY(second);
    QCOMPARE(vireo().openHandles(), 2);
    // A handle opened before the removal stays dead after replugging, yet counts as open until it
    // is closed. The tool has to open a new one.
    QCOMPARE(hid_write(dev.get(), report, sizeof report), -1);
    // The replugged programmer starts clean: no half transfer to continue.
    QCOMPARE(
        transact(second.get(), dataRecord(0x20, 0xFF, image.mid(256, 256).leftJustified(256, 0))),
        bytes({0x20, 0x01}));
    QVERIFY(vireo().memory().flash.isEmpty());

    // A reader waiting on the device returns as soon as it is pulled.
    int result = 0;
    qint64 waited = 0;
    std::thread reader([&] {
        QElapsedTimer timer;
        timer.start();
        unsigned char buffer[65];
        result = hid_read_timeout(second.get(), buffer, sizeof buffer, 5000);
        waited = timer.elapsed();
    });
    // Gives the thread time to enter its 5000 ms read, so that the removal hits a waiting reader.
    QThread::msleep(50);
    vireo().setPresent(false);
    reader.join();
    QCOMPARE(result, -1);
    // Far below the 5000 ms timeout, so the read must have been ended by the removal and not by
    // running out of time.
    QVERIFY(waited < 1000);

    vireo().setPresent(true);
    Handle third = openDevice();
    QVERIFY(third);
    QCOMPARE(transact(third.get(), bytes({0x1D})), bytes({0x1D, 0x00, 0x42, 0x01}));
    QCOMPARE(hid_read(second.get(), report, sizeof report), -1);
    second.reset();
    third.reset();
    // The one left is dev, unusable since the first removal but not closed until cleanup().
    QCOMPARE(vireo().openHandles(), 1);
}

// Debug text is forwarded between a 0xFA and a 0xFB request and is otherwise discarded: the text
// sent before 0xFA doesn't turn up later. It travels as a frame whose payload is the bare text,
// without code or status. The 0x7E in the sample makes the frame depend on escaping.
void TestEmulatedVireo::debugOutput()
{
    const QByteArray text("ABC\x7E", 4);
    vireo().sendDebugOutput(text);
    QCOMPARE(receiveFrame(dev.get(), 0).result, 0);

    QCOMPARE(transact(dev.get(), bytes({0xFA, 0x07})), bytes({0xFA, 0x00}));
    vireo().sendDebugOutput(text);
    const Received rx = receiveFrame(dev.get(), 0);
    QVERIFY(rx.fcsOk);
    QCOMPARE(rx.payload, text);

    QCOMPARE(transact(dev.get(), bytes({0xFB, 0x07})), bytes({0xFB, 0x00}));
    vireo().sendDebugOutput(text);
    QCOMPARE(receiveFrame(dev.get(), 0).result, 0);
}

// Supplies a main() with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestEmulatedVireo)
#include "tst_emulatedvireo.moc"
