#include "ui/language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QSettings>
#include <QTranslator>
#include <cstring>

namespace stepper::ui {

namespace {

// The tool's translation. A text is looked up in the context the program
// asks for; when it is not there, also where lupdate files it in two cases:
//  - a file-local `QString tr(const char*)` that translates in a context of
//    its own ("Messages" in messages.cpp, "Traffic", "Transfer", ...), called
//    from a function outside any class: lupdate files the text under the
//    namespace around the call ("stepper", "stepper::ui");
//  - a member of a class whose declaration lupdate did not follow: filed
//    under the bare class name ("CliRun" for "stepper::cli::CliRun").
// Texts are Chinese sentences, so one found in another context means the
// same; and the context the program asks for always comes first.
class ToolTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override {
        QString text = QTranslator::translate(context, sourceText, disambiguation, n);
        if (!text.isNull() || !context) return text;
        if (const char* colon = std::strrchr(context, ':')) {
            text = QTranslator::translate(colon + 1, sourceText, disambiguation, n);
            if (!text.isNull()) return text;
        }
        for (const char* space : {"stepper", "stepper::ui", "stepper::cli"}) {
            if (std::strcmp(space, context) == 0) continue;
            text = QTranslator::translate(space, sourceText, disambiguation, n);
            if (!text.isNull()) return text;
        }
        return {};
    }
};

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
template <typename Translator = QTranslator>
QTranslator* installFrom(QCoreApplication& app, const QString& file, const QString& folder) {
    auto* translator = new Translator(&app);
    if (!translator->load(file, folder)) {
        delete translator;
        return nullptr;
    }
    app.installTranslator(translator);
    return translator;
}

}  // namespace

QString languageForLocale(const QString& localeName) {
    // "en", "en_US", "en_GB.UTF-8", "en-AU"; not "C", "POSIX" or "".
    const bool english = localeName.startsWith(QLatin1String("en")) &&
                         (localeName.size() == 2 || localeName.at(2) == QLatin1Char('_') ||
                          localeName.at(2) == QLatin1Char('-') || localeName.at(2) == QLatin1Char('.'));
    return QString::fromLatin1(english ? kEnglish : kChinese);
}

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
        toolTranslator = installFrom<ToolTranslator>(app, QStringLiteral("stepper_en"), QStringLiteral(":/i18n"));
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
