#pragma once
// The window's own font, "Stepper Song": the characters of the tool's texts
// in both languages, taken at build time from the Simplified Chinese Song
// face of Noto Serif CJK, in a regular and a bold file. With it the window
// reads on a machine with no CJK font at all, and maps two small files
// instead of a whole font collection. It is only the first of the form's
// families: what a user types that it lacks comes from the system's fonts.
#include <QString>
#include <QStringList>

namespace stepper::ui {

inline constexpr const char* kOwnFontFamily = "Stepper Song";

// Where the font files are looked for, in this order: fonts/ beside the
// program (a build tree) and share/stepper-setup/fonts beside its bin/ (an
// installed program).
QStringList ownFontFolders();

// Registers the font files (StepperSong-*.otf) of the first of `folders`
// that has them with the application's font database. False when none had
// any or none could be read; the form's other families are used then.
bool registerOwnFont(const QStringList& folders = ownFontFolders());

}  // namespace stepper::ui
