/*
 * Turns the first caught signal into one interrupted() emission: the notifier's callback keeps its
 * number, and a number already kept makes it return early.
 */
#include "interrupts.h"

#include "platform/signalnotifier.h"

namespace KelvoTool {

Interrupts::Interrupts(QObject *parent) : QObject(parent)
{
    auto *notifier = new SignalNotifier({SIGINT, SIGTERM, SIGHUP}, this);
    connect(notifier, &SignalNotifier::caught, this, [this](int number) {
        if (signalNumber)
            return;
        signalNumber = number;
        emit interrupted(signalNumber);
    });
}

Interrupts::~Interrupts() = default;

} // namespace KelvoTool
