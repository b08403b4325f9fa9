/*
 * Builds the list of ports and tells why opening one failed by asking the file system about its
 * device node. Qt gives bare port names while extra ports are paths, so systemPath turns either
 * into a path before the checks.
 */
#include "serialports.h"

#include <QFile>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <algorithm>

#include <unistd.h>

namespace {

QString systemPath(const QString &portName)
{
    return portName.startsWith(QLatin1Char('/')) ? portName : QStringLiteral("/dev/") + portName;
}

} // namespace

QStringList serialPortNames(const QStringList &extraPaths)
{
    QStringList names;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        names << info.portName();
    std::sort(names.begin(), names.end());
    // Extra paths follow the sorted names in the order given, and one given twice is listed once.
    for (const QString &path : extraPaths)
        if (!names.contains(path))
            names << path;
    return names;
}

QStringList extraPortPaths(const QString &setting)
{
    QStringList paths;
    for (const QString &item : setting.split(QLatin1Char(','))) {
        const QString path = item.trimmed();
        if (!path.isEmpty())
            paths << path;
    }
    return paths;
}

PortOpenFailure portOpenFailure(const QString &portName, int serialPortError)
{
    const QByteArray path = QFile::encodeName(systemPath(portName));
    // Existence is tested first: the read and write test fails for a missing node too and would
    // report it as NoPermission.
    if (serialPortError == QSerialPort::DeviceNotFoundError ||
        ::access(path.constData(), F_OK) != 0)
        return PortOpenFailure::Gone;
    if (::access(path.constData(), R_OK | W_OK) != 0)
        return PortOpenFailure::NoPermission;
    return PortOpenFailure::Busy;
}
