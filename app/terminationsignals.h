// SIGTERM and SIGINT end the program the way the operator does: every window
// is closed as by its title-bar button, so each stores what it remembers and
// stops its worker, and the event loop then ends with 128 + the signal
// number, the code a shell reports for a process ended by that signal.
//
// The handler only writes the signal number to a socket pair; the rest runs
// in the GUI thread when the event loop reads it.
#pragma once

#include <QObject>

class QSocketNotifier;

class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    // Installs the handlers. One at a time, made in the GUI thread after the
    // QApplication.
    explicit TerminationSignals(QObject *parent = nullptr);
    // Puts back the handlers that were there before.
    ~TerminationSignals() override;

    bool isInstalled() const { return notifier != nullptr; }

private:
    void onSignalled();

    QSocketNotifier *notifier = nullptr;
    bool shuttingDown = false;
};
