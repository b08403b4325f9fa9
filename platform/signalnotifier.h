// Turns process signals (SIGTERM, SIGINT, ...) into a Qt signal in the
// thread that made the notifier. The handler only writes the signal number
// to a socket pair; the rest runs when the event loop reads it. One
// notifier at a time in a process; made after the Q(Core)Application.
#pragma once

#include <QObject>
#include <QVector>
#include <csignal>

class QSocketNotifier;

class SignalNotifier : public QObject
{
    Q_OBJECT
public:
    SignalNotifier(const QVector<int> &signalNumbers, QObject *parent = nullptr);
    // Puts back the handlers that were there before.
    ~SignalNotifier() override;

    bool isInstalled() const { return notifier != nullptr; }

signals:
    // The first of the signals that arrived since the last read.
    void caught(int signalNumber);

private:
    void onReadable();

    QSocketNotifier *notifier = nullptr;
    QVector<int> handled;
    QVector<struct sigaction> previous;
};
