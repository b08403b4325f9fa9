// The emulated Zelko driven through a real QSerialPort on its pseudo-terminal,
// with requests built here from the byte tables of the serial protocol (the
// tool's Zelko code is not used), and the stand-alone zelko-emulator program.
#include "emulators/emulatedzelko.h"
#include "emulators/vireowire.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <utility>

using emu::EmulatedZelko;
using emu::ZelkoFault;
using emu::ZelkoMemory;

// Puts both types into QVariant, which addColumn() and QFETCH use to carry table rows. The macro
// has to stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(emu::ZelkoFault)
Q_DECLARE_METATYPE(emu::ZelkoMemory)

namespace {

const QByteArray Ack("\x06", 1);
const QByteArray Nak("\x15", 1);
const QByteArray Eot("\x04", 1);
const QByteArray AskForBlock("C");
const QByteArray Garbage = QByteArray::fromHex("8f3ae1");
const QByteArray ErrorText = "ERROR!\r\n";

// Lines as the PC writes them: command text, model code, CR LF.
const QByteArray OnlineStandard = "1822_20xx00_5207 \r\n";
// The model field is five characters wide and shorter codes are filled with a space, so a line is
// 5 + 6 + 1 + 5 + 2 = 19 bytes. pacingTakesTheLineTime() counts on that length.
const QByteArray OnlineIapFirmware = "1822_21xxxx_41275\r\n";
const QByteArray Checksum = "1822_4xxx1x_410X \r\n";
const QByteArray RollingCode = "1822_5xxx0x_41658\r\n";
const QByteArray Version = "1822_6xxxxx_4362 \r\n";
const QByteArray EepromWrite = "1822_7xxx11_5207B\r\n";
const QByteArray EepromRead = "1822_9xxx1x_5207B\r\n";

// Starts 1, 8, 15 and so on. As 7 is odd, 256 bytes in a row hold each byte value once, so NUL, CR
// and bytes above 0x7F go through the port too. The sequence repeats after 256 bytes.
QByteArray pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + 1) & 0xFF);
    return bytes;
}

// The sum wraps modulo 65536. The cast to uint8_t matters where char is signed: 0xFF has to add
// 255, not take away 1.
uint16_t byteSum(const QByteArray &bytes)
{
    uint16_t sum = 0;
    for (char c : bytes)
        sum = uint16_t(sum + uint8_t(c));
    return sum;
}

// 0x1234 gives the bytes 12 34. The first operand has to be a QByteArray, since adding two chars
// would be integer arithmetic.
QByteArray be16(uint16_t value)
{
    return QByteArray(1, char(value >> 8)) + char(value & 0xFF);
}

// Start, n, 255 - n, data, CRC high byte first.
QByteArray block(int number, const QByteArray &data)
{
    // The CRC covers the data alone, not the start byte or the number. Block 1 starts a6 01 fe,
    // and 256 data bytes make a frame of 261. `number` must lie in 0..255, so callers mask it
    // first.
    return QByteArray(1, char(0xA6)) + char(number) + char(255 - number) + data +
           be16(emu::crc16Xmodem(data));
}

// n, name, 0, size (low 16 bits), 0, CRC, 0, options, byte sum, 0, then zeros.
QByteArray headerBlock(const QByteArray &name, const QByteArray &image,
                       const QByteArray &options = {})
{
    // For the name "app" without options this puts the first separator at offset 4, the size at
    // 5-6, the CRC at 8-9 and the byte sum at 11-12. inconsistentHeadersAreRefused_data() patches
    // these offsets, so a change of layout here has to be carried over there. 1000 bytes give the
    // size field 03 E8, 65536 give 00 00.
    QByteArray header = char(name.size()) + name + '\0' + be16(uint16_t(image.size())) + '\0' +
                        be16(emu::crc16Xmodem(image)) + '\0' + options + be16(byteSum(image)) +
                        '\0';
    // The fields must fit in 256 bytes, as the fill length would turn negative otherwise. For
    // 64-byte transfers download() cuts the block to its first 64 bytes, so there the fields have
    // to fit in those.
    return header + QByteArray(256 - header.size(), '\0');
}

// One list entry stands for one chunk, so comparing lists checks how the reply was cut into writes
// as well as its bytes.
QList<QByteArray> repeated(const QByteArray &bytes, int times)
{
    QList<QByteArray> list;
    for (int i = 0; i < times; ++i)
        list.append(bytes);
    return list;
}

QList<QByteArray> singleBytes(const QByteArray &bytes)
{
    QList<QByteArray> list;
    for (char c : bytes)
        list.append(QByteArray(1, c));
    return list;
}

// The PC end: a real QSerialPort; each readyRead is one chunk.
class Pc : public QObject
{
public:
    // Only names the port and connects the handlers. The caller opens it with open(), so that a
    // failure can be reported through QVERIFY2.
    explicit Pc(const QString &path)
    {
        port.setPortName(path);
        connect(&port, &QSerialPort::readyRead, this, [this] { chunks.append(port.readAll()); });
        // A vanished port is closed at once, as the tool does: an open one
        // keeps its lock file, and the next terminal with the number could
        // not be opened meanwhile.
        connect(&port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
            // Clearing the error state can signal NoError as well. Kept in the list, it would come
            // before the real error that portVanishes() reads with errors.first().
            if (e != QSerialPort::NoError)
                errors.append(e);
            if (e == QSerialPort::ResourceError)
                port.close();
        });
    }

    bool open()
    {
        // The line settings are applied once the port is open, and the first one that fails makes
        // the result false. 8 data bits, no parity and one stop bit take 10 bits a byte on the
        // line, the figure pacingTakesTheLineTime() reckons with.
        return port.open(QIODevice::ReadWrite) && port.setBaudRate(QSerialPort::Baud115200) &&
               port.setDataBits(QSerialPort::Data8) && port.setParity(QSerialPort::NoParity) &&
               port.setStopBits(QSerialPort::OneStop);
    }

    // Writes `request` and returns the chunks that came, once `count` have
    // (or the time is up). Chunks left from before come first, so a stray
    // reply shows in the next comparison.
    QList<QByteArray> ask(const QByteArray &request, int count = 1, int timeoutMs = 3000)
    {
        // An empty request writes nothing, so ask(QByteArray(), 1) just waits for what comes by
        // itself, as heldAndUnasked() does.
        port.write(request);
        // `count` is where the waiting ends, not a limit: further chunks already in are returned
        // too. A count of 0 is met at once, before the event loop has run, so the silence rows
        // need the staysQuiet() that follows to send the request and watch for a reply.
        waitFor([&] { return chunks.size() >= count; }, timeoutMs);
        return std::exchange(chunks, {});
    }

    // True when no chunk comes for `ms`: nothing follows a reply.
    bool staysQuiet(int ms = 100)
    {
        // A chunk that does come ends the wait early and stays in `chunks`, so the next ask()
        // returns it as well.
        return !waitFor([&] { return !chunks.isEmpty(); }, ms);
    }

    // Runs the event loop until `done` or the time is up.
    template <typename Done> bool waitFor(Done done, int timeoutMs)
    {
        // The emulator made in init() lives in this same thread, so running the event loop is what
        // moves both ends. A blocking wait on the port would keep the emulator from answering.
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < timeoutMs) {
            QEventLoop loop;
            // The 10 ms tick has `done` checked again even when the port is silent, which
            // conditions about a QProcess depend on.
            QTimer::singleShot(10, &loop, &QEventLoop::quit);
            // This connection is younger than the one made in the constructor, and slots run in
            // the order of connection, so the chunk is already stored when the loop quits.
            // Destroying `loop` at the end of the turn removes the connection again.
            connect(&port, &QSerialPort::readyRead, &loop, &QEventLoop::quit);
            connect(&port, &QSerialPort::errorOccurred, &loop, &QEventLoop::quit);
            loop.exec();
        }
        // Asked once more, so a condition met during the last turn counts although the time is up.
        // `done` may therefore run again after it was true and has to bear that.
        return done();
    }

    // The whole download as the PC runs it: command, header block, data
    // blocks (numbered modulo 256, the last one zero-filled), EOT, end block.
    QList<QByteArray> download(const QByteArray &command, const QByteArray &header,
                               const QByteArray &image, int length)
    {
        // Each step waits for a reply before the next is sent. Without faults the list has one
        // chunk for the command, one for the header, one per data block and two for EOT and the
        // end block: 1000 bytes in 256-byte blocks give 8.
        QList<QByteArray> replies = ask(command);
        replies += ask(block(0, header.left(length)));
        // Data blocks count from 1, as number 0 went to the header. With 70,000 bytes and 256 a
        // block there are 274 of them: n = 256 is sent as 0 and the last, 274, as 18.
        for (int offset = 0, n = 1; offset < image.size(); offset += length, ++n) {
            const QByteArray data = image.mid(offset, length);
            replies += ask(block(n & 0xFF, data + QByteArray(length - data.size(), '\0')));
        }
        replies += ask(Eot);
        replies += ask(block(0, QByteArray(length, '\0')));
        return replies;
    }

    QSerialPort port;
    // Filled by the readyRead handler and emptied by ask(). Nothing else takes chunks out, so a
    // reply too many stays visible.
    QList<QByteArray> chunks;
    QList<QSerialPort::SerialPortError> errors;
};

} // namespace

// init() and cleanup() run around each row of a table, so a row starts with a new emulator and
// empty memory, and no injected fault carries over to the next one.
class TestEmulatedZelko : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void downloads_data();
    void downloads();
    void spelledOutIapDownload();
    void requestsInAnyChunking_data();
    void requestsInAnyChunking();
    void badFramesAreRefused_data();
    void badFramesAreRefused();
    void inconsistentHeadersAreRefused_data();
    void inconsistentHeadersAreRefused();
    void eepromWriteThenRead();
    void readBacks_data();
    void readBacks();
    void eraseStepsByModel_data();
    void eraseStepsByModel();
    void refusedRequests_data();
    void refusedRequests();
    void faults_data();
    void faults();
    void reshapedReplies_data();
    void reshapedReplies();
    void heldAndUnasked();
    void storedImageDiffers();
    void faultsWithinDownload_data();
    void faultsWithinDownload();
    void portVanishes_data();
    void portVanishes();
    void pacingTakesTheLineTime();
    void programLinksItsPort();
    void programKeepsARegularFile();
    void programHelp();

private:
    // Owns the terminal that `pc` has open. Declared first, it is destroyed last, the same order
    // that cleanup() follows.
    std::unique_ptr<EmulatedZelko> zelko;
    std::unique_ptr<Pc> pc;
};

void TestEmulatedZelko::init()
{
    // The path is taken only after start() has succeeded. If a check here fails, the macro leaves
    // init() at once, possibly with `pc` still null, which the reset() in cleanup() accepts.
    zelko = std::make_unique<EmulatedZelko>();
    QVERIFY2(zelko->start(), qPrintable(zelko->errorString()));
    pc = std::make_unique<Pc>(zelko->portPath());
    QVERIFY2(pc->open(), qPrintable(pc->port.errorString()));
}

void TestEmulatedZelko::cleanup()
{
    // The PC end closes first, so it gives up its lock file and does not see the terminal
    // disappear as a resource error. The next row may get the same terminal number.
    pc.reset();
    zelko.reset();
}

void TestEmulatedZelko::downloads_data()
{
    // `length` is the number of data bytes a block has under this command, and `rollingCode` is
    // the value the emulator should hold afterwards, 0 where the options carry none.
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<uint>("rollingCode");

    // 1000 = 3 * 256 + 232, so the last block ends in 24 zeros that must not become part of the
    // stored image. The next row has no filling at all.
    QTest::newRow("online, 1000 bytes in 4 blocks")
        << OnlineStandard << 256 << 1000 << QByteArray() << 0u;
    QTest::newRow("exactly two full blocks")
        << QByteArray("1822_20xx11_41093\r\n") << 256 << 512 << QByteArray() << 0u;
    // 1000 bytes make 16 blocks of 64, the last with 40 bytes of image and 24 zeros. The header
    // block is 64 bytes long here as well.
    QTest::newRow("IAP firmware only, 64-byte blocks")
        << OnlineIapFirmware << 64 << 1000 << QByteArray() << 0u;
    QTest::newRow("IAP with boot program")
        << QByteArray("1822_20xxxx_41658\r\n") << 256 << 3000 << QByteArray() << 0u;
    QTest::newRow("offline IAP firmware only")
        << QByteArray("1822_31xxxx_5207B\r\n") << 64 << 700 << QByteArray() << 0u;
    // The rolling code sits behind the first five option bytes, high byte first. In the row after
    // this one it opens the options, so the emulator has to tell the two layouts apart.
    QTest::newRow("offline with burn count and rolling code")
        << QByteArray("1822_301110_4X687\r\n") << 256 << 900
        << QByteArray::fromHex("0001e24000"
                               "12345678"
                               "00000001"
                               "00")
        << 0x12345678u;
    QTest::newRow("offline with rolling code only")
        << QByteArray("1822_300100_41275\r\n") << 256 << 300
        << QByteArray::fromHex("a1b2c3d4"
                               "00000010"
                               "00")
        << 0xA1B2C3D4u;
    // The size field has 16 bits, so 65536 is sent as 0 and the real size has to follow from the
    // 256 blocks received. The last of them has the number 256 & 0xFF = 0, the same as a header
    // block.
    QTest::newRow("65,536 bytes, size field 0")
        << QByteArray("1822_20xx00_4X659\r\n") << 256 << 65536 << QByteArray() << 0u;
    // The size field holds 70000 - 65536 = 4464. The full size comes out only when the count of
    // 274 blocks is taken into account.
    QTest::newRow("70,000 bytes, numbers wrap 255 -> 0")
        << QByteArray("1822_20xx00_4X659\r\n") << 256 << 70000 << QByteArray() << 0u;
}

// Every block answered by one ACK chunk; what was sent is what is kept.
void TestEmulatedZelko::downloads()
{
    QFETCH(QByteArray, command);
    QFETCH(int, length);
    QFETCH(int, size);
    QFETCH(QByteArray, options);
    QFETCH(uint, rollingCode);

    const QByteArray image = pattern(size);
    const QByteArray header = headerBlock("app", image, options);
    // Division rounded up: (1000 + 255) / 256 = 4, and exactly 512 bytes stay at 2.
    const int blocks = (size + length - 1) / length;

    const QList<QByteArray> replies = pc->download(command, header, image, length);
    // The three ACKs beyond the data blocks belong to the header block, EOT and the end block.
    QCOMPARE(replies, QList<QByteArray>{AskForBlock} + repeated(Ack, blocks + 3));

    const ZelkoMemory kept = zelko->memory();
    QCOMPARE(kept.image, image);
    QCOMPARE(kept.header, header.left(length));
    // The command is kept without its CR LF, hence the two bytes taken off.
    QCOMPARE(kept.command, command.chopped(2));
    QCOMPARE(kept.offline, command.startsWith("1822_3"));
    QCOMPARE(kept.rollingCode, uint32_t(rollingCode));
    // Frames are the header, data and end blocks. The request log also has the command line and
    // EOT, so it is two entries longer.
    QCOMPARE(zelko->counters().frames, blocks + 2);
    QCOMPARE(zelko->requests().size(), blocks + 4);
    QCOMPARE(zelko->requests().first(), command);
    QCOMPARE(zelko->requests().last(), block(0, QByteArray(length, '\0')));

    // The CRC is that of the image without its zero filling. The answer also shows that the
    // emulator takes commands again after the end block.
    QCOMPARE(pc->ask(Checksum), QList<QByteArray>{be16(emu::crc16Xmodem(image))});
}

// The bytes written out in full, CRCs included, so the emulator's CRC and
// byte order are checked against numbers worked out apart from it.
void TestEmulatedZelko::spelledOutIapDownload()
{
    // Name length 1, "a", 0, size 00 03, 0, CRC 61 31, 0, byte sum 00 06 (1 + 2 + 3), 0. These 12
    // bytes and 52 zeros make a 64-byte block.
    const QByteArray header = QByteArray::fromHex("a600ff"
                                                  "016100000300613100000600") +
                              QByteArray(52, '\0') + QByteArray::fromHex("49e5");
    const QByteArray data = QByteArray::fromHex("a601fe"
                                                "010203") +
                            QByteArray(61, '\0') + QByteArray::fromHex("75ce");
    // 64 zero data bytes and two CRC bytes. CRC-16/XMODEM starts from 0, so zeros alone give the
    // CRC 0.
    const QByteArray end = QByteArray::fromHex("a600ff") + QByteArray(66, '\0');

    QCOMPARE(pc->ask("1822_21xxxx_5207 \r\n"), QList<QByteArray>{AskForBlock});
    QCOMPARE(pc->ask(header), QList<QByteArray>{Ack});
    QCOMPARE(pc->ask(data), QList<QByteArray>{Ack});
    QCOMPARE(pc->ask(Eot), QList<QByteArray>{Ack});
    QCOMPARE(pc->ask(end), QList<QByteArray>{Ack});
    QCOMPARE(zelko->memory().image, QByteArray::fromHex("010203"));
    // The same 61 31 as in the header: the CRC of 01 02 03 without the 61 filling zeros.
    QCOMPARE(pc->ask(Checksum), QList<QByteArray>{QByteArray::fromHex("6131")});
}

void TestEmulatedZelko::requestsInAnyChunking_data()
{
    QTest::addColumn<int>("piece");
    QTest::newRow("all in one write") << 0;
    QTest::newRow("one byte a read") << 1;
    QTest::newRow("7 bytes a read") << 7;
}

// The requests of a whole download reach the emulator cut anywhere; the
// replies are the same bytes.
void TestEmulatedZelko::requestsInAnyChunking()
{
    QFETCH(int, piece);
    const QByteArray image = pattern(1000);
    QByteArray stream = OnlineStandard + block(0, headerBlock("app", image));
    for (int n = 1; n <= 4; ++n)
        stream += block(n, image.mid((n - 1) * 256, 256).leftJustified(256, '\0'));
    stream += Eot + block(0, QByteArray(256, '\0'));

    // The stream is 19 + 6 * 261 + 1 = 1586 bytes long. A piece of 0 stands for all of it in one
    // step, and 7 does not divide it, so command and frame boundaries fall inside pieces.
    const int step = piece == 0 ? stream.size() : piece;
    for (int offset = 0; offset < stream.size(); offset += step) {
        // Sent without waiting for replies, so the emulator has to work through requests that are
        // already queued. Without flush() the port could gather several pieces in its buffer and
        // write them together.
        pc->port.write(stream.mid(offset, step));
        pc->port.flush();
        QCoreApplication::processEvents(); // the emulator takes this piece alone
    }
    // With requests sent back to back, replies may share a chunk, so bytes are counted instead:
    // "C" and the ACKs for the header, 4 data blocks, EOT and the end block make 8.
    QVERIFY(pc->waitFor([&] { return pc->chunks.join().size() >= 8; }, 3000));
    QCOMPARE(pc->chunks.join(), AskForBlock + Ack.repeated(7));
    QCOMPARE(zelko->memory().image, image);
}

void TestEmulatedZelko::badFramesAreRefused_data()
{
    QTest::addColumn<QByteArray>("bad");
    const QByteArray good = block(1, pattern(256));
    QByteArray badCrc = good;
    // Flipping a single bit is sure to make the CRC wrong, whatever its value was.
    badCrc[badCrc.size() - 1] = char(badCrc.back() ^ 0x01);
    QByteArray badComplement = good;
    // The complement of block number 1 is 0xFE, so 0xFF fits number 0 instead.
    badComplement[2] = char(0xFF);
    QByteArray badStart = good;
    badStart[0] = char(0xA5);
    const QByteArray lowByteFirst = good.chopped(2) + good.back() + good[good.size() - 2];

    QTest::newRow("wrong CRC") << badCrc;
    QTest::newRow("CRC low byte first") << lowByteFirst;
    QTest::newRow("wrong complement") << badComplement;
    QTest::newRow("wrong start byte") << badStart;
    // This frame is valid in itself and is refused for its place in the order alone.
    QTest::newRow("block 2 in place of 1") << block(2, pattern(256));
    // Here and in the row below fewer than the 261 expected bytes arrive and no more follow, so
    // the NAK has to come without the rest of the frame.
    QTest::newRow("64 data bytes where 256 are due") << block(1, pattern(64));
    QTest::newRow("cut short") << good.left(100);
}

// A bad block is NAKed, nothing of it is kept, and the same block sent right
// then goes through.
void TestEmulatedZelko::badFramesAreRefused()
{
    QFETCH(QByteArray, bad);
    const QByteArray image = pattern(256);
    QCOMPARE(pc->ask(OnlineStandard), QList<QByteArray>{AskForBlock});
    QCOMPARE(pc->ask(block(0, headerBlock("app", image))), QList<QByteArray>{Ack});

    QCOMPARE(pc->ask(bad), QList<QByteArray>{Nak});

    QCOMPARE(pc->ask(block(1, image)), QList<QByteArray>{Ack});
    QCOMPARE(pc->ask(Eot), QList<QByteArray>{Ack});
    QCOMPARE(pc->ask(block(0, QByteArray(256, '\0'))), QList<QByteArray>{Ack});
    QCOMPARE(zelko->memory().image, image);
}

void TestEmulatedZelko::inconsistentHeadersAreRefused_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("atFrame"); // 0: the header block, else the end block

    const QByteArray image = pattern(1000);
    const QByteArray good = headerBlock("app", image);
    // Works on a copy of `good`, so a row has exactly one wrong field and its reply names that
    // one.
    auto changed = [&](int offset, int value) {
        QByteArray header = good;
        header[offset] = char(value);
        return header;
    };

    QTest::newRow("CRC off by one") << changed(9, good[9] ^ 1) << QByteArray("CRC ERROR!\r\n") << 1;
    // 1000 is 03 E8, so E7 in the low byte says 999.
    QTest::newRow("size one short") << changed(6, 0xE7) << QByteArray("SIZE ERROR!\r\n") << 1;
    // 04 E8 says 1256 bytes, while the four blocks sent hold 1024 at most.
    QTest::newRow("size beyond the blocks")
        << changed(5, 0x04) << QByteArray("SIZE ERROR!\r\n") << 1;
    QTest::newRow("byte sum wrong")
        << changed(12, good[12] ^ 1) << QByteArray("SUM ERROR!\r\n") << 1;
    QTest::newRow("name over 16 bytes")
        << headerBlock(QByteArray(17, 'a'), image) << QByteArray("HEADER ERROR!\r\n") << 0;
    QTest::newRow("separator not 0") << changed(4, 1) << QByteArray("HEADER ERROR!\r\n") << 0;
}

// The header must describe the blocks that came; otherwise the end block (or
// the header block itself) gets a text, and nothing is kept.
void TestEmulatedZelko::inconsistentHeadersAreRefused()
{
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, reply);
    QFETCH(int, atFrame);

    const QByteArray image = pattern(1000);
    if (atFrame == 0) {
        QCOMPARE(pc->ask(OnlineStandard), QList<QByteArray>{AskForBlock});
        QCOMPARE(pc->ask(block(0, header)), QList<QByteArray>{reply});
    } else {
        // The six ACKs are for the header block, four data blocks and EOT. The text takes the
        // place of the ACK for the end block, since the header can be checked against the image
        // only when that is complete.
        QCOMPARE(pc->download(OnlineStandard, header, image, 256),
                 QList<QByteArray>{AskForBlock} + repeated(Ack, 6) + QList{reply});
    }
    QCOMPARE(zelko->memory().image, QByteArray());
    QCOMPARE(zelko->memory().header, QByteArray());
}

void TestEmulatedZelko::eepromWriteThenRead()
{
    const QByteArray eeprom = pattern(256);
    QCOMPARE(pc->ask(EepromWrite), QList<QByteArray>{AskForBlock});
    // One block numbered 0 is the whole transfer: no header, EOT or end block. The data is in
    // memory as soon as the ACK is in.
    QCOMPARE(pc->ask(block(0, eeprom)), QList<QByteArray>{Ack});
    QCOMPARE(zelko->memory().eeprom, eeprom);
    QCOMPARE(zelko->lastCommand(), EepromWrite.chopped(2));

    // Reading returns the first 128 of the 256 bytes written, in eight writes. Joining them first
    // checks the contents apart from the way they are cut.
    const QList<QByteArray> dump = pc->ask(EepromRead, 8);
    QCOMPARE(dump.join(), eeprom.left(128));
    QCOMPARE(dump.size(), 8);
}

void TestEmulatedZelko::readBacks_data()
{
    QTest::addColumn<ZelkoMemory>("memory");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QList<QByteArray>>("reply");

    ZelkoMemory memory;
    // "123456789" is the usual check input for CRCs, and CRC-16/XMODEM gives 0x31C3 for it.
    memory.image = "123456789";
    memory.rollingCode = 0x12345678;
    ZelkoMemory newer = memory;
    newer.versionText = "V2.0.1!\r\n";

    QTest::newRow("checksum, high byte first")
        << memory << Checksum << QList{QByteArray("\x31\xC3")};
    // With no bytes to work on, the CRC keeps its start value 0.
    QTest::newRow("checksum of no image")
        << ZelkoMemory() << Checksum << QList{QByteArray(2, '\0')};
    QTest::newRow("rolling code, a byte a chunk")
        << memory << RollingCode << singleBytes(QByteArray::fromHex("12345678"));
    QTest::newRow("version") << memory << Version << QList{QByteArray("V1.3.5!\r\n")};
    QTest::newRow("version set") << newer << Version << QList{QByteArray("V2.0.1!\r\n")};
}

void TestEmulatedZelko::readBacks()
{
    QFETCH(ZelkoMemory, memory);
    QFETCH(QByteArray, command);
    QFETCH(QList<QByteArray>, reply);
    zelko->setMemory(memory);
    QCOMPARE(pc->ask(command, reply.size()), reply);
}

void TestEmulatedZelko::eraseStepsByModel_data()
{
    // Five characters as in a command line, the shorter codes with their space, because the test
    // puts them in unchanged.
    QTest::addColumn<QByteArray>("model");
    QTest::addColumn<int>("steps");
    QTest::newRow("KM2A410X") << QByteArray("410X ") << 16;
    QTest::newRow("KM2A5207") << QByteArray("5207 ") << 63;
    QTest::newRow("KM2A4362") << QByteArray("4362 ") << 31;
    QTest::newRow("KM2A41275") << QByteArray("41275") << 63;
    QTest::newRow("KM2A5207B") << QByteArray("5207B") << 63;
    QTest::newRow("KM2A41093") << QByteArray("41093") << 16;
    QTest::newRow("KM2B41658") << QByteArray("41658") << 63;
    QTest::newRow("KM2B4X687") << QByteArray("4X687") << 63;
    QTest::newRow("KM2A4X659") << QByteArray("4X659") << 256;
}

// One ACK chunk per erase step, and not one more.
void TestEmulatedZelko::eraseStepsByModel()
{
    QFETCH(QByteArray, model);
    QFETCH(int, steps);
    // Two ACKs arriving in one chunk would fail the comparison, so the emulator has to keep its
    // writes apart, up to 256 in a row for 4X659.
    QCOMPARE(pc->ask("1822_1xxx10_" + model + "\r\n", steps), repeated(Ack, steps));
    QVERIFY(pc->staysQuiet());
}

void TestEmulatedZelko::refusedRequests_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::newRow("no such code") << QByteArray("1822_8xxxxx_410X \r\n");
    QTest::newRow("unknown model") << QByteArray("1822_6xxxxx_4100 \r\n");
    // Has an "x" where the erase command in eraseStepsByModel() has a 0.
    QTest::newRow("flag not a digit") << QByteArray("1822_1xxx1x_410X \r\n");
    // Without the filling space the model field is one character short, so the spacing is part of
    // the protocol.
    QTest::newRow("model code cut short") << QByteArray("1822_6xxxxx_410X\r\n");
    QTest::newRow("not a command") << QByteArray("hello\r\n");
    // No CR LF follows, so the emulator has to give up on the line by itself within the 3 seconds
    // ask() waits.
    QTest::newRow("a line that never ends") << QByteArray("1822_6xxxxx_410X ");
    QTest::newRow("a block outside a transfer") << block(0, QByteArray(256, '\0'));
    QTest::newRow("EOT outside a transfer") << Eot;
}

// Anything but a known command outside a transfer gets one text ending in "!".
void TestEmulatedZelko::refusedRequests()
{
    QFETCH(QByteArray, request);
    QCOMPARE(pc->ask(request), QList<QByteArray>{ErrorText});
    // Shows that the rest of the refused request was dropped. Bytes left over would spoil this
    // command, and a second error text would come before its reply.
    QCOMPARE(pc->ask(Version), QList<QByteArray>{QByteArray("V1.3.5!\r\n")});
}

void TestEmulatedZelko::faults_data()
{
    QTest::addColumn<ZelkoFault>("fault");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QList<QByteArray>>("reply");

    QTest::newRow("garbage in place of C")
        << ZelkoFault::Garbage << OnlineStandard << QList{Garbage};
    QTest::newRow("silence") << ZelkoFault::Silence << Checksum << QList<QByteArray>();
    // Two bytes sent in one write normally, now in two.
    QTest::newRow("checksum split")
        << ZelkoFault::SplitReply << Checksum << singleBytes("\x31\xC3");
    QTest::newRow("text split") << ZelkoFault::SplitReply << Version << singleBytes("V1.3.5!\r\n");
    // The first two of four writes become one and the others stay single. A reply that is a single
    // write is sent twice in one write instead, as the next row shows.
    QTest::newRow("rolling code bytes joined")
        << ZelkoFault::JoinedReplies << RollingCode
        << QList<QByteArray>{QByteArray::fromHex("1234"), QByteArray::fromHex("56"),
                             QByteArray::fromHex("78")};
    QTest::newRow("C twice in one write")
        << ZelkoFault::JoinedReplies << EepromWrite << QList{QByteArray("CC")};
    QTest::newRow("NAK") << ZelkoFault::Nak << Version << QList{Nak};
}

// A fault takes the next exchange only; the one after is answered as usual.
void TestEmulatedZelko::faults()
{
    QFETCH(ZelkoFault, fault);
    QFETCH(QByteArray, command);
    QFETCH(QList<QByteArray>, reply);
    ZelkoMemory memory;
    memory.image = "123456789";
    memory.rollingCode = 0x12345678;
    zelko->setMemory(memory);

    zelko->injectFault(fault);
    // For the silence row the count is 0, so the request goes out and is found unanswered during
    // staysQuiet() below.
    QCOMPARE(pc->ask(command, reply.size(), 300), reply);
    QVERIFY(pc->staysQuiet());
    QCOMPARE(pc->ask(Version), QList<QByteArray>{QByteArray("V1.3.5!\r\n")});
}

void TestEmulatedZelko::reshapedReplies_data()
{
    QTest::addColumn<ZelkoFault>("fault");
    // Its meaning depends on the fault, and rows whose fault needs no number give 0. `bytes`
    // serves the row that replaces the reply with its own text.
    QTest::addColumn<int>("argument");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QList<QByteArray>>("reply");
    const QByteArray ownText("model error!\r\n");
    QTest::newRow("own text") << ZelkoFault::Text << 0 << ownText << Version << QList{ownText};
    QTest::newRow("fewer writes") << ZelkoFault::FewerWrites << 2 << QByteArray() << RollingCode
                                  << QList<QByteArray>{QByteArray::fromHex("12"),
                                                       QByteArray::fromHex("34")};
    // The extra write repeats the last one, 78.
    QTest::newRow("more writes") << ZelkoFault::MoreWrites << 1 << QByteArray() << RollingCode
                                 << QList<QByteArray>{
                                        QByteArray::fromHex("12"), QByteArray::fromHex("34"),
                                        QByteArray::fromHex("56"), QByteArray::fromHex("78"),
                                        QByteArray::fromHex("78")};
    // The chunks are the same as without a fault. What is checked is that a pause neither loses
    // nor merges them, not how long it takes.
    QTest::newRow("a pause") << ZelkoFault::Pause << 100 << QByteArray() << RollingCode
                             << QList<QByteArray>{
                                    QByteArray::fromHex("12"), QByteArray::fromHex("34"),
                                    QByteArray::fromHex("56"), QByteArray::fromHex("78")};
    QTest::newRow("answered as always")
        << ZelkoFault::Normal << 0 << QByteArray() << Checksum << QList{QByteArray("\x31\xC3")};
}

// The reply of the next exchange reshaped; the one after is as usual.
void TestEmulatedZelko::reshapedReplies()
{
    QFETCH(ZelkoFault, fault);
    QFETCH(int, argument);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, command);
    QFETCH(QList<QByteArray>, reply);
    ZelkoMemory memory;
    memory.image = "123456789";
    memory.rollingCode = 0x12345678;
    zelko->setMemory(memory);

    zelko->injectFault(fault, argument, bytes);
    QCOMPARE(pc->ask(command, reply.size(), 1000), reply);
    QVERIFY(pc->staysQuiet());
    QCOMPARE(pc->ask(Version), QList<QByteArray>{QByteArray("V1.3.5!\r\n")});
}

// A held reply goes out when released; unasked bytes at once.
void TestEmulatedZelko::heldAndUnasked()
{
    zelko->injectFault(ZelkoFault::Hold);
    // The time limit is meant to run out here, as the reply is kept back.
    QCOMPARE(pc->ask(Version, 1, 300), QList<QByteArray>());
    QCOMPARE(zelko->heldReplies(), 1);
    zelko->releaseHeld();
    // Nothing is written, so the text can only be the reply held from before.
    QCOMPARE(pc->ask(QByteArray(), 1), QList<QByteArray>{QByteArray("V1.3.5!\r\n")});
    zelko->sendUnasked(Ack + Ack);
    QCOMPARE(pc->ask(QByteArray(), 1), QList<QByteArray>{Ack + Ack});
}

// The image kept differs from the one sent in its first byte, so the
// checksum read back is another one.
void TestEmulatedZelko::storedImageDiffers()
{
    const QByteArray image = pattern(300);
    zelko->corruptNextImage();
    // Every step is ACKed as usual, so the changed byte does not show during the transfer, only in
    // what is stored.
    QCOMPARE(pc->ask(OnlineStandard), QList<QByteArray>{AskForBlock});
    QCOMPARE(pc->ask(block(0, headerBlock("app", image))), QList<QByteArray>{Ack});
    QCOMPARE(pc->ask(block(1, image.left(256))), QList<QByteArray>{Ack});
    QCOMPARE(pc->ask(block(2, image.mid(256).leftJustified(256, '\0'))), QList<QByteArray>{Ack});
    QCOMPARE(pc->ask(Eot), QList<QByteArray>{Ack});
    QCOMPARE(pc->ask(block(0, QByteArray(256, '\0'))), QList<QByteArray>{Ack});
    QByteArray kept = image;
    // The first byte of the pattern is 1, so 0xFE is expected in its place.
    kept[0] = char(~kept.at(0));
    QCOMPARE(zelko->memory().image, kept);
}

void TestEmulatedZelko::faultsWithinDownload_data()
{
    QTest::addColumn<ZelkoFault>("fault");
    QTest::addColumn<QList<QByteArray>>("reply");
    // Tells whether the emulator counts block 2 as received despite the reply the PC saw.
    QTest::addColumn<bool>("kept");
    QTest::newRow("garbage in place of ACK") << ZelkoFault::Garbage << QList{Garbage} << true;
    QTest::newRow("silence") << ZelkoFault::Silence << QList<QByteArray>() << false;
    QTest::newRow("NAK") << ZelkoFault::Nak << QList{Nak} << false;
    // An ACK is one byte and cannot be split, so this row looks like an exchange without a fault.
    QTest::newRow("ACK split") << ZelkoFault::SplitReply << QList{Ack} << true;
    QTest::newRow("ACK twice in one write")
        << ZelkoFault::JoinedReplies << QList{Ack + Ack} << true;
}

// The fault hits block 2. A garbled reply leaves the block kept: sent again
// it is ACKed as a repeat and block 3 follows. Silence and NAK drop it: block
// 3 is refused until block 2 comes again. The image ends up whole either way.
void TestEmulatedZelko::faultsWithinDownload()
{
    QFETCH(ZelkoFault, fault);
    QFETCH(QList<QByteArray>, reply);
    QFETCH(bool, kept);
    // Three full blocks, so no filling is needed and the three pieces can be cut straight from the
    // image.
    const QByteArray image = pattern(768);
    const QByteArray second = block(2, image.mid(256, 256));
    const QByteArray third = block(3, image.mid(512));
    QCOMPARE(pc->ask(OnlineStandard), QList<QByteArray>{AskForBlock});
    QCOMPARE(pc->ask(block(0, headerBlock("app", image))), QList<QByteArray>{Ack});
    QCOMPARE(pc->ask(block(1, image.left(256))), QList<QByteArray>{Ack});

    zelko->injectFault(fault);
    QCOMPARE(pc->ask(second, reply.size(), 300), reply);
    QVERIFY(pc->staysQuiet());

    // The NAK shows that block 2 is still due. Where it was kept this step is left out, since
    // block 3 would be accepted before the repeat is tried.
    if (!kept)
        QCOMPARE(pc->ask(third), QList<QByteArray>{Nak});
    QCOMPARE(pc->ask(second), QList<QByteArray>{Ack});
    QCOMPARE(pc->ask(third), QList<QByteArray>{Ack});
    QCOMPARE(pc->ask(Eot), QList<QByteArray>{Ack});
    QCOMPARE(pc->ask(block(0, QByteArray(256, '\0'))), QList<QByteArray>{Ack});
    QCOMPARE(zelko->memory().image, image);
}

void TestEmulatedZelko::portVanishes_data()
{
    QTest::addColumn<bool>("byFault");
    QTest::newRow("Vanish after 2 frames") << true;
    QTest::newRow("stop() mid-transfer") << false;
}

// The PC's port reports a resource error and nothing more arrives. (The path
// itself may come back at once: the next terminal takes the free number.)
void TestEmulatedZelko::portVanishes()
{
    QFETCH(bool, byFault);
    // Made before anything can close the port, so the count below covers the whole test.
    QSignalSpy closed(zelko.get(), &EmulatedZelko::portClosed);
    const QByteArray image = pattern(1000);
    // The header block and block 1 are the two frames still answered, as the command line is no
    // frame. The port then goes away in place of an answer to block 2.
    if (byFault)
        zelko->injectFault(ZelkoFault::Vanish, 2);

    QCOMPARE(pc->ask(OnlineStandard), QList<QByteArray>{AskForBlock});
    QCOMPARE(pc->ask(block(0, headerBlock("app", image))), QList<QByteArray>{Ack});
    QCOMPARE(pc->ask(block(1, image.left(256))), QList<QByteArray>{Ack});
    if (!byFault)
        zelko->stop();
    QCOMPARE(pc->ask(block(2, image.mid(256, 256)), 1, 500), QList<QByteArray>());

    QCOMPARE(closed.count(), 1);
    QVERIFY(!zelko->isRunning());
    // The PC end learns of the loss through its event loop, possibly later than the emulator has
    // closed, so the error is waited for.
    QVERIFY(pc->waitFor([&] { return !pc->errors.isEmpty(); }, 1000));
    QCOMPARE(pc->errors.first(), QSerialPort::ResourceError);
    // Closed by the error handler in Pc, not by this test.
    QVERIFY(!pc->port.isOpen());
}

// Lower bound only: the line time of every byte both ways.
void TestEmulatedZelko::pacingTakesTheLineTime()
{
    zelko->setPacing(true);
    const QByteArray image = pattern(2560);
    QElapsedTimer clock;
    clock.start();
    const QList<QByteArray> replies =
        pc->download(OnlineStandard, headerBlock("app", image), image, 256);
    const qint64 elapsedMs = clock.elapsed();

    // "C" and 13 ACKs: the header block, 10 data blocks, EOT and the end block.
    QCOMPARE(replies.size(), 14);
    const qint64 lineBytes = zelko->counters().bytesReceived + zelko->counters().bytesSent;
    // Received: the 19-byte command, EOT and 12 frames of 261 bytes. Sent: "C" and 13 ACKs.
    // Together 3166 bytes.
    QCOMPARE(lineBytes, 19 + 1 + 12 * 261 + 1 + 13);
    // 115200 baud at 10 bits a byte is 11520 bytes a second, so 3166 bytes take 274 ms. With 5
    // percent allowed for, 260 ms is the least accepted.
    QVERIFY2(elapsedMs >= lineBytes * 1000 / 11520 * 95 / 100,
             qPrintable(QString::number(elapsedMs)));
}

void TestEmulatedZelko::programLinksItsPort()
{
    QTemporaryDir dir;
    const QString link = dir.filePath("zelko");
    // The target does not exist. The program has to replace such a link, while
    // programKeepsARegularFile() has it refuse a plain file.
    QVERIFY(QFile::link(dir.filePath("gone"), link)); // an earlier, dangling link

    QProcess program;
    program.start(ZELKO_EMULATOR_PATH, {"--link", link});
    QVERIFY(program.waitForStarted());
    QByteArray out;
    // `pc` lends only its event loop here, its own port plays no part. The output can arrive in
    // pieces, so it is gathered until the link line has begun.
    QVERIFY(pc->waitFor(
        [&] {
            out += program.readAllStandardOutput();
            return out.contains("link: ");
        },
        5000));
    // 6 is the length of "port: ", and the path runs to the end of that line.
    const QByteArray port = out.mid(6, out.indexOf('\n') - 6);
    QVERIFY2(out.startsWith("port: /dev/pts/"), out.constData());
    QCOMPARE(out.mid(out.indexOf("link: ")).trimmed(), "link: " + link.toLocal8Bit());
    QCOMPARE(QFile::symLinkTarget(link), QString::fromLocal8Bit(port));

    // Talks to the emulator inside the program, not to the one from init(), and so proves that the
    // link leads to a working port.
    Pc viaLink(link);
    QVERIFY2(viaLink.open(), qPrintable(viaLink.port.errorString()));
    QCOMPARE(viaLink.ask(Version), QList<QByteArray>{QByteArray("V1.3.5!\r\n")});
    // Closed before the program ends, so the loss of the terminal does not reach this port as an
    // error.
    viaLink.port.close();

    program.terminate(); // SIGTERM
    QVERIFY(program.waitForFinished(5000));
    // SIGTERM left to its default action would count as a crash exit, so a normal exit with code 0
    // shows that the program handles the signal and gets to remove its link.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(!QFileInfo(link).isSymLink());
}

void TestEmulatedZelko::programKeepsARegularFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("zelko");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();

    QProcess program;
    program.start(ZELKO_EMULATOR_PATH, {"--link", path});
    // The program has to end by itself here. Running on as an emulator would let the 5 seconds
    // pass and fail the test.
    QVERIFY(program.waitForFinished(5000));
    QVERIFY(program.exitCode() != 0);
    QVERIFY(program.readAllStandardError().contains("not a symbolic link"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Reading the file back shows that it was neither replaced nor emptied before the program gave
    // up.
    QCOMPARE(file.readAll(), QByteArray("keep me"));
}

void TestEmulatedZelko::programHelp()
{
    QProcess program;
    program.start(ZELKO_EMULATOR_PATH, {"--help"});
    QVERIFY(program.waitForFinished(5000));
    const QByteArray help = program.readAllStandardOutput();
    QVERIFY(help.contains("--link <PATH>"));
    QVERIFY(help.contains("--pace"));
    QVERIFY(help.contains("SIGTERM"));
}

// Creates a QCoreApplication, which the serial ports, timers and processes need for their events,
// but no GUI, so the tests run without a display.
QTEST_GUILESS_MAIN(TestEmulatedZelko)
#include "tst_emulatedzelko.moc"
