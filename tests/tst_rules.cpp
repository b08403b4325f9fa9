// The model catalogue, parameter checks, the EEPROM text format and the
// information record bytes.
#include "production/eepromfile.h"
#include "production/models.h"
#include "production/parameterchecks.h"
#include "vireo/inforecord.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace ParameterChecks;

namespace {

template <size_t N> QByteArray hex(const std::array<uint8_t, N> &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), int(N)).toHex(' ');
}

QByteArray hex(const uint8_t *bytes, int count)
{
    return QByteArray(reinterpret_cast<const char *>(bytes), count).toHex(' ');
}

} // namespace

// Goes from the catalogue through the input checks to the record bytes. Refusals are pinned by
// their full message, which tells one cause from another, and for the burn count and the EEPROM
// file also by what is left in the output. packedRecord() joins two halves: it feeds what the
// checks produced into the record, where the byte order turns round.
class TestRules : public QObject
{
    Q_OBJECT
private slots:
    // Written out from the model tables of both programmers, by name, so a row
    // in the wrong place shows.
    void catalogue_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("vireoNumber");
        QTest::addColumn<int>("eeprom"); // 0 none, 1 plain, 2 every second byte
        QTest::addColumn<int>("vireoErase");
        QTest::addColumn<int>("zelkoErase");
        QTest::addColumn<quint32>("firmware");
        QTest::addColumn<quint32>("zelkoFirmware");
        QTest::addColumn<quint32>("app");
        QTest::addColumn<quint32>("boot");
        QTest::addColumn<bool>("iapWithoutBoot");
        QTest::addColumn<QString>("zelkoCode");
        QTest::addColumn<QString>("bootMessage");
        QTest::addColumn<bool>("touchTest");
        QTest::addColumn<bool>("demoProject");
        QTest::addColumn<bool>("iapLimitInBox");
        QTest::addColumn<bool>("mergeLimitInBox");
        // The messages state the limits in K: 1.75 x 1024 is the 1792 of most rows, and 1.8125 x
        // 1024 the 1856 of the other two.
        const QString small = "boot文件超过1.75K，请重新载入！";
        const QString large = "boot文件超过1.8125K，请重新载入！";
        // clang-format off
        QTest::newRow("KM2A410X")  << "KM2A410X"  << 1 << 0 << 16  << 16 << 4080u  << 4080u  << 0u     << 1792u << false << "410X " << small << false << false << false << false;
        QTest::newRow("KM2A41093") << "KM2A41093" << 2 << 0 << 16  << 16 << 4080u  << 4080u  << 0u     << 1792u << false << "41093" << small << false << false << false << false;
        // Where an app limit is given, app and boot together fill the firmware limit: here 14576 +
        // 1792 = 16368. Changing one of the three alone breaks the sum.
        QTest::newRow("KM2A5207")  << "KM2A5207"  << 3 << 2 << 64  << 63 << 16368u << 16368u << 14576u << 1792u << true  << "5207 " << small << false << false << true  << false;
        QTest::newRow("KM2A5207B") << "KM2A5207B" << 4 << 1 << 64  << 63 << 16368u << 16368u << 14576u << 1792u << true  << "5207B" << small << false << false << true  << false;
        QTest::newRow("KM2A4362")  << "KM2A4362"  << 5 << 0 << 32  << 31 << 8176u  << 8176u  << 6384u  << 1792u << true  << "4362 " << small << false << false << false << false;
        QTest::newRow("KM2A41275") << "KM2A41275" << 6 << 1 << 64  << 63 << 16368u << 16368u << 14576u << 1792u << true  << "41275" << small << false << false << true  << false;
        QTest::newRow("KM2B41658") << "KM2B41658" << 7 << 1 << 64  << 63 << 16368u << 16368u << 14512u << 1856u << true  << "41658" << large << true  << true  << true  << true;
        QTest::newRow("KM2B4X687") << "KM2B4X687" << 8 << 1 << 64  << 63 << 16368u << 16368u << 14512u << 1856u << false << "4X687" << large << true  << true  << true  << true;
        // The one row whose firmware limits differ between the programmers. It has an EEPROM but
        // no app limit, so it stays out of the IAP box.
        QTest::newRow("KM2A4X659") << "KM2A4X659" << 9 << 1 << 256 << 0  << 63472u << 65536u << 0u     << 1792u << true  << "4X659" << small << true  << true  << false << false;
        // clang-format on
    }

    void catalogue()
    {
        QFETCH(QString, name);
        QFETCH(int, vireoNumber);
        QFETCH(int, eeprom);
        QFETCH(int, vireoErase);
        QFETCH(int, zelkoErase);
        QFETCH(quint32, firmware);
        QFETCH(quint32, zelkoFirmware);
        QFETCH(quint32, app);
        QFETCH(quint32, boot);
        QFETCH(bool, iapWithoutBoot);
        QFETCH(QString, zelkoCode);
        QFETCH(QString, bootMessage);
        QFETCH(bool, touchTest);
        QFETCH(bool, demoProject);
        QFETCH(bool, iapLimitInBox);
        QFETCH(bool, mergeLimitInBox);
        using namespace Production;
        const Model *model = modelNamed(name);
        QVERIFY(model);
        QCOMPARE(int(model->vireoNumber), vireoNumber);
        QCOMPARE(int(model->eeprom), eeprom);
        QCOMPARE(model->hasEeprom(), eeprom != 0);
        QCOMPARE(model->vireoEraseSteps, vireoErase);
        QCOMPARE(model->zelkoEraseSteps, zelkoErase);
        QCOMPARE(model->firmwareLimit, firmware);
        QCOMPARE(model->zelkoFirmwareLimit, zelkoFirmware);
        QCOMPARE(model->appLimit, app);
        QCOMPARE(model->hasIap(), app != 0);
        QCOMPARE(model->bootLimit, boot);
        QCOMPARE(model->zelkoIapWithoutBoot, iapWithoutBoot);
        QCOMPARE(model->bigFlash, name == "KM2A4X659");
        // The code has five characters, with a space at the end filling up the shorter ones, such
        // as 5207.
        QCOMPARE(zelkoModelCode(name), zelkoCode);
        QCOMPARE(vireoBootLimitMessage(*model), bootMessage);
        QCOMPARE(model->touchTest, touchTest);
        QCOMPARE(hasTouchTest(name), touchTest);
        // Names match by exact case: even a model with the touch test is not found in lower case.
        QCOMPARE(hasTouchTest(name.toLower()), false);
        QCOMPARE(model->demoProject, demoProject);
        QCOMPARE(hasDemoProject(name), demoProject);
        QCOMPARE(model->iapLimitInBox, iapLimitInBox);
        QCOMPARE(model->mergeLimitInBox, mergeLimitInBox);
        // The Vireo's number is the burn box place + 1; the IAP box lists
        // exactly the models with a bootloader.
        QCOMPARE(boxIndexOf(ModelBox::VireoBurn, name) + 1, vireoNumber);
        // A negative index means the box does not list the model; the two boxes checked after this
        // one have to list every model.
        QCOMPARE(boxIndexOf(ModelBox::VireoIap, name) >= 0, model->hasIap());
        QVERIFY(boxIndexOf(ModelBox::VireoBlx, name) >= 0);
        QVERIFY(boxIndexOf(ModelBox::Zelko, name) >= 0);
    }

    // The same nine models stand in different orders in the Zelko and BLX boxes, so an index means
    // something only together with its box. Index 3 is KM2A41275 in one and KM2A41093 in the
    // other.
    void boxes()
    {
        using namespace Production;
        QCOMPARE(boxNames(ModelBox::Zelko),
                 QStringList({"KM2A410X", "KM2A5207", "KM2A4362", "KM2A41275", "KM2A5207B",
                              "KM2A41093", "KM2B41658", "KM2B4X687", "KM2A4X659"}));
        QCOMPARE(boxNames(ModelBox::VireoBlx),
                 QStringList({"KM2A410X", "KM2A5207", "KM2A4362", "KM2A41093", "KM2A5207B",
                              "KM2A41275", "KM2B41658", "KM2B4X687", "KM2A4X659"}));
        QCOMPARE(boxNames(ModelBox::VireoIap),
                 QStringList(
                     {"KM2A5207", "KM2A5207B", "KM2A4362", "KM2A41275", "KM2B41658", "KM2B4X687"}));
        // The IAP box holds six models, so index 5 is the last valid one; 6 is the first past the
        // end, and -1 is what Qt gives for a combo box without a selection.
        for (const int index : {-1, 6, 9})
            QCOMPARE(modelAt(ModelBox::VireoIap, index), nullptr);
        QCOMPARE(modelAt(ModelBox::Zelko, 9), nullptr);
        // Unlike modelAt(), boxModel() does not answer with null: past the end it falls back to
        // the box's first model.
        QCOMPARE(QString(boxModel(ModelBox::VireoIap, 6).name), QString("KM2A5207"));
        QCOMPARE(modelNamed("KM2X"), nullptr);
        // Taken over firmwareLimit; the 65536 among the Zelko limits does not count.
        QCOMPARE(largestFirmwareLimit(), 63472u);
        QCOMPARE(appLimitMessage(), QString("app文件大小超过，请重新载入！"));
        // The touch panel's box, its first model the default of a new parameter file.
        QCOMPARE(touchModels(), QStringList({"KM2B41658", "KM2B4X687", "KM2A4X659"}));
        QVERIFY(!hasTouchTest("KM2X") && !hasDemoProject("KM2X"));
        QCOMPARE(noDemoProjectMessage(), QString("此导出只支持KM2B41658、KM2B41687、KM2A4X659！"));
    }

    // Accepted counts come out as four bytes, high byte first: 1000 is 0x3E8, so 00 00 03 e8. An
    // empty expected value means that the output must stay untouched.
    void burnCount_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("uncheck");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("1") << "1"
                           << "" << false << QByteArray("00 00 00 01");
        QTest::newRow("max") << "9999999"
                             << "" << false << QByteArray("00 98 96 7f");
        QTest::newRow("1000") << "1000"
                              << "" << false << QByteArray("00 00 03 e8");
        QTest::newRow("space inside") << "1 2"
                                      << "" << false << QByteArray("00 00 00 0c");
        QTest::newRow("empty") << " "
                               << "输入的烧录次数值不能为空，请重新输入！" << true << QByteArray();
        QTest::newRow("eight digits")
            << "10000000"
            << "输入的烧录次数值超过限制，请重新输入！" << true << QByteArray();
        // Unicode counts the full-width one as a digit, so a test with QChar::isDigit() would let
        // it pass; plain 0 to 9 are needed.
        QTest::newRow("full-width digit")
            << "１2"
            << "输入的烧录次数值中有非法字符，请重新输入！" << true << QByteArray();
        QTest::newRow("sign") << "-5"
                              << "输入的烧录次数值中有非法字符，请重新输入！" << true
                              << QByteArray();
        // Seven digits pass the length test, and the value is stored before zero is refused, which
        // is why the bytes change here. This refusal also leaves the box as it is.
        QTest::newRow("zeros") << "0000000"
                               << "烧录次数需要大于0，请重新输入！" << false
                               << QByteArray("00 00 00 00");
    }
    void burnCount()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(bool, uncheck);
        QFETCH(QByteArray, bytes);
        // Nines mark the output, so a refusal that wrote to it shows.
        Bytes4 count{9, 9, 9, 9};
        const Result result = checkBurnCount(text, count);
        QCOMPARE(result.ok, message.isEmpty());
        QCOMPARE(result.message, message);
        QCOMPARE(result.uncheckBox, uncheck);
        QCOMPARE(hex(count), bytes.isEmpty() ? QByteArray("09 09 09 09") : bytes);
    }

    // Up to eight hex digits, spaces aside, fill four bytes from the right: 1A becomes 00 00 00
    // 1a. The initial value and the step share one set of messages, so a message does not tell
    // which of them was refused.
    void rollingCode_data()
    {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("1A / 1") << " 1A"
                                << "1"
                                << "" << QByteArray("00 00 00 1a 00 00 00 01");
        QTest::newRow("12345678 / 1") << "12 34 56 78"
                                      << "1"
                                      << "" << QByteArray("12 34 56 78 00 00 00 01");
        QTest::newRow("lower case") << "abcdef"
                                    << "ff"
                                    << "" << QByteArray("00 ab cd ef 00 00 00 ff");
        QTest::newRow("empty step") << "1"
                                    << ""
                                    << "输入的初值或步长不能为空，请重新输入！" << QByteArray();
        QTest::newRow("nine digits") << "123456789"
                                     << "1"
                                     << "输入的初值或步长超过4个字节，请重新输入！" << QByteArray();
        QTest::newRow("G") << "1G"
                           << "1"
                           << "输入的初值或步长中有非法字符，请重新输入！" << QByteArray();
    }
    void rollingCode()
    {
        QFETCH(QString, initial);
        QFETCH(QString, step);
        QFETCH(QString, message);
        QFETCH(QByteArray, bytes);
        Bytes4 init{}, stepBytes{};
        const Result result = checkRollingCode(initial, step, init, stepBytes);
        QCOMPARE(result.message, message);
        // Unlike the burn count, where zero leaves the box alone, a refusal here asks for the box
        // to be unchecked.
        QCOMPARE(result.uncheckBox, !message.isEmpty());
        if (result.ok)
            QCOMPARE(hex(init) + " " + hex(stepBytes), bytes);
    }

    // A serial number needs exactly 16 hex digits, spaces aside. Shorter input is not filled with
    // zeros, as a rolling code is: the row with 15 digits is refused with a message of its own.
    void snCode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("pairs with spaces") << "01 02 03 04 05 06 07 08"
                                           << "";
        QTest::newRow("empty") << "  "
                               << "输入的SN码不能为空，请重新输入！";
        QTest::newRow("17 digits") << "01020304050607080"
                                   << "输入的SN码超过8个字节，请重新输入！";
        QTest::newRow("illegal") << "0102030405060x08"
                                 << "输入的SN码中有非法字符，请重新输入！";
        QTest::newRow("15 digits") << "010203040506070"
                                   << "输入的SN码有误，请重新输入！";
    }
    void snCode()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        Bytes8 sn{};
        const Result result = checkSnCode(text, sn);
        QCOMPARE(result.message, message);
        QVERIFY(!result.uncheckBox);
        if (result.ok)
            QCOMPARE(hex(sn), QByteArray("01 02 03 04 05 06 07 08"));
    }

    void eepromText()
    {
        // Starts uninitialised, so the zero expected at offset 128 shows that the parser fills the
        // rest of the buffer itself.
        uint8_t eeprom[EepromSize];
        QByteArray digits;
        // Starts at 0x80 so that each number prints as two digits, and mixes tabs, spaces and line
        // ends, which the parser has to skip: 128 pairs give the values 80 to ff.
        for (int i = 0; i < 128; ++i)
            digits +=
                QByteArray::number(0x80 + i, 16) + (i % 16 == 15 ? "\r\n" : (i % 3 ? " " : "\t"));
        QVERIFY(parseEepromText(digits, false, eeprom).ok);
        QCOMPARE(eeprom[0], uint8_t(0x80));
        QCOMPARE(eeprom[127], uint8_t(0xFF));
        QCOMPARE(eeprom[128], uint8_t(0));

        // KM2A5207: the pair at text position 2k lands at offset 2k.
        QVERIFY(parseEepromText("0A0B0C0D", true, eeprom).ok);
        QCOMPARE(hex(eeprom, 8), QByteArray("0a 00 0b 00 0c 00 0d 00"));

        QVERIFY(parseEepromText(" \n", false, eeprom).ok);
        QCOMPARE(QByteArray(reinterpret_cast<char *>(eeprom), 256), QByteArray(256, '\0'));

        QVERIFY(
            parseEepromText("ABC", false, eeprom).ok); // a last single digit is a byte of its own
        QCOMPARE(hex(eeprom, 2), QByteArray("ab 0c"));

        const Result bad = parseEepromText("01 0G", false, eeprom);
        QCOMPARE(bad.message, QString("eeprom数据中有非法字符！"));

        // Longer files are cut to the 256 bytes, never written past them.
        QVERIFY(parseEepromText(QByteArray(2000, '7'), false, eeprom).ok);
        // 2000 digits make 1000 bytes. Stored plainly they reach offset 255; stored at every
        // second place, the last one lands at 254 and 255 stays zero.
        QCOMPARE(eeprom[255], uint8_t(0x77));
        QVERIFY(parseEepromText(QByteArray(2000, '7'), true, eeprom).ok);
        QCOMPARE(eeprom[254], uint8_t(0x77));
        QCOMPARE(eeprom[255], uint8_t(0));
    }

    // Text that would be cut short or read as nothing is refused, not loaded.
    void eepromTextRefused_data()
    {
        // The lengths are given because a plain literal would end at its first NUL. The literals
        // are split since \0 followed by 03 would be read as one octal escape.
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("NUL in the middle") << QByteArray("0102\0"
                                                         "0304",
                                                         9);
        QTest::newRow("UTF-16 without BOM") << QByteArray("0\0"
                                                          "1\0"
                                                          "0\0"
                                                          "2\0",
                                                          8);
        QTest::newRow("UTF-16 with BOM") << QByteArray("\xFF\xFE"
                                                       "0\0"
                                                       "1\0",
                                                       6);
    }

    void eepromTextRefused()
    {
        QFETCH(QByteArray, text);
        uint8_t eeprom[EepromSize];
        QCOMPARE(parseEepromText(text, false, eeprom).message, QString("eeprom数据中有非法字符！"));
    }

    // A file that cannot be used leaves the caller's data as it was.
    void eepromFile()
    {
        QTemporaryDir dir;
        uint8_t eeprom[EepromSize];
        // Marks the buffer, so that the checks after the three failed reads can see a write to it.
        std::fill(eeprom, eeprom + EepromSize, uint8_t(0x5A));
        const QString bad = dir.filePath("bad.txt");
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("01 XY") == 5);
        file.close();
        QCOMPARE(readEepromFile(bad, false, eeprom).message, QString("eeprom数据中有非法字符！"));
        QCOMPARE(readEepromFile(dir.filePath("missing.txt"), false, eeprom).message,
                 QString("无法读取,请检查EEPROM文件路径!"));
        // Opens like a file but never ends, so it has to be refused rather than read to the end.
        QCOMPARE(readEepromFile("/dev/zero", false, eeprom).message,
                 QString("无法读取,请检查EEPROM文件路径!"));
        QCOMPARE(eeprom[0], uint8_t(0x5A));
        QCOMPARE(eeprom[255], uint8_t(0x5A));

        // Opening for writing truncates the file, so its earlier contents are gone and the same
        // path now holds valid text.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("0102") == 4);
        file.close();
        QVERIFY(readEepromFile(bad, false, eeprom).ok);
        // The third byte is 00 and no longer 5a: a successful read also replaces what the short
        // text does not reach.
        QCOMPARE(hex(eeprom, 3), QByteArray("01 02 00"));
    }

    void packedRecord()
    {
        ProductionInfo::Record record{};
        ProductionInfo::packProductionFields({}, record);
        QCOMPARE(record[0], uint8_t(0x1F));
        QCOMPARE(hex(record + 23, 29), QByteArray(29, '\0').toHex(' '));

        // The checks store their numbers high byte first and the record holds them low byte first:
        // 00 00 03 e8 turns into e8 03 00 00 at offset 23, then comes the rolling value at 27 and
        // the step at 31. Of the four flags set below, three show as ones at 35 to 37 and one at
        // 51.
        ProductionInfo::Options options;
        options.burnLimit = true;
        QVERIFY(checkBurnCount("1000", options.burnCount).ok);
        options.rollingCode = true;
        QVERIFY(checkRollingCode("12345678", "1", options.rollingInit, options.rollingStep).ok);
        options.autoBurn = options.powerTarget = options.eeprom = options.eraseEeprom = true;
        ProductionInfo::packProductionFields(options, record);
        QCOMPARE(hex(record + 23, 15), QByteArray("e8 03 00 00 78 56 34 12 01 00 00 00 01 01 01"));
        QCOMPARE(record[51], uint8_t(1));
    }

    // The name ends at the first dot after the last slash, so the dot in x.y does not matter and
    // abc.def.hex gives abc. It takes at most 16 bytes: 15 letters leave one byte, too little for
    // a three-byte character, which is dropped whole.
    void nameAndImageFields_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("abc.def.hex") << "/tmp/x.y/abc.def.hex" << QByteArray("abc");
        QTest::newRow("20 characters")
            << "/a/abcdefghijklmnopqrst.bin" << QByteArray("abcdefghijklmnop");
        QTest::newRow("multi-byte kept whole")
            << "/a/abcdefghijklmno固件.bin" << QByteArray("abcdefghijklmno");
    }
    void nameAndImageFields()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, name);
        ProductionInfo::Record record{};
        ProductionInfo::writeName(ProductionInfo::baseNameOf(path), record);
        // The name starts at offset 2 with its length at 18. A name that fills the 16 bytes has no
        // zero of its own after it, so a reader has to go by the length.
        QCOMPARE(QByteArray(reinterpret_cast<char *>(record + 2), record[18]), name);
        QCOMPARE(int(record[18]), name.size());
        if (name.size() < 16)
            QCOMPARE(record[2 + name.size()], uint8_t(0));

        // Length and CRC take two bytes each, low byte first: 9 is 09 00, and 0x31C3 is the
        // CRC-16/XMODEM value of this well-known test text.
        const QByteArray text("123456789");
        ProductionInfo::writeImageFields(reinterpret_cast<const uint8_t *>(text.constData()), 9,
                                         record);
        QCOMPARE(hex(record + 19, 4), QByteArray("09 00 c3 31"));
    }

    void blxFields()
    {
        // The four-byte number is turned to low byte first at 38, like the numbers in
        // packedRecord(), while the eight bytes after it keep their order.
        ProductionInfo::Record record{};
        ProductionInfo::writeBlxFields({0, 0, 0, 5}, {1, 2, 3, 4, 5, 6, 7, 8}, record);
        QCOMPARE(hex(record + 38, 12), QByteArray("05 00 00 00 01 02 03 04 05 06 07 08"));
    }
};

QTEST_GUILESS_MAIN(TestRules)
#include "tst_rules.moc"
