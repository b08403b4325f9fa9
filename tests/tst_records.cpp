// The Vireo's records and replies byte by byte, written out from the
// protocol's tables rather than from the encoders.
#include "testbytes.h"
#include "vireo/frame.h"
#include "vireo/records.h"

#include <QtTest>

using namespace VireoRecords;

namespace {

QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), int(size));
}

// N comes from the record's type, so a record that is too long or too short fails the comparison
// as well.
template <size_t N> QByteArray bytes(const std::array<uint8_t, N> &record)
{
    return bytes(record.data(), N);
}

const uint8_t *u8(const QByteArray &data)
{
    return reinterpret_cast<const uint8_t *>(data.constData());
}

QByteArray le16(uint16_t value)
{
    return QByteArray() + char(value & 0xFF) + char(value >> 8);
}

} // namespace

// Encoders are compared with whole records built here by hand; readers get hand-made replies
// closed by withFcs(). The slots share no state, and a slot with a _data partner runs once for
// each of its rows.
class TestRecords : public QObject
{
    Q_OBJECT
private slots:
    // The command code, the model and the rate sit at offsets 2, 4 and 6. The rate byte counts
    // tens of kHz, so 400 becomes 40, which is 28 in hex.
    void commandRecords()
    {
        // Blank check of model 1 at 400 kHz.
        QCOMPARE(bytes(commandRecord(9, 1, 40)).toHex(' '),
                 QByteArray("1e 26 09 26 01 26 28 01 01"));
        QCOMPARE(bytes(iapCommandRecord(10, 5)).toHex(' '),
                 QByteArray("1e 26 0a 26 05 26 01 01 00"));
        QCOMPARE(int(rateByte("400K")), 40);
        QCOMPARE(int(rateByte("200K")), 20);
        QCOMPARE(int(rateByte("100K")), 10);
        QCOMPARE(int(rateByte("50K")), 5);
    }

    void updateRecordLayout()
    {
        // 70000 is 0x11170, more than the two-byte length field can hold, so the field carries the
        // low half, 70 11, while the CRC covers the full image. The eight-character name is padded
        // with zeros to 16 bytes and followed by its length.
        const QByteArray image = pattern(70000);
        const QByteArray expected = QByteArray::fromHex("f100") + "vireo_fw" + QByteArray(8, '\0') +
                                    char(8) + le16(70000 & 0xFFFF) + le16(crcOf(image));
        QCOMPARE(bytes(updateRecord("vireo_fw", u8(image), 70000)).toHex(' '), expected.toHex(' '));
    }

    void dataRecords_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("sequence");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("chunk");
        QTest::newRow("image, full") << 0x20 << 0 << 256 << 256;
        QTest::newRow("image, short last") << 0x20 << 0xFF << 44 << 256;
        QTest::newRow("IAP") << 0x20 << 1 << 64 << 64;
        QTest::newRow("programmer firmware") << 0xF2 << 2 << 1024 << 1024;
        QTest::newRow("empty tail") << 0x20 << 0xFF << 0 << 256;
    }

    void dataRecords()
    {
        QFETCH(int, code);
        QFETCH(int, sequence);
        QFETCH(int, count);
        QFETCH(int, chunk);
        const QByteArray data = pattern(count, 5);
        // Two header bytes, the chunk and a two-byte CRC make chunk + 4; the four extra 0x77 bytes
        // are a guard that must survive, which shows that the writer stays within its record.
        QByteArray out(chunk + 4 + 4, '\x77');
        writeDataRecord(uint8_t(code), uint8_t(sequence), u8(data), count, chunk,
                        reinterpret_cast<uint8_t *>(out.data()));
        // The CRC covers the padding too: the row with 44 of 256 bytes is summed with 212 zeros
        // behind the data.
        const QByteArray padded = data + QByteArray(chunk - count, '\0');
        const QByteArray expected =
            QByteArray() + char(code) + char(sequence) + padded + le16(crcOf(padded));
        QCOMPARE(out.left(chunk + 4).toHex(), expected.toHex());
        QCOMPARE(out.mid(chunk + 4), QByteArray(4, '\x77'));
    }

    // The final step gives 0xFF and an earlier one its low byte, so 256 wraps to 0x00. Step 255 of
    // 300 yields 0xFF as well, without being the last.
    void sequenceBytes_data()
    {
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("total");
        QTest::addColumn<int>("byte");
        QTest::newRow("first") << 0.0 << 3.0 << 0x00;
        QTest::newRow("middle") << 1.0 << 3.0 << 0x01;
        QTest::newRow("last") << 3.0 << 3.0 << 0xFF;
        QTest::newRow("only") << 1.0 << 1.0 << 0xFF;
        QTest::newRow("255 of 300") << 255.0 << 300.0 << 0xFF;
        QTest::newRow("256 of 300") << 256.0 << 300.0 << 0x00;
        QTest::newRow("257 of 300") << 257.0 << 300.0 << 0x01;
    }

    void sequenceBytes()
    {
        QFETCH(double, step);
        QFETCH(double, total);
        QFETCH(int, byte);
        QCOMPARE(int(sequenceByte(step, total)), byte);
    }

    void eepromRecordLayout()
    {
        uint8_t eeprom[EepromBytes];
        for (int i = 0; i < EepromBytes; ++i)
            eeprom[i] = uint8_t(255 - i);
        const QByteArray data = bytes(eeprom, EepromBytes);
        QCOMPARE(bytes(eepromRecord(eeprom)).toHex(),
                 (QByteArray::fromHex("fc01") + data + le16(crcOf(data))).toHex());
    }

    void replies_data()
    {
        // An empty text, or -1 for the version, stands for a reader that returns nothing. In the
        // first row cd ab is read low byte first as ABCD, and four bytes reversed give the rolling
        // code, while the serial number keeps its order. The version is the checksum's digits read
        // as decimal: 0142 is 142, and a hex letter makes it 0.
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("checksum");
        QTest::addColumn<QString>("rolling");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<int>("version"); // -1: none
        QTest::newRow("hex digits") << QByteArray::fromHex("1e00cdab34127856") << "ABCD"
                                    << "12 34 AB CD"
                                    << "CD AB 34 12 78 56 00 00" << 0;
        QTest::newRow("version 1.42")
            << QByteArray::fromHex("1d004201") << "0142" << QString() << QString() << 142;
        QTest::newRow("version with a hex letter")
            << QByteArray::fromHex("1d004a01") << "014A" << QString() << QString() << 0;
        QTest::newRow("code and status only")
            << QByteArray::fromHex("1e00") << QString() << QString() << QString() << -1;
    }

    // Each reader takes only what the reply holds before its FCS.
    void replies()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QString, checksum);
        QFETCH(QString, rolling);
        QFETCH(QString, serial);
        QFETCH(int, version);
        // Room after the reply, as in the decoder's buffer, must not be read.
        QByteArray buffer = withFcs(payload);
        const int length = buffer.size();
        // The serial number takes eight bytes after the first two, but the row holds six, so two
        // zeros are added and the FCS is made anew. The other readers still get the shorter
        // length.
        if (!serial.isEmpty())
            buffer = withFcs(payload + QByteArray(2, '\0'));
        const int serialLength = buffer.size();
        buffer += QByteArray(16, '\x99');
        QCOMPARE(checksumText(u8(buffer), length).value_or(QString()), checksum);
        QCOMPARE(rollingCodeText(u8(buffer), length).value_or(QString()), rolling);
        QCOMPARE(serialNumberText(u8(buffer), serialLength).value_or(QString()), serial);
        QCOMPARE(firmwareVersion(u8(buffer), length).value_or(-1), version);
    }

    void eepromDump()
    {
        // Sixteen bytes go to a line, in capitals, with a line end after the last line too.
        const QByteArray data = pattern(32, 3);
        const QByteArray buffer = withFcs(QByteArray::fromHex("fc02") + data);
        const QString dump = eepromDumpText(u8(buffer), buffer.size());
        QCOMPARE(dump, data.left(16).toHex(' ').toUpper() + "\r\n" +
                           data.mid(16).toHex(' ').toUpper() + "\r\n");
    }

    void flashBlocks()
    {
        const QByteArray data = pattern(256, 7);
        QByteArray buffer = withFcs(QByteArray::fromHex("0e02030003") + data);
        const std::optional<FlashBlock> block = flashBlock(u8(buffer), buffer.size());
        QVERIFY(block);
        QCOMPARE(block->areaLength, 0x300);
        QCOMPARE(block->data, data);

        // One data byte short: the FCS behind it must not be counted as the missing byte.
        const QByteArray cut = withFcs(QByteArray::fromHex("0e02030003") + data.left(255));
        QVERIFY(!flashBlock(u8(cut), cut.size()));
        const QByteArray other = withFcs(QByteArray::fromHex("0e01030003") + data);
        QVERIFY(!flashBlock(u8(other), other.size()));
    }
};

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
