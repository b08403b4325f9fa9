/*
 * Keeps the touch tuning in an INI file. save writes the model, the channel count and one group
 * per channel; load reads them back through the same keys. Only load checks ranges, so a number
 * saved out of range comes back as its default.
 */
#include "touchparams.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace TouchParams {

namespace {

// A value outside the range is replaced, not clamped: a sensitivity of 9 reads as 4, not 8.
// Missing or non-numeric text leaves ok false and gives the fallback too.
int boundedInt(const QSettings &settings, const QString &key, int low, int high, int fallback)
{
    bool ok = false;
    const int value = settings.value(key).toInt(&ok);
    return ok && value >= low && value <= high ? value : fallback;
}

QString keyGroup(int channel)
{
    return QStringLiteral("key%1/").arg(channel + 1);
}

} // namespace

QString filePath(const QString &applicationFolder)
{
    return applicationFolder + QStringLiteral("/touchParam/touchParam.ini");
}

Settings load(const QString &path)
{
    Settings result;
    if (!QFileInfo(path).isFile())
        return result;
    const QSettings settings(path, QSettings::IniFormat);
    const QString model = settings.value(QStringLiteral("touch/model")).toString();
    if (Production::hasTouchTest(model))
        result.model = model;
    // A count above MaxChannels reads as 0, so 17 drops every channel rather than keeping 16.
    const int count = boundedInt(settings, QStringLiteral("touch/channels"), 0, MaxChannels, 0);
    result.channels.resize(count);
    for (int i = 0; i < count; ++i) {
        Channel &channel = result.channels[i];
        channel.threshold = boundedInt(settings, keyGroup(i) + QStringLiteral("threshold"),
                                       MinThreshold, MaxThreshold, DefaultThreshold);
        channel.sensitivity = boundedInt(settings, keyGroup(i) + QStringLiteral("sensitivity"),
                                         MinSensitivity, MaxSensitivity, DefaultSensitivity);
    }
    return result;
}

// QSettings writes the file through a temporary one and renames it into
// place, so a failed save leaves the previous file whole.
bool save(const QString &path, const Settings &settings)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSettings file(path, QSettings::IniFormat);
    // Without this, going from four channels to two would leave key3 and key4 in the file.
    file.clear();
    file.setValue(QStringLiteral("touch/model"), settings.model);
    file.setValue(QStringLiteral("touch/channels"), settings.channels.size());
    for (int i = 0; i < settings.channels.size(); ++i) {
        file.setValue(keyGroup(i) + QStringLiteral("threshold"), settings.channels[i].threshold);
        file.setValue(keyGroup(i) + QStringLiteral("sensitivity"),
                      settings.channels[i].sensitivity);
    }
    // Writes now, so that status() can tell of a failed write.
    file.sync();
    return file.status() == QSettings::NoError;
}

} // namespace TouchParams
