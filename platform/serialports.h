// The serial ports an operator can choose: the system's ports by name,
// sorted case-sensitively, then extra device paths (network serial bridges,
// virtual ports) that the system does not list.
#pragma once

#include <QString>
#include <QStringList>

QStringList serialPortNames(const QStringList &extraPaths);

// "/dev/a,/tmp/b" -> the paths, empty items and surrounding spaces dropped.
QStringList extraPortPaths(const QString &setting);

// Why a port could not be opened, for the operator: the open error of a
// QSerialPort on path (QSerialPort::SerialPortError as int).
enum class PortOpenFailure { Busy, NoPermission, Gone };
PortOpenFailure portOpenFailure(const QString &portName, int serialPortError);
