// The language the texts are shown in. The texts are written in Chinese and
// that is what shows without a catalogue; English comes from the catalogue
// built into the program (translations/kelvo_en.ts).
//
// The windows take the operator's choice, "/ui/language" in the application
// settings file ("zh" or "en"), else the system's locale; kelvo-tool takes
// the locale alone (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), so a script sees
// what its environment asks for.
#pragma once

#include <QString>

namespace Language {

// "zh" or "en".
QString current();
// What the windows start in: the setting when it names a language, else the
// system's locale.
QString chosen();
// What kelvo-tool prints in: "en" when the locale's messages are English.
QString fromLocale();
// Shows every text from now on in language ("zh" or "en"; anything else is
// Chinese). Widgets get a LanguageChange event and retranslate themselves.
// False when the English catalogue could not be loaded (Chinese stays).
bool apply(const QString &language);
// apply() and remember it as the operator's choice.
bool choose(const QString &language);

} // namespace Language
