/*
 * Recognises a programmer by its USB interface name and builds names of the same shape, so a name
 * built from the ids 0483 and 5750 passes the check.
 */
#include "devicename.h"

#include <QStringList>

namespace {

QString hex4(quint16 id)
{
    // 0x483 prints as "483" and is padded to "0483"; unpadded, it would fail the match on that
    // ending.
    return QString::number(id, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

bool endsWithId(const QString &field, const QString &id)
{
    return field.size() >= id.size() &&
           field.right(id.size()).compare(id, Qt::CaseInsensitive) == 0;
}

} // namespace

bool isProgrammerDeviceName(const QString &name)
{
    if (!name.contains(QLatin1String("USB#"), Qt::CaseSensitive))
        return false;
    const QStringList fields = name.split(QLatin1Char('#'));
    if (fields.size() < 2)
        return false;
    const QStringList ids = fields.at(1).split(QLatin1Char('&'));
    if (ids.size() < 2)
        return false;
    return endsWithId(ids.at(0), QStringLiteral("0483")) &&
           endsWithId(ids.at(1), QStringLiteral("5750"));
}

QString deviceInterfaceName(quint16 vendorId, quint16 productId, const QString &serial)
{
    QString instance = serial;
    instance.replace(QLatin1Char('#'), QLatin1Char('_'));
    // The three-argument arg() fills all places in one pass, so a "%1" inside the serial stays
    // text.
    return QStringLiteral("\\\\?\\USB#VID_%1&PID_%2#%3#{A5DCBF10-6530-11D2-901F-00C04FB951ED}")
        .arg(hex4(vendorId), hex4(productId), instance);
}
