// The touch panel's tuning parameters and the INI file that keeps them,
// <application folder>/touchParam/touchParam.ini:
//
//   [touch]
//   model=<name>         the model whose touch test firmware the panel asks for
//   channels=4           how many [keyN] groups follow
//   [key1]               one group a key channel, numbered from 1
//   threshold=200        difference (raw - baseline) at which the key counts as touched
//   sensitivity=4        the key's sensitivity level, 1 (least) to 8, for the touch firmware
//
// Values out of range or missing read as the defaults. No widgets.
#pragma once

#include "production/models.h"

#include <QString>
#include <QVector>

namespace TouchParams {

constexpr int MaxChannels = 16;
constexpr int DefaultThreshold = 200;
constexpr int MinThreshold = 1;
constexpr int MaxThreshold = 65535;
constexpr int DefaultSensitivity = 4;
constexpr int MinSensitivity = 1;
constexpr int MaxSensitivity = 8;

struct Channel
{
    int threshold = DefaultThreshold;
    int sensitivity = DefaultSensitivity;
};

struct Settings
{
    QString model = Production::touchModels().first();
    QVector<Channel> channels;
};

// A key is touched once its difference reaches its threshold.
inline bool touched(int difference, const Channel &channel)
{
    return difference >= channel.threshold;
}

// <applicationFolder>/touchParam/touchParam.ini
QString filePath(const QString &applicationFolder);

// What the file holds; a missing or unreadable file gives the defaults.
Settings load(const QString &path);
// Replaces the file as a whole; false when it cannot be written.
bool save(const QString &path, const Settings &settings);

} // namespace TouchParams
