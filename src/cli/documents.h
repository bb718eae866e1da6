#pragma once
// What is made from the table of commands besides the help: the shells'
// completions and the manual page. The build runs the tool to write them
// (--completion SHELL, --manpage [LANGUAGE]), so they name exactly the
// commands and options the tool takes.
#include <QString>
#include <vector>

#include "cli/command_line.h"

namespace stepper::cli {

// The shells a completion is made for, by the names --completion takes.
inline constexpr const char* kShells[] = {"bash", "zsh", "fish"};

// The completion script for `shell`; empty for a shell not in kShells.
QString completionScript(const QString& shell, const std::vector<CommandRow>& commands);

// The help's opening and its closing words (the exit statuses and what
// Ctrl-C does), in the tool's language.
QString introText();
QString outroText();

// The manual page in roff, in the language installed; `date` is the page's
// (YYYY-MM-DD), `version` the tool's.
QString manualPage(const std::vector<CommandRow>& commands, const QString& version, const QString& date);

}  // namespace stepper::cli
