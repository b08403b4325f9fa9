// SIGTERM and SIGINT end the program the way the operator does: every window
// is closed as by its title-bar button, so each stores what it remembers and
// stops its worker, and the event loop then ends with 128 + the signal
// number, the code a shell reports for a process ended by that signal.
#pragma once

#include <QObject>

class SignalNotifier;

class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    // Installs the handlers. One at a time, made in the GUI thread after the
    // QApplication.
    explicit TerminationSignals(QObject *parent = nullptr);
    // Puts back the handlers that were there before.
    ~TerminationSignals() override;

    bool isInstalled() const;

private:
    void onSignalled(int number);

    SignalNotifier *notifier;
    bool shuttingDown = false;
};
