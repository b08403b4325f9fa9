// Programmer-name rule, the interface names built from udev ids, and the
// device watcher's signal path.
#include "platform/devicename.h"
#include "platform/devicewatcher.h"

#include <QSignalSpy>
#include <QtTest>
#include <memory>

namespace {

// Decides which device interface names belong to the programmer, and checks that names built from
// ids, udev properties or sysfs paths fit that decision. Builders turn their input into one name
// format, and a separate predicate judges the name, so several tests feed a builder's result
// straight into the predicate. The signal tests inject events by hand and need no device. Only the
// last test tries to start real monitoring, and it accepts success as well as failure.
const QString usbGuid = QStringLiteral("{A5DCBF10-6530-11D2-901F-00C04FB951ED}");

} // namespace

class TestDeviceWatcher : public QObject
{
    Q_OBJECT
private slots:
    void programmerName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("matches");

        // In the running program this is two backslashes, a question mark and a backslash. Some
        // rows leave it out, since a name matches with or without it.
        const QString prefix = QStringLiteral("\\\\?\\");
        QTest::newRow("usb device") << prefix + "USB#VID_0483&PID_5750#0001#" + usbGuid << true;
        QTest::newRow("lower-case ids") << prefix + "USB#vid_0483&pid_5750#0001#" + usbGuid << true;
        // Parts after the product id in the same field are ignored.
        QTest::newRow("extra id part") << "USB#VID_0483&PID_5750&MI_00#7&1#" + usbGuid << true;
        // The VID_ and PID_ labels may be missing, but the four digits may not: 483 and 750 fail
        // further down.
        QTest::newRow("bare ids") << "USB#0483&5750#" << true;
        QTest::newRow("no field after ids") << "USB#VID_0483&PID_5750" << true;
        // Case is ignored in the ids only; the leading USB has to be in upper case.
        QTest::newRow("lower-case usb")
            << prefix + "usb#vid_0483&pid_5750#0001#" + usbGuid << false;
        QTest::newRow("hid") << prefix + "HID#VID_0483&PID_5750#0001#" + usbGuid << false;
        // The right ids are present but in the fourth field. Position decides, not whether the
        // text occurs somewhere.
        QTest::newRow("ids not in second field") << "HID#x#USB#VID_0483&PID_5750#" << false;
        QTest::newRow("other vendor") << "USB#VID_0484&PID_5750#0001" << false;
        QTest::newRow("other product") << "USB#VID_0483&PID_5751#0001" << false;
        QTest::newRow("ids swapped") << "USB#VID_5750&PID_0483#0001" << false;
        // From here on fields are missing, empty or too short; each such name must give false and
        // not be read past its end.
        QTest::newRow("empty") << "" << false;
        QTest::newRow("null") << QString() << false;
        QTest::newRow("only USB#") << "USB#" << false;
        QTest::newRow("no product") << "USB#VID_0483" << false;
        QTest::newRow("empty ids") << "USB#&#" << false;
        QTest::newRow("empty vendor") << "USB#&PID_5750#" << false;
        QTest::newRow("empty product") << "USB#VID_0483&#" << false;
        QTest::newRow("short fields") << "USB#483&750#0001" << false;
        QTest::newRow("one short field") << "USB#VID_0483&750#0001" << false;
    }
    void programmerName()
    {
        QFETCH(QString, name);
        QFETCH(bool, matches);
        QCOMPARE(isProgrammerDeviceName(name), matches);
    }

    void builtName()
    {
        QCOMPARE(deviceInterfaceName(0x0483, 0x5750, "0001"),
                 "\\\\?\\USB#VID_0483&PID_5750#0001#" + usbGuid);
        // A '#' in the serial must not add a field.
        QCOMPARE(deviceInterfaceName(0x1D6B, 0x0002, "a#b").count('#'), 3);
    }

    void builtNameMatches_data()
    {
        QTest::addColumn<quint16>("vendorId");
        QTest::addColumn<quint16>("productId");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<bool>("matches");

        QTest::newRow("programmer") << quint16(0x0483) << quint16(0x5750) << "0001" << true;
        // An empty serial leaves its field empty but in place, so the ids are still found.
        QTest::newRow("programmer, no serial") << quint16(0x0483) << quint16(0x5750) << "" << true;
        // A serial made of separators only must not disturb the ids before it.
        QTest::newRow("programmer, odd serial")
            << quint16(0x0483) << quint16(0x5750) << "#&#" << true;
        // Differs from the programmer's vendor id in the first digit only, so comparing just the
        // last three would wrongly match.
        QTest::newRow("other vendor") << quint16(0x1483) << quint16(0x5750) << "0001" << false;
        QTest::newRow("other product") << quint16(0x0483) << quint16(0x5740) << "0001" << false;
        QTest::newRow("swapped") << quint16(0x5750) << quint16(0x0483) << "0001" << false;
    }
    void builtNameMatches()
    {
        QFETCH(quint16, vendorId);
        QFETCH(quint16, productId);
        QFETCH(QString, serial);
        QFETCH(bool, matches);
        QCOMPARE(isProgrammerDeviceName(deviceInterfaceName(vendorId, productId, serial)), matches);
    }

    void usbProperties_data()
    {
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("vendorId");
        QTest::addColumn<QString>("modelId");
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("expected");

        const QString programmer = "\\\\?\\USB#VID_0483&PID_5750#0001#" + usbGuid;
        // The product value holds vendor, model and a third part in hex without leading zeros; 483
        // has to be padded to 0483 in the name.
        QTest::newRow("product") << "483/5750/200"
                                 << ""
                                 << ""
                                 << "0001" << programmer;
        // When both sources are given, the product value is used and the separate ids are ignored.
        QTest::newRow("product wins") << "483/5750/200"
                                      << "1234"
                                      << "5678"
                                      << "0001" << programmer;
        QTest::newRow("model ids") << ""
                                   << "0483"
                                   << "5750"
                                   << "0001" << programmer;
        // A product value that does not parse is not final: the separate ids are tried next.
        QTest::newRow("bad product, model ids") << "x/y/z"
                                                << "0483"
                                                << "5750"
                                                << "0001" << programmer;
        // 1d6b becomes upper case, 2 is padded to 0002, and the empty serial leaves two separators
        // side by side.
        QTest::newRow("short hex") << "1d6b/2/510"
                                   << ""
                                   << ""
                                   << ""
                                   << "\\\\?\\USB#VID_1D6B&PID_0002##" + usbGuid;
        QTest::newRow("nothing") << ""
                                 << ""
                                 << ""
                                 << "0001" << QString();
        QTest::newRow("product without model") << "483"
                                               << ""
                                               << ""
                                               << "" << QString();
        QTest::newRow("vendor without model") << ""
                                              << "0483"
                                              << ""
                                              << "" << QString();
        // Hex 10483 needs more than 16 bits. Cut to 16 it would become 0483 and pass for the
        // programmer, so it has to be rejected instead.
        QTest::newRow("id out of range") << "10483/5750/200"
                                         << ""
                                         << ""
                                         << "" << QString();
    }
    void usbProperties()
    {
        QFETCH(QString, product);
        QFETCH(QString, vendorId);
        QFETCH(QString, modelId);
        QFETCH(QString, serial);
        QFETCH(QString, expected);
        QCOMPARE(DeviceWatcher::usbInterfaceName(product, vendorId, modelId, serial), expected);
    }

    // A node that was there before the watcher started is named from its path
    // when it goes away.
    void hidrawPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("programmer");
        // Kept apart from the programmer column because a device can get a valid name without
        // being the programmer.
        QTest::addColumn<bool>("named");

        const QString usb = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/";
        // Bus, vendor and product are read from the directory above hidraw; 0003 is the USB bus.
        QTest::newRow("programmer") << usb + "0003:0483:5750.0004/hidraw/hidraw1" << true << true;
        QTest::newRow("lower-case ids")
            << usb + "0003:0483:5750.000a/hidraw/hidraw12" << true << true;
        // Other USB devices are named as well; telling them from the programmer is left to the
        // predicate.
        QTest::newRow("other device")
            << usb + "0003:046D:C52B.0001/hidraw/hidraw0" << false << true;
        // The ids are the programmer's, but bus 0005 is not USB, so no name is built.
        QTest::newRow("bluetooth bus") << "/sys/devices/virtual/misc/uhid/0005:0483:5750.0002/"
                                          "hidraw/hidraw3"
                                       << false << false;
        // The path ends at the HID device itself, without the hidraw node below it.
        QTest::newRow("not a hidraw node") << usb + "0003:0483:5750.0004" << false << false;
        QTest::newRow("empty") << "" << false << false;
    }
    void hidrawPath()
    {
        QFETCH(QString, path);
        QFETCH(bool, programmer);
        QFETCH(bool, named);
        const QString name = DeviceWatcher::hidrawInterfaceName(path);
        QCOMPARE(!name.isEmpty(), named);
        // Also runs for empty names, which the predicate must turn down.
        QCOMPARE(isProgrammerDeviceName(name), programmer);
    }

    void injectedEvent_data()
    {
        QTest::addColumn<bool>("arrival");
        QTest::newRow("arrival") << true;
        QTest::newRow("removal") << false;
    }
    void injectedEvent()
    {
        QFETCH(bool, arrival);
        // Never started: injecting works without any udev monitor.
        DeviceWatcher watcher({"usb"});
        QSignalSpy arrived(&watcher, &DeviceWatcher::deviceArrived);
        QSignalSpy removed(&watcher, &DeviceWatcher::deviceRemoved);
        const QString name = deviceInterfaceName(0x0483, 0x5750, "0001");

        watcher.inject(arrival, name);

        QSignalSpy &expected = arrival ? arrived : removed;
        // Checked without running an event loop, so the signal has to be emitted inside the inject
        // call.
        QCOMPARE(expected.count(), 1);
        QCOMPARE(expected.at(0).at(0).toString(), name);
        // The opposite signal must stay silent, or one event would count as both arrival and
        // removal.
        QCOMPARE((arrival ? removed : arrived).count(), 0);
    }

    // Whether udev is reachable depends on the machine; either outcome must
    // leave a usable, destructible watcher.
    void startAndDestroy()
    {
        auto watcher = std::make_unique<DeviceWatcher>(QStringList{"hidraw", "usb", "tty"});
        const bool started = watcher->start();
        // A repeated start must report the same result as the first, whether that was success or
        // failure.
        QCOMPARE(watcher->start(), started);
        QSignalSpy arrived(watcher.get(), &DeviceWatcher::deviceArrived);
        // Works even if starting failed. The name is not the programmer's and is still signalled,
        // so listeners have to filter for themselves.
        watcher->inject(true, "ttyUSB0");
        QCOMPARE(arrived.count(), 1);
        // Lets pending events run while the watcher still exists; it is then destroyed on purpose,
        // before the function ends.
        QCoreApplication::processEvents();
        watcher.reset();

        // Braces are needed: with parentheses this line would declare a function. With no
        // subsystem to watch, starting has to fail.
        DeviceWatcher nothing{QStringList()};
        QVERIFY(!nothing.start());
    }
};

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestDeviceWatcher)
#include "tst_devicewatcher.moc"
