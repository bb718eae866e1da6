#include "ui/language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QSettings>
#include <QTranslator>

namespace stepper::ui {

namespace {

// The translators installed by the last installLanguage; owned by the
// application object, so they go with it.
QPointer<QTranslator> toolTranslator;
QPointer<QTranslator> qtTranslator;
QString current = QString::fromLatin1(kChinese);

QSettings settings() {
    return QSettings(QString::fromLatin1(kSettingsOrganisation), QString::fromLatin1(kSettingsApplication));
}

bool isLanguage(const QString& language) {
    return language == QLatin1String(kChinese) || language == QLatin1String(kEnglish);
}

void removeTranslator(QCoreApplication& app, QPointer<QTranslator>& translator) {
    if (!translator) return;
    app.removeTranslator(translator);
    delete translator;
}

// Loads `file` from `folder` and installs it; null when it is not there.
QTranslator* installFrom(QCoreApplication& app, const QString& file, const QString& folder) {
    auto* translator = new QTranslator(&app);
    if (!translator->load(file, folder)) {
        delete translator;
        return nullptr;
    }
    app.installTranslator(translator);
    return translator;
}

}  // namespace

QString chosenLanguage() {
    const QString stored = settings().value(QString::fromLatin1(kLanguageKey)).toString();
    if (isLanguage(stored)) return stored;
    return languageForLocale(QLocale::system().name());
}

void setChosenLanguage(const QString& language) {
    QSettings s = settings();
    if (isLanguage(language))
        s.setValue(QString::fromLatin1(kLanguageKey), language);
    else
        s.remove(QString::fromLatin1(kLanguageKey));
    s.sync();
}

bool installLanguage(QCoreApplication& app, const QString& language) {
    removeTranslator(app, toolTranslator);
    removeTranslator(app, qtTranslator);

    const bool english = language == QLatin1String(kEnglish);
    bool loaded = true;
    if (english) {
        toolTranslator = installEnglish(app);
        loaded = toolTranslator != nullptr;
    }
    current = QString::fromLatin1(english && loaded ? kEnglish : kChinese);
    // Qt's own words (OK, Cancel, Yes, No, ...), when Qt's translations are
    // installed on this machine.
    qtTranslator = installFrom(app, QStringLiteral("qtbase_") + current,
                               QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    return loaded;
}

QString installedLanguage() { return current; }

}  // namespace stepper::ui
