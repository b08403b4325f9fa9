// Records what a worker reports, in the test's thread (queued connections),
// as short tagged lines: "log:...", "box:...", "busy:...", "sn:...".
#pragma once

#include "vireo/rwthread.h"

#include <QCoreApplication>
#include <QObject>
#include <QStringList>

class WorkerProbe : public QObject
{
    Q_OBJECT
public:
    explicit WorkerProbe(RWthread *worker)
    {
        connect(worker, &RWthread::printTextMessage, this,
                [this](const QString &t) { texts << "log:" + t; });
        connect(worker, &RWthread::sendMessageSignals, this,
                [this](const QString &t) { texts << "box:" + t; });
        connect(worker, &RWthread::sendBusy, this,
                [this](const QString &t) { texts << "busy:" + t; });
        connect(worker, &RWthread::printTextSnCode, this,
                [this](const QString &t) { texts << "sn:" + t; });
        connect(worker, &RWthread::printProgressBarMessage, this,
                [this](qreal v) { progress << v; });
        connect(worker, &RWthread::eraseOkSignal, this, [this] { ++eraseOk; });
        connect(worker, &RWthread::sendMessageInitUsb, this, [this] { ++initUsb; });
        connect(worker, &RWthread::sendFirmwareVersion, this, [this](int v) { versions << v; });
        connect(worker, &RWthread::flashDataReceived, this,
                [this](const QVariant &v) { flashBlocks << v.toByteArray(); });
    }

    void clear()
    {
        QCoreApplication::sendPostedEvents();
        texts.clear();
        progress.clear();
        versions.clear();
        flashBlocks.clear();
        eraseOk = initUsb = 0;
    }

    QStringList texts;
    QList<qreal> progress;
    QList<int> versions;
    QList<QByteArray> flashBlocks;
    int eraseOk = 0;
    int initUsb = 0;
};
