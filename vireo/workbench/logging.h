// Diagnostics of the Vireo window, switchable with QT_LOGGING_RULES
// ("kelvo.vireo.debug=true").
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcVireo)
