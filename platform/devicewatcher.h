// Device arrival and removal on Linux, from a libudev monitor read in the
// owner's thread. USB devices ("usb", and "hidraw" nodes below a USB device)
// are reported under the interface name isProgrammerDeviceName() expects;
// other subsystems (e.g. "tty") under the kernel name, e.g. "ttyUSB0".
//
// "usb" reports the device as soon as it enumerates, which can be before its
// hidraw node exists; "hidraw" reports once the node is there to be opened.
#pragma once

#include <QHash>
#include <QObject>
#include <QStringList>
#include <memory>

class QSocketNotifier;
struct udev;
struct udev_device;
struct udev_monitor;

class DeviceWatcher : public QObject
{
    Q_OBJECT
public:
    explicit DeviceWatcher(const QStringList &subsystems, QObject *parent = nullptr);
    ~DeviceWatcher() override;

    // False when the udev monitor cannot be set up (the caller logs).
    // Without a running udevd it may set up fine and never deliver.
    bool start();
    // Reports an event as if udev had delivered it (tests, demo).
    void inject(bool arrival, const QString &interfaceName);

    // Interface name from udev's USB properties: PRODUCT ("483/5750/200",
    // hex) or else ID_VENDOR_ID/ID_MODEL_ID ("0483"/"5750"). Empty when
    // neither gives two ids.
    static QString usbInterfaceName(const QString &product, const QString &vendorId,
                                    const QString &modelId, const QString &serial);
    // Interface name from a hidraw node's sysfs path, whose HID device
    // directory is named "<bus>:<vendor>:<product>.<instance>" in hex
    // ("0003:0483:5750.0001"). Empty unless the bus is USB (0003).
    static QString hidrawInterfaceName(const QString &sysPath);

signals:
    void deviceArrived(const QString &interfaceName);
    void deviceRemoved(const QString &interfaceName);

private:
    struct UdevDeleter
    {
        void operator()(udev *u) const;
        void operator()(udev_monitor *m) const;
    };

    void readEvents();
    void handleDevice(udev_device *device);
    void report(bool arrival, const QString &interfaceName);

    const QStringList subsystems;
    // A removed node can no longer be walked up to its USB parent, so the
    // name given at arrival (with the serial) is kept per sysfs path; nodes
    // that were there before the watcher started are named from the path.
    QHash<QString, QString> namesByPath;
    std::unique_ptr<udev, UdevDeleter> context;
    std::unique_ptr<udev_monitor, UdevDeleter> monitor;
    std::unique_ptr<QSocketNotifier> notifier; // last: gone before the monitor's fd
};
