#include "terminationsignals.h"

#include "platform/signalnotifier.h"

#include <QApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcTermination, "kelvo.signals.termination")

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent), notifier(new SignalNotifier({SIGTERM, SIGINT}, this))
{
    connect(notifier, &SignalNotifier::caught, this, &TerminationSignals::onSignalled);
}

TerminationSignals::~TerminationSignals() = default;

bool TerminationSignals::isInstalled() const
{
    return notifier->isInstalled();
}

void TerminationSignals::onSignalled(int number)
{
    // A window's close handling may run an event loop (a message box), where
    // a repeated signal arrives again; the shutdown under way stands.
    if (shuttingDown) {
        qCInfo(lcTermination) << "signal" << number << "while shutting down, ignored";
        return;
    }
    shuttingDown = true;
    qCInfo(lcTermination) << "signal" << number << "- closing the windows";
    // Otherwise the last window's close would end the loop with 0.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // As the title-bar button does; a modal box's own event loop ends too.
    QApplication::closeAllWindows();
    QCoreApplication::exit(128 + number);
}
