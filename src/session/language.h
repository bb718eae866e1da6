#pragma once
// The tool's two languages and the rule that picks one from the locale,
// shared by the window and the command line.
//
// The texts in the sources are Chinese; English comes from the translation
// built from translations/stepper_en.ts and embedded in each program as
// :/i18n/stepper_en.qm. English is chosen when the system's locale is an
// English one, Chinese otherwise (a "C" or "POSIX" locale, or none, too).
#include <QString>

class QCoreApplication;
class QTranslator;

namespace stepper {

inline constexpr const char* kChinese = "zh_CN";
inline constexpr const char* kEnglish = "en";

// The language for a locale name as QLocale::name() gives it ("en_US",
// "zh_CN", "C"): kEnglish for an English locale, kChinese for any other.
QString languageForLocale(const QString& localeName);

// The tool's English, from the program's resources, installed in `app`;
// null when it is not there.
QTranslator* installEnglish(QCoreApplication& app);

}  // namespace stepper
