// Diagnostics of the Vireo window; QT_LOGGING_RULES can silence them
// ("kelvo.vireo.warning=false").
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcVireo)
