/*
 * Turns udev add and remove events into two Qt signals that carry a device name. start() sets up
 * the monitor and a socket notifier; when the event loop finds the socket readable, readEvents()
 * passes each device to handleDevice(), which works out the name and calls report(). Names given
 * at arrival stay in namesByPath until a removal on the same path takes them out, so a removal
 * that brings no name can still be reported. inject() enters at report() and touches neither the
 * monitor nor the stored names.
 */
#include "devicewatcher.h"

#include "devicename.h"

#include <QRegularExpression>
#include <QSocketNotifier>
#include <libudev.h>

// libudev objects are reference counted, so the owning pointer gives up its reference instead of
// using delete.
void DeviceWatcher::UdevDeleter::operator()(udev *u) const
{
    udev_unref(u);
}

void DeviceWatcher::UdevDeleter::operator()(udev_monitor *m) const
{
    udev_monitor_unref(m);
}

namespace {

QString property(udev_device *device, const char *key)
{
    // An absent property comes back as a null pointer, which fromUtf8() turns into an empty
    // string.
    return QString::fromUtf8(udev_device_get_property_value(device, key));
}

bool parseHexId(const QString &text, quint16 &id)
{
    bool ok = false;
    const uint value = text.toUInt(&ok, 16);
    // The range check must come before the narrowing: "10483" would otherwise be cut to 0x0483 and
    // pass for another vendor. On failure id is left as it was.
    if (!ok || value > 0xFFFF)
        return false;
    id = quint16(value);
    return true;
}

QString usbNameOf(udev_device *usbDevice)
{
    return DeviceWatcher::usbInterfaceName(
        property(usbDevice, "PRODUCT"), property(usbDevice, "ID_VENDOR_ID"),
        property(usbDevice, "ID_MODEL_ID"), property(usbDevice, "ID_SERIAL_SHORT"));
}

} // namespace

DeviceWatcher::DeviceWatcher(const QStringList &subsystems, QObject *parent)
    : QObject(parent), subsystems(subsystems)
{
}

// Defined here because destroying the notifier needs the complete QSocketNotifier, which the
// header only declares.
DeviceWatcher::~DeviceWatcher() = default;

QString DeviceWatcher::usbInterfaceName(const QString &product, const QString &vendorId,
                                        const QString &modelId, const QString &serial)
{
    quint16 vid = 0;
    quint16 pid = 0;
    const QStringList parts = product.split(QLatin1Char('/'));
    // "483/5750/200" gives 0x0483 and 0x5750; the third part is ignored. If only the first part
    // parses, the fallback below overwrites vid or the function returns empty, so ids from the two
    // sources never mix.
    const bool fromProduct =
        parts.size() >= 2 && parseHexId(parts.at(0), vid) && parseHexId(parts.at(1), pid);
    if (!fromProduct && !(parseHexId(vendorId, vid) && parseHexId(modelId, pid)))
        return QString();
    return deviceInterfaceName(vid, pid, serial);
}

QString DeviceWatcher::hidrawInterfaceName(const QString &sysPath)
{
    static const QRegularExpression hidDevice(QStringLiteral(
        "/0003:([0-9A-Fa-f]{4}):([0-9A-Fa-f]{4})\\.[0-9A-Fa-f]+/hidraw/hidraw[0-9]+$"));
    const QRegularExpressionMatch match = hidDevice.match(sysPath);
    if (!match.hasMatch())
        return QString();
    // Four hex digits always fit in 16 bits, so the conversions need no check. The path holds no
    // serial, so that field of the name stays empty.
    return deviceInterfaceName(quint16(match.captured(1).toUInt(nullptr, 16)),
                               quint16(match.captured(2).toUInt(nullptr, 16)));
}

bool DeviceWatcher::start()
{
    // A second call keeps the running monitor.
    if (notifier)
        return true;
    // A monitor without filters would deliver the events of every subsystem.
    if (subsystems.isEmpty())
        return false;

    // Everything is built in locals and moved into the members once each step has worked, so a
    // failed start leaves the object unchanged and can be tried again.
    std::unique_ptr<udev, UdevDeleter> newContext(udev_new());
    if (!newContext)
        return false;
    // "udev" delivers events after udevd has processed its rules, so properties such as
    // ID_VENDOR_ID can be filled in.
    std::unique_ptr<udev_monitor, UdevDeleter> newMonitor(
        udev_monitor_new_from_netlink(newContext.get(), "udev"));
    if (!newMonitor)
        return false;
    for (const QString &subsystem : subsystems) {
        const QByteArray name = subsystem.toUtf8();
        // Only the device itself, not each of its interfaces.
        const char *devtype = subsystem == QLatin1String("usb") ? "usb_device" : nullptr;
        if (udev_monitor_filter_add_match_subsystem_devtype(newMonitor.get(), name.constData(),
                                                            devtype) < 0)
            return false;
    }
    // The filters have to be added before this call, which installs them on the socket.
    if (udev_monitor_enable_receiving(newMonitor.get()) < 0)
        return false;
    const int fd = udev_monitor_get_fd(newMonitor.get());
    if (fd < 0)
        return false;

    context = std::move(newContext);
    monitor = std::move(newMonitor);
    notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(notifier.get(), &QSocketNotifier::activated, this, &DeviceWatcher::readEvents);
    return true;
}

void DeviceWatcher::inject(bool arrival, const QString &interfaceName)
{
    report(arrival, interfaceName);
}

void DeviceWatcher::readEvents()
{
    // The socket is non-blocking: drain it, one notification may cover several.
    while (udev_device *device = udev_monitor_receive_device(monitor.get())) {
        handleDevice(device);
        // Each received device comes with a reference that this loop must drop.
        udev_device_unref(device);
    }
}

void DeviceWatcher::handleDevice(udev_device *device)
{
    const char *actionText = udev_device_get_action(device);
    const char *subsystemText = udev_device_get_subsystem(device);
    if (!actionText || !subsystemText)
        return;
    const QByteArray action(actionText);
    // Other actions, such as "change" or "bind", are ignored.
    const bool arrival = action == "add";
    if (!arrival && action != "remove")
        return;

    const QByteArray subsystem(subsystemText);
    const QString path = QString::fromUtf8(udev_device_get_syspath(device));
    QString name;
    if (subsystem == "usb") {
        name = usbNameOf(device);
    } else if (subsystem == "hidraw") {
        // Parent lookups read sysfs, which is already gone at removal.
        if (arrival) {
            // The parent belongs to the child device and must not be unreferenced. Without a USB
            // parent the name stays empty and the arrival is dropped.
            if (udev_device *usb =
                    udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device"))
                name = usbNameOf(usb);
        }
    } else {
        name = QString::fromUtf8(udev_device_get_sysname(device));
    }

    if (arrival) {
        if (name.isEmpty())
            return;
        namesByPath.insert(path, name);
    } else {
        // take() runs even when the event brings its own name, so the table keeps no entry for a
        // device that is gone.
        const QString known = namesByPath.take(path);
        if (name.isEmpty())
            name = known;
        if (name.isEmpty() && subsystem == "hidraw")
            name = hidrawInterfaceName(path);
        if (name.isEmpty())
            return;
    }
    report(arrival, name);
}

void DeviceWatcher::report(bool arrival, const QString &interfaceName)
{
    if (arrival)
        emit deviceArrived(interfaceName);
    else
        emit deviceRemoved(interfaceName);
}
