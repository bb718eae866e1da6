/*
 * Picks a language code from a locale name and, as a separate step left to the caller, loads and
 * installs the English translation.
 */
#include "session/language.h"

#include <QCoreApplication>
#include <QTranslator>

namespace stepper {

// The length is tested before at(2), so a bare "en" is never read past its end.
QString languageForLocale(const QString& localeName) {
    // "en", "en_US", "en_GB.UTF-8", "en-AU"; not "C", "POSIX" or "".
    const bool english = localeName.startsWith(QLatin1String("en")) &&
                         (localeName.size() == 2 || localeName.at(2) == QLatin1Char('_') ||
                          localeName.at(2) == QLatin1Char('-') || localeName.at(2) == QLatin1Char('.'));
    return QString::fromLatin1(english ? kEnglish : kChinese);
}

QTranslator* installEnglish(QCoreApplication& app) {
    // The application owns it as a child; only a failed load deletes it here.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("stepper_en"), QStringLiteral(":/i18n"))) {
        delete translator;
        return nullptr;
    }
    app.installTranslator(translator);
    return translator;
}

}  // namespace stepper
