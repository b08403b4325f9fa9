// Names of USB device interfaces as the programmer's connection code sees them:
// "\\?\USB#VID_0483&PID_5750#<serial>#{A5DCBF10-6530-11D2-901F-00C04FB951ED}".
// The Linux device watcher builds such names from the udev ids so that the
// arrival/removal handlers keep one matching rule.
#pragma once

#include <QString>
#include <QtGlobal>

// True when the name carries "USB#" (case-sensitive) and its second '#'-field
// splits at '&' into parts ending in "0483" and "5750" (case-insensitive).
// Anything shorter or missing a field does not match.
bool isProgrammerDeviceName(const QString &name);

// The interface name of a USB device with these ids; '#' in the serial would
// shift the fields, so it is replaced.
QString deviceInterfaceName(quint16 vendorId, quint16 productId, const QString &serial = {});
