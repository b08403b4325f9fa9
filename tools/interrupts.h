// SIGINT, SIGTERM and SIGHUP during a device command: the workers are told
// to stop, the chips they were on are recorded as failed, and the command
// exits with 128 + the signal number, as a shell reports a process ended by
// that signal.
#pragma once

#include <QObject>

namespace KelvoTool {

class Interrupts : public QObject
{
    Q_OBJECT
public:
    // Installs the handlers; one at a time, in the main thread after the
    // QCoreApplication. The destructor puts back the previous ones.
    explicit Interrupts(QObject *parent = nullptr);
    ~Interrupts() override;

    // The first signal caught, 0 while none.
    int caught() const { return signalNumber; }
    // 128 + the signal caught.
    int exitCode() const { return 128 + signalNumber; }

signals:
    // Once, for the first signal; later ones are ignored so the stop in
    // progress is not cut short.
    void interrupted(int signalNumber);

private:
    int signalNumber = 0;
};

} // namespace KelvoTool
