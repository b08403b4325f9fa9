#include "language.h"

#include "appsettings.h"

#include <QCoreApplication>
#include <QLocale>
#include <QSettings>
#include <QTranslator>

// Outside any namespace, as Qt's resource initialiser must be.
static void loadCatalogueResource()
{
    Q_INIT_RESOURCE(translations);
}

namespace Language {

namespace {

const char *const SettingKey = "/ui/language";

QString shown = QStringLiteral("zh");

QTranslator &english()
{
    static QTranslator *translator = [] {
        loadCatalogueResource();
        // Lives as long as the application: removed, never deleted, on a
        // switch back to Chinese.
        return new QTranslator(QCoreApplication::instance());
    }();
    return *translator;
}

QString named(const QString &language)
{
    return language.startsWith(QLatin1String("en"), Qt::CaseInsensitive) ? QStringLiteral("en")
                                                                         : QStringLiteral("zh");
}

} // namespace

QString current()
{
    return shown;
}

QString fromLocale()
{
    QString locale;
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = qEnvironmentVariable(variable);
        if (!locale.isEmpty())
            break;
    }
    // LANGUAGE (a list) comes first, as gettext reads it, except where the
    // locale is C or POSIX: gettext then leaves the texts as written, and so
    // does "LC_ALL=C kelvo-tool ..." in a session that sets LANGUAGE.
    const bool asWritten = locale == QLatin1String("C") || locale == QLatin1String("POSIX") ||
                           locale.startsWith(QLatin1String("C."));
    const QString language = qEnvironmentVariable("LANGUAGE").section(QLatin1Char(':'), 0, 0);
    if (!language.isEmpty() && !asWritten)
        return named(language);
    if (!locale.isEmpty())
        return named(locale);
    return named(QLocale::system().name());
}

QString chosen()
{
    const QString setting =
        QSettings(AppSettings::filePath(), QSettings::IniFormat).value(SettingKey).toString();
    if (setting == QLatin1String("zh") || setting == QLatin1String("en"))
        return setting;
    // The same reading of the locale as kelvo-tool's, at the time of asking.
    return fromLocale();
}

bool apply(const QString &language)
{
    QTranslator &translator = english();
    if (named(language) == QLatin1String("en")) {
        if (shown == QLatin1String("en"))
            return true;
        if (translator.isEmpty() && !translator.load(QStringLiteral(":/translations/kelvo_en.qm")))
            return false;
        QCoreApplication::installTranslator(&translator);
        shown = QStringLiteral("en");
    } else if (shown == QLatin1String("en")) {
        QCoreApplication::removeTranslator(&translator);
        shown = QStringLiteral("zh");
    }
    return true;
}

bool choose(const QString &language)
{
    if (!apply(language))
        return false;
    QSettings settings(AppSettings::filePath(), QSettings::IniFormat);
    settings.setValue(SettingKey, shown);
    return true;
}

} // namespace Language
