#pragma once
// The window's language: Chinese, as the tool has always spoken, or English.
//
// The rule of session/language.h picks it from the locale; a choice the
// user made is kept in the settings and wins over the locale.
#include <QString>

#include "session/language.h"

class QCoreApplication;

namespace stepper::ui {

using stepper::kChinese;
using stepper::kEnglish;
using stepper::languageForLocale;

// Where the choice is kept: QSettings("stepper", "stepper-setup"), this key,
// holding kChinese or kEnglish.
inline constexpr const char* kSettingsOrganisation = "stepper";
inline constexpr const char* kSettingsApplication = "stepper-setup";
inline constexpr const char* kLanguageKey = "language";

// The stored choice when there is a valid one, otherwise the language of
// the system's locale.
QString chosenLanguage();

// Stores the choice (kChinese or kEnglish; anything else removes it, so the
// locale decides again). It takes effect at the next installLanguage.
void setChosenLanguage(const QString& language);

// Makes `language` the one the application's texts are shown in: removes
// the translators a previous call installed, then, for English, installs the
// tool's translation, and for either language Qt's own (qtbase_*.qm from
// Qt's translations folder, when it is there) so standard buttons such as
// those of a message box speak the same language. May be called again at
// run time; widgets built before keep their texts until rebuilt or
// retranslated on QEvent::LanguageChange. Anything but kEnglish is taken as
// Chinese. False only when English was asked for and its translation could
// not be loaded; the texts are then Chinese.
bool installLanguage(QCoreApplication& app, const QString& language);

// The language installLanguage last made current (kChinese before any call).
QString installedLanguage();

}  // namespace stepper::ui
