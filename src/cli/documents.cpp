/*
 * Generates the documents that depend on the command table: completion scripts for bash, zsh and
 * fish, the roff manual page, and the opening and closing texts of the help. The completion
 * writers sort each option value and each command's first argument into devices, files, fixed
 * words or nothing, then write that choice in their shell's syntax into a text template. The
 * manual page takes the same option lists and passes plain text through one escaping step, adding
 * its own font markup outside it. The help's closing text and the page share their exit statuses
 * and notes, so a change there shows in both. Nothing is kept between calls apart from constants.
 */
#include "cli/documents.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include "model/limits.h"
#include "station/recorder.h"

namespace stepper::cli {

namespace {

// ---- What a value or an argument is completed with ----

enum class Completes { Nothing, Devices, Files, Words };

// An option's value or an argument by the name the help gives it: DEV a
// serial device, FILE and PLACE a file, "a|b" one of those words; anything
// else (N, MS, NAME, DATE) is typed by the user.
Completes completesWith(const char* name) {
    // A switch has a null value name, and it has to be caught here before the name is read as
    // text.
    if (!name) return Completes::Nothing;
    QString n = QLatin1String(name);
    // Brackets only mark an argument that may be left out, so "[FILE]" and "FILE" are completed
    // alike.
    n.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    if (n == QLatin1String("DEV")) return Completes::Devices;
    if (n == QLatin1String("FILE") || n == QLatin1String("PLACE")) return Completes::Files;
    if (n.contains(QLatin1Char('|'))) return Completes::Words;
    return Completes::Nothing;
}

// The words of a name such as "[a|b]", here "a" and "b". A name without a bar comes back as a
// single word, and the name must not be null, so callers first check that the completion is Words.
QStringList wordsOf(const char* name) {
    QString n = QLatin1String(name);
    n.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    return n.split(QLatin1Char('|'));
}

// How an option's value is completed: a project number by the numbers the
// limits table gives, the others by what their value is called.
Completes optionCompletes(const OptionInfo& o) {
    // The project number is tested first because its value name alone, N in the synopsis, would
    // class it as something the user types.
    return o.option == Option::Project ? Completes::Words : completesWith(o.value);
}

// Meant for options that optionCompletes classes as Words: apart from the project number, the
// value name is read without a null check.
QStringList optionWords(const OptionInfo& o) {
    if (o.option != Option::Project) return wordsOf(o.value);
    // Both limits are included: a range of 0 to 3 would give "0", "1", "2", "3". A wider range in
    // the limits table therefore lengthens the word list in all three scripts.
    const Limit& numbers = limitOf(Param::ProjectNumber);
    QStringList words;
    for (auto n = static_cast<std::int64_t>(numbers.lo); n <= static_cast<std::int64_t>(numbers.hi); ++n)
        words << QString::number(n);
    return words;
}

// The options a command takes, required first, in the help's order.
std::vector<Option> optionsOf(const CommandRow& c) {
    // Required options come first because they are copied first; nothing is sorted or made unique,
    // so an option named in both lists would appear twice in the scripts and on the page.
    std::vector<Option> all = c.required;
    all.insert(all.end(), c.optional.begin(), c.optional.end());
    return all;
}

QStringList namesOf(const std::vector<Option>& options) {
    QStringList names;
    for (Option o : options) names << nameOf(o);
    return names;
}

// How an argument after the command is completed: the first one's way.
Completes argumentsComplete(const CommandRow& c) {
    // Later arguments are not looked at. The bash and fish scripts offer the first argument's
    // completion at any position after the command, while the zsh script ties it to position 1.
    return c.arguments.empty() ? Completes::Nothing : completesWith(c.arguments.front());
}

const char* const kMadeBy = "made by stepper-cli --completion %1 from its table of commands";

// Serial devices: /dev/ttyS*, ttyUSB*, ttyACM* and the like (not the virtual
// consoles /dev/tty0..63), pseudo-terminals such as stepper-sim's, and the
// stable names udev gives USB adapters.
const char* const kDevicePatterns = "/dev/tty[A-Za-z]* /dev/pts/[0-9]* /dev/serial/by-id/*";

// ---- bash ----

QString bashScript(const std::vector<CommandRow>& commands) {
    // The script first looks at the word before the cursor: if that is an option with a value,
    // only the value is completed. Otherwise it finds the command and offers that command's
    // options or arguments. The lists gathered here fill both stages.
    QStringList names;
    for (const CommandRow& c : commands) names << QLatin1String(c.name);
    // Each of these three lists is joined with " | " into one pattern of a bash case, so each
    // needs at least one option: an empty pattern is a syntax error in bash.
    QStringList devices, files, typed;
    QString words;
    for (const OptionInfo& o : allOptions()) {
        switch (optionCompletes(o)) {
        case Completes::Devices: devices << QLatin1String(o.name); break;
        case Completes::Files: files << QLatin1String(o.name); break;
        case Completes::Words:
            // Options completed by words get a case arm each, since their word lists differ,
            // whereas devices, files and typed values share one arm per kind.
            words += QStringLiteral("        %1)\n            COMPREPLY=($(compgen -W \"%2\" -- \"$cur\"))\n"
                                    "            return\n            ;;\n")
                         .arg(QLatin1String(o.name), optionWords(o).join(QLatin1Char(' ')));
            break;
        case Completes::Nothing:
            // A typed value gets an arm that returns without suggestions, so that no options or
            // files are offered in its place. A switch is left out, because the word after it is
            // not its value.
            if (o.value) typed << QLatin1String(o.name);
            break;
        }
    }
    // All options that take a value, however it is completed. The script needs them to step over
    // values while it looks for the command: in "stepper-cli --port DEV read", word 1 is in this
    // list, so word 2 is skipped and word 3 is taken as the command. An option missing here would
    // have its value mistaken for the command.
    QStringList valued = devices + files + typed;
    for (const OptionInfo& o : allOptions())
        if (optionCompletes(o) == Completes::Words) valued << QLatin1String(o.name);

    QString table;
    // One case arm per command sets the variables that the end of the script reads. The script
    // clears them first, so a command whose argument is neither files nor words sets only its
    // options and gets no argument suggestions.
    for (const CommandRow& c : commands) {
        const Completes arguments = argumentsComplete(c);
        table += QStringLiteral("        %1)\n            options=\"%2\"\n").arg(QLatin1String(c.name), namesOf(optionsOf(c)).join(QLatin1Char(' ')));
        if (arguments == Completes::Files) table += QStringLiteral("            files=1\n");
        if (arguments == Completes::Words)
            table += QStringLiteral("            arguments=\"%1\"\n").arg(wordsOf(c.arguments.front()).join(QLatin1Char(' ')));
        table += QStringLiteral("            ;;\n");
    }

    // All nine markers are filled by a single arg() call, so a percent sign inside an inserted
    // text is not taken for a marker, as it could be with chained calls. The "%s" of printf stays
    // because arg() only reads a percent sign followed by a number. Device names are split at line
    // ends only, which keeps a name with a blank in one piece.
    return QStringLiteral(
               "# bash completion for stepper-cli                          -*- shell-script -*-\n"
               "# %1\n"
               "#\n"
               "# Completes the command first, then the options that command takes and\n"
               "# its arguments: files, serial devices for --port, the words a value may\n"
               "# be. Both \"--port DEV\" and \"--port=DEV\" are understood.\n"
               "\n"
               "_stepper_cli_devices()\n"
               "{\n"
               "    local d\n"
               "    for d in %2; do\n"
               "        [[ -e $d ]] && printf '%s\\n' \"$d\"\n"
               "    done\n"
               "}\n"
               "\n"
               "_stepper_cli()\n"
               "{\n"
               "    local cur prev words cword\n"
               "    if declare -F _init_completion >/dev/null; then\n"
               "        _init_completion -s || return\n"
               "    else\n"
               "        # Without the bash-completion package: \"--port=DEV\" arrives as the\n"
               "        # three words \"--port\" \"=\" \"DEV\".\n"
               "        words=(\"${COMP_WORDS[@]}\")\n"
               "        cword=$COMP_CWORD\n"
               "        cur=${COMP_WORDS[cword]}\n"
               "        prev=${COMP_WORDS[cword-1]}\n"
               "        if [[ $prev == = && $cword -ge 2 ]]; then\n"
               "            prev=${COMP_WORDS[cword-2]}\n"
               "        fi\n"
               "        [[ $cur == = ]] && cur=\n"
               "    fi\n"
               "\n"
               "    case $prev in\n"
               "        %3)\n"
               "            local IFS=$'\\n'\n"
               "            COMPREPLY=($(compgen -W \"$(_stepper_cli_devices)\" -- \"$cur\"))\n"
               "            return\n"
               "            ;;\n"
               "        %4)\n"
               "            compopt -o filenames 2>/dev/null\n"
               "            COMPREPLY=($(compgen -f -- \"$cur\"))\n"
               "            return\n"
               "            ;;\n"
               "%5"
               "        %6)\n"
               "            return\n"
               "            ;;\n"
               "    esac\n"
               "\n"
               "    # The command: the first word that is neither an option nor an\n"
               "    # option's value.\n"
               "    local valued=\" %7 \" command= i\n"
               "    for ((i = 1; i < cword; i++)); do\n"
               "        case ${words[i]} in\n"
               "            -*=*) ;;\n"
               "            -*) [[ $valued == *\" ${words[i]} \"* ]] && ((i++)) ;;\n"
               "            =) ((i++)) ;;\n"
               "            *) command=${words[i]}; break ;;\n"
               "        esac\n"
               "    done\n"
               "    if [[ -z $command ]]; then\n"
               "        if [[ $cur == -* ]]; then\n"
               "            COMPREPLY=($(compgen -W \"--help --version\" -- \"$cur\"))\n"
               "        else\n"
               "            COMPREPLY=($(compgen -W \"%8\" -- \"$cur\"))\n"
               "        fi\n"
               "        return\n"
               "    fi\n"
               "\n"
               "    local options= arguments= files=\n"
               "    case $command in\n"
               "%9"
               "        *) return ;;\n"
               "    esac\n"
               "    if [[ $cur == -* ]]; then\n"
               "        COMPREPLY=($(compgen -W \"$options --help\" -- \"$cur\"))\n"
               "        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace 2>/dev/null\n"
               "    elif [[ -n $files ]]; then\n"
               "        compopt -o filenames 2>/dev/null\n"
               "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
               "    else\n"
               "        COMPREPLY=($(compgen -W \"$arguments\" -- \"$cur\"))\n"
               "    fi\n"
               "} &&\n"
               "    complete -F _stepper_cli stepper-cli\n")
        .arg(QString::fromLatin1(kMadeBy).arg(QStringLiteral("bash")), QLatin1String(kDevicePatterns),
             devices.join(QStringLiteral(" | ")), files.join(QStringLiteral(" | ")), words,
             typed.join(QStringLiteral(" | ")), valued.join(QLatin1Char(' ')), names.join(QLatin1Char(' ')), table);
}

// ---- zsh ----

// A zsh _arguments entry for the option, as `command` takes it.
QString zshOptionEntry(const CommandRow& command, Option option) {
    // Builds one quoted specification, for instance '*--port=:DEV:_stepper_cli_devices' for a
    // repeatable port. The leading star lets zsh offer the option again after it has been used;
    // without it the option is offered once.
    const OptionInfo& info = infoOf(option);
    QString entry = repeats(command, option) ? QStringLiteral("'*") : QStringLiteral("'");
    entry += QLatin1String(info.name);
    if (!info.value) return entry + QLatin1Char('\'');
    // The equals sign lets the value follow either in the same word or as the next one. Between
    // the colons stands only the label shown to the user, so "a|b" reads "a/b" there while the
    // words to choose from are added below. A colon in a value name would end the label early.
    entry += QStringLiteral("=:") + QString::fromLatin1(info.value).replace(QLatin1Char('|'), QLatin1Char('/')) + QLatin1Char(':');
    switch (optionCompletes(info)) {
    case Completes::Devices: entry += QStringLiteral("_stepper_cli_devices"); break;
    case Completes::Files: entry += QStringLiteral("_files"); break;
    case Completes::Words: entry += QLatin1Char('(') + optionWords(info).join(QLatin1Char(' ')) + QLatin1Char(')'); break;
    // A lone blank as the action tells zsh that a value is required but has no suggestions; the
    // label is still shown.
    case Completes::Nothing: entry += QLatin1Char(' '); break;
    }
    return entry + QLatin1Char('\'');
}

QString zshScript(const std::vector<CommandRow>& commands) {
    QStringList names;
    QString table;
    for (const CommandRow& c : commands) {
        names << QLatin1String(c.name);
        QStringList entries;
        for (Option o : optionsOf(c)) entries << zshOptionEntry(c, o);
        // The 1 in these entries is the first argument after the command, because the outer
        // function has already narrowed the words to those from the command onwards.
        switch (argumentsComplete(c)) {
        case Completes::Files: entries << QStringLiteral("'1:file:_files'"); break;
        case Completes::Words:
            entries << QStringLiteral("'1:%1:(%2)'").arg(QLatin1String(c.name), wordsOf(c.arguments.front()).join(QLatin1Char(' ')));
            break;
        default: break;
        }
        // The entries are joined with a backslash and a line end, so that zsh reads them as one
        // _arguments call. After "--", -S stops options from being offered.
        table += QStringLiteral("        %1)\n            _arguments -S \\\n                %2\n            ;;\n")
                     .arg(QLatin1String(c.name), entries.join(QStringLiteral(" \\\n                ")));
    }
    // The outer _arguments call completes the command, then hands over through the "argument"
    // state to the arm for $line[1]. The double colon in '*::argument' makes the command the first
    // word for the inner call, which then counts arguments from it. The replacement below adds (N)
    // after each device pattern but the last, and the template adds the last one; with it a
    // pattern that matches nothing vanishes instead of raising an error.
    return QStringLiteral(
               "#compdef stepper-cli\n"
               "# zsh completion for stepper-cli, %1\n"
               "\n"
               "_stepper_cli_devices() {\n"
               "    local -a devices\n"
               "    devices=(%2(N))\n"
               "    compadd -a devices\n"
               "}\n"
               "\n"
               "_stepper-cli() {\n"
               "    local curcontext=$curcontext state line\n"
               "    typeset -A opt_args\n"
               "    _arguments -C \\\n"
               "        '(- *)--help' \\\n"
               "        '(- *)--version' \\\n"
               "        '1:command:(%3)' \\\n"
               "        '*::argument:->argument'\n"
               "    [[ $state == argument ]] || return\n"
               "    case $line[1] in\n"
               "%4"
               "    esac\n"
               "}\n"
               "\n"
               "_stepper-cli \"$@\"\n")
        .arg(QString::fromLatin1(kMadeBy).arg(QStringLiteral("zsh")),
             QString::fromLatin1(kDevicePatterns).replace(QLatin1Char(' '), QStringLiteral("(N) ")), names.join(QLatin1Char(' ')),
             table);
}

// ---- fish ----

QString fishScript(const std::vector<CommandRow>& commands) {
    QStringList names;
    for (const CommandRow& c : commands) names << QLatin1String(c.name);
    // The bare -f line turns file names off for the whole tool, so each place that wants files has
    // to ask for them again with -F. The commands, --help and --version are offered only until a
    // command has been typed.
    QString out = QStringLiteral(
                      "# fish completion for stepper-cli, %1\n"
                      "\n"
                      "function __stepper_cli_devices\n"
                      "    for d in %2\n"
                      "        test -e $d; and echo $d\n"
                      "    end\n"
                      "end\n"
                      "\n"
                      "complete -c stepper-cli -f\n"
                      "complete -c stepper-cli -n __fish_use_subcommand -a '%3'\n"
                      "complete -c stepper-cli -n __fish_use_subcommand -l help\n"
                      "complete -c stepper-cli -n __fish_use_subcommand -l version\n")
                      .arg(QString::fromLatin1(kMadeBy).arg(QStringLiteral("fish")), QLatin1String(kDevicePatterns),
                           names.join(QLatin1Char(' ')));
    for (const CommandRow& c : commands) {
        // The start of each line for this command: its condition holds once the command is on the
        // line, which keeps one command's options from being offered to another.
        const QString when = QStringLiteral("complete -c stepper-cli -n '__fish_seen_subcommand_from %1'").arg(QLatin1String(c.name));
        out += QLatin1Char('\n');
        for (Option o : optionsOf(c)) {
            const OptionInfo& info = infoOf(o);
            // Fish takes a long option without its dashes, so "--port" becomes "port". This relies
            // on each option name starting with two dashes.
            out += when + QStringLiteral(" -l ") + QLatin1String(info.name).mid(2);
            switch (optionCompletes(info)) {
            // -x means that a value is required and files are not offered; -r with -F requires a
            // value and does offer files. A switch gets neither, so the next word is completed
            // afresh.
            case Completes::Devices: out += QStringLiteral(" -x -a '(__stepper_cli_devices)'"); break;
            case Completes::Files: out += QStringLiteral(" -r -F"); break;
            case Completes::Words: out += QStringLiteral(" -x -a '%1'").arg(optionWords(info).join(QLatin1Char(' '))); break;
            case Completes::Nothing:
                if (info.value) out += QStringLiteral(" -x");
                break;
            }
            out += QLatin1Char('\n');
        }
        // The --help line in the header stops applying once a command is typed, so it is repeated
        // for each command.
        out += when + QStringLiteral(" -l help\n");
        switch (argumentsComplete(c)) {
        case Completes::Files: out += when + QStringLiteral(" -F\n"); break;
        case Completes::Words: out += when + QStringLiteral(" -a '%1'\n").arg(wordsOf(c.arguments.front()).join(QLatin1Char(' '))); break;
        default: break;
        }
    }
    return out;
}

// ---- The manual page ----

// Text as roff reads it: a backslash written out, a minus sign kept as one,
// a line that would begin with a point or an apostrophe kept as text.
QString roff(const QString& text) {
    // The order matters: backslashes are escaped first, since the later steps add backslashes of
    // their own that would otherwise be doubled. "a-b" becomes "a\-b", and a line ".x" becomes
    // "\&.x", where \& has no width but keeps the point from starting a request. Text that already
    // holds roff markup must not be passed in, or the markup would be printed.
    QString out = text;
    out.replace(QLatin1Char('\\'), QStringLiteral("\\e")).replace(QLatin1Char('-'), QStringLiteral("\\-"));
    out.replace(QRegularExpression(QStringLiteral("^([.'])"), QRegularExpression::MultilineOption), QStringLiteral("\\&\\1"));
    // Chinese has no blanks to break a line at: a break point after each
    // character, as between words.
    QString broken;
    // The break point \: has no width and prints no hyphen. It is left out before closing
    // punctuation, so that no line begins with it, and after the last character: "完成。" becomes
    // "完\:成。". This runs after the escaping, which would otherwise turn the backslash of \: into
    // text.
    for (qsizetype i = 0; i < out.size(); ++i) {
        broken += out.at(i);
        if (i + 1 < out.size() && isWide(out.at(i)) && !closes(out.at(i + 1))) broken += QStringLiteral("\\:");
    }
    return broken;
}

// A command line as the page shows it: the words in bold, what the user
// fills in (DEV, FILE, N) in italics.
QString roffSynopsis(const QString& synopsis) {
    // "read --port DEV" becomes "\fBread\fR \fB\-\-port\fR \fIDEV\fR". Only what the pattern
    // matches is copied, so a character outside it, such as a digit, would be missing from the
    // page; a new kind of name in the table needs the pattern widened. Each piece is escaped
    // alone, so "..." counts as the start of a line and gains a \& that does not show.
    QString out;
    static const QRegularExpression token(QStringLiteral("(--?[a-z-]+|[A-Z][A-Z|]*|[a-z][a-z|-]*|[\\[\\]]|\\.\\.\\.|\\s+)"));
    for (auto it = token.globalMatch(synopsis); it.hasNext();) {
        const QString t = it.next().captured(1);
        if (t.at(0).isSpace())
            out += QLatin1Char(' ');
        else if (t.at(0).isUpper())
            out += QStringLiteral("\\fI") + roff(t) + QStringLiteral("\\fR");
        else if (t.at(0) == QLatin1Char('-') || t.at(0).isLower())
            out += QStringLiteral("\\fB") + roff(t) + QStringLiteral("\\fR");
        else
            out += roff(t);
    }
    return out;
}

// The two fields are treated differently: the term is finished roff, escaped and marked up by
// whoever fills it in, while the text is plain and is escaped by taggedParagraphs.
struct Entry {
    QString term;
    QString text;
};

// .TP takes the line after it as the tag, so a term must be exactly one line. Because it starts
// that line, it may itself be a request such as ".B NAME".
QString taggedParagraphs(const std::vector<Entry>& entries) {
    QString out;
    for (const Entry& e : entries) out += QStringLiteral(".TP\n") + e.term + QLatin1Char('\n') + roff(e.text) + QLatin1Char('\n');
    return out;
}

// The exit statuses, each once: the help's closing words and the page's
// EXIT STATUS section.
std::vector<std::pair<int, QString>> exitStatuses() {
    // Built anew on each call, so the meanings follow the translation installed at that moment; a
    // static list would keep the language of its first use.
    return {
        {ExitOk, QCoreApplication::translate("CliHelp", "全部完成")},
        {ExitUsage, QCoreApplication::translate("CliHelp", "用法错误、文件有误，或输出无法写入（文件，或标准输出：已满、已关闭或管道断开）")},
        {ExitPort, QCoreApplication::translate("CliHelp", "端口无法打开，或已断开")},
        {ExitNoReply, QCoreApplication::translate("CliHelp", "无应答，或应答无法识别")},
        {ExitDifferent, QCoreApplication::translate("CliHelp", "校验发现不同")},
        {ExitCancelled, QCoreApplication::translate("CliHelp", "已取消（Ctrl-C）")},
        {ExitFewerUnits, QCoreApplication::translate("CliHelp", "station：在 --units N 台结束之前就结束了")},
        {ExitRecordLost, QCoreApplication::translate("CliHelp", "station：某台已写入，但其记录无法保存")},
    };
}

QString severalPorts() { return QCoreApplication::translate("CliHelp", "有多个端口时，取各端口中最高的状态。"); }

QString ctrlC() {
    return QCoreApplication::translate("CliHelp",
                                       "标准错误是终端时，在其上显示进度。Ctrl-C 让每个端口在线上的命令完成后停止；"
                                       "此后不再发送 SaveProject。");
}

}  // namespace

// The shell's name must match exactly, in lower case. Any other name gives a null string, by which
// a caller can tell that there is no such script.
QString completionScript(const QString& shell, const std::vector<CommandRow>& commands) {
    if (shell == QLatin1String("bash")) return bashScript(commands);
    if (shell == QLatin1String("zsh")) return zshScript(commands);
    if (shell == QLatin1String("fish")) return fishScript(commands);
    return QString();
}

// Returned as plain text, neither wrapped nor escaped, because the manual page escapes it for its
// description section.
QString introText() {
    return QCoreApplication::translate(
        "CliHelp",
        "设置串口（9600 波特 8N1）上的步进电机控制器：把工程文件同时写入一台或多台控制器，读回工程，"
        "校验，备份和恢复控制器的全部工程。每个命令只接受其下列出的选项，除标有“...”者外各给一次；"
        "数字都是十进制整数。");
}

QString outroText() {
    // "  1  " before each meaning, its lines under the first.
    constexpr int kMeaningAt = 5;
    // wrapped() already ends in a line end, so the one added here leaves a blank line before the
    // heading of the statuses.
    QString out = wrapped(ctrlC(), 0, 0) + QLatin1Char('\n') + QCoreApplication::translate("CliHelp", "退出状态：") +
                  QLatin1Char('\n');
    // Two blanks, one digit and two blanks make the five columns of kMeaningAt, so later lines of
    // a meaning align with its first. A status of two digits would start at column six and break
    // that. No line end is added, since wrapped() supplies it.
    for (const auto& [status, meaning] : exitStatuses())
        out += QStringLiteral("  %1  ").arg(status) + wrapped(meaning, kMeaningAt, kMeaningAt);
    return out + wrapped(severalPorts(), 0, 0);
}

// The version is escaped here, but the date goes between the quotes of the title line as given, so
// it must not hold a double quote.
QString manualPage(const std::vector<CommandRow>& commands, const QString& version, const QString& date) {
    QString page = QStringLiteral(".\\\" %1\n").arg(QStringLiteral("made by stepper-cli --manpage from its table of commands"));
    page += QStringLiteral(".TH STEPPER\\-CLI 1 \"%1\" \"stepper\\-cli %2\" \"%3\"\n").arg(date, roff(version), QCoreApplication::translate("CliManual", "用户命令"));
    // Lines filled, not stretched to the margin (a Chinese line has no blanks
    // to stretch), and no word broken: an option is typed as it is shown.
    page += QStringLiteral(".ad l\n.nh\n");
    page += QStringLiteral(".SH \"%1\"\n").arg(QCoreApplication::translate("CliManual", "名称"));
    // The form "name \- description" is what the man database reads for whatis and apropos, so
    // both the single line and the escaped dash matter.
    page += QStringLiteral("stepper\\-cli \\- ") + roff(QCoreApplication::translate("CliManual", "写入、读取、校验、备份和恢复步进电机控制器的工程")) + QLatin1Char('\n');

    page += QStringLiteral(".SH \"%1\"\n").arg(QCoreApplication::translate("CliManual", "概述"));
    // .br puts the second form, with --help or --version, on its own line; otherwise roff would
    // fill it into the first.
    page += QStringLiteral(".B stepper\\-cli\n.I %1\n[\\fI%2\\fR] [\\fI%3\\fR]\n.br\n.B stepper\\-cli\n\\fB\\-\\-help\\fR | \\fB\\-\\-version\\fR\n")
                .arg(QCoreApplication::translate("CliManual", "命令"), QCoreApplication::translate("CliManual", "选项"), QCoreApplication::translate("CliManual", "参数"));

    page += QStringLiteral(".SH \"%1\"\n").arg(QCoreApplication::translate("CliManual", "描述"));
    page += roff(introText()) + QLatin1Char('\n');
    page += QStringLiteral(".PP\n") + roff(ctrlC()) + QLatin1Char('\n');

    // The third argument tells this heading apart from the same word used as a placeholder in the
    // synopsis above, so that the two can be translated differently.
    page += QStringLiteral(".SH \"%1\"\n").arg(QCoreApplication::translate("CliManual", "命令", "the section of the commands"));
    for (const CommandRow& c : commands) {
        page += QStringLiteral(".SS %1\n").arg(roff(QLatin1String(c.name)));
        // A plain blank serves as the joining character because roff breaks the lines itself, and
        // roffSynopsis turns each run of blanks into one.
        page += QStringLiteral(".B stepper\\-cli\n") + roffSynopsis(commandSynopsis(c, QLatin1Char(' '))) + QLatin1Char('\n');
        page += QStringLiteral(".PP\n") + roff(c.helpText()) + QLatin1Char('\n');
        const QStringList taken = namesOf(optionsOf(c));
        // The font changes stay outside roff(), which would turn "\fB" into visible text. A
        // command without options gets the word for "none" instead of an empty bold span.
        page += QStringLiteral(".PP\n") + roff(QCoreApplication::translate("CliManual", "选项：")) + QLatin1Char(' ') +
                (taken.isEmpty() ? roff(QCoreApplication::translate("CliManual", "无")) : QStringLiteral("\\fB") + roff(taken.join(QStringLiteral(", "))) + QStringLiteral("\\fR")) +
                QLatin1Char('\n');
    }

    page += QStringLiteral(".SH \"%1\"\n").arg(QCoreApplication::translate("CliManual", "选项"));
    std::vector<Entry> options;
    for (const OptionInfo& o : allOptions()) {
        QString term = QStringLiteral("\\fB") + roff(QLatin1String(o.name)) + QStringLiteral("\\fR");
        if (o.value) term += QStringLiteral(" \\fI") + roff(QLatin1String(o.value)) + QStringLiteral("\\fR");
        options.push_back({term, o.help()});
    }
    // These two have no value in Option, so the loop over the table cannot produce them and they
    // are added by hand.
    options.push_back({QStringLiteral("\\fB\\-h\\fR, \\fB\\-\\-help\\fR"), QCoreApplication::translate("CliHelp", "显示本帮助。")});
    options.push_back({QStringLiteral("\\fB\\-v\\fR, \\fB\\-\\-version\\fR"), QCoreApplication::translate("CliHelp", "显示版本。")});
    page += taggedParagraphs(options);

    page += QStringLiteral(".SH \"%1\"\n").arg(QCoreApplication::translate("CliManual", "环境"));
    // These terms use a request for the font of the whole line. Where one lists several names, \fR
    // and \fB switch to roman for the comma and back to bold for the next name.
    page += taggedParagraphs({
        {QStringLiteral(".B STEPPER_RECORDS"), QCoreApplication::translate("CliManual", "没有 --records 时的生产记录位置：记录文件，或 postgresql:// 地址。")},
        {QStringLiteral(".B PGPASSWORD"), QCoreApplication::translate("CliManual", "登录生产记录服务器的密码；没有它时用 ~/.pgpass。libpq 的其他 PG* 变量"
                                             "（PGPASSFILE、PGSSLMODE 等）也起作用。")},
        {QStringLiteral(".B LOGNAME\\fR, \\fBUSER"), QCoreApplication::translate("CliManual", "记录中的登录名。")},
        {QStringLiteral(".B LC_ALL\\fR, \\fBLC_MESSAGES\\fR, \\fBLANG"),
         QCoreApplication::translate("CliManual", "消息的语言：英语环境（en_*）下为英语，其他环境下为中文。")},
        {QStringLiteral(".B XDG_DATA_HOME"), QCoreApplication::translate("CliManual", "数据文件夹，默认为 ~/.local/share。")},
    });

    page += QStringLiteral(".SH \"%1\"\n").arg(QCoreApplication::translate("CliManual", "文件"));
    // Terms are not escaped, which is why the minus sign in the schema path is already written as
    // "\-" here.
    page += taggedParagraphs({
        {QStringLiteral(".I $XDG_DATA_HOME/stepper/records.sqlite"),
         QCoreApplication::translate("CliManual", "默认的生产记录文件（SQLite），窗口和命令行共用；使用服务器时也是本机待上传记录的存放处。")},
        {QStringLiteral(".I ~/.pgpass"), QCoreApplication::translate("CliManual", "生产记录服务器的密码，每行一个（主机:端口:数据库:用户:密码）。")},
        {QStringLiteral(".I /dev/ttyS*, /dev/ttyUSB*"), QCoreApplication::translate("CliManual", "串口。打开串口需要是 dialout 组的成员。")},
        {QStringLiteral(".I /usr/share/stepper\\-setup/schema/*.schema.json"),
         QCoreApplication::translate("CliManual", "工程文件和备份文件的 JSON Schema，与 schema 命令打印的相同。")},
    });

    page += QStringLiteral(".SH \"%1\"\n").arg(QCoreApplication::translate("CliManual", "退出状态"));
    std::vector<Entry> statuses;
    for (const auto& [status, meaning] : exitStatuses()) statuses.push_back({QStringLiteral(".B %1").arg(status), meaning});
    // .PP ends the indented list, so the sentence about several ports applies to all the statuses
    // and not just to the last one.
    page += taggedParagraphs(statuses) + QStringLiteral(".PP\n") + roff(severalPorts()) + QLatin1Char('\n');

    page += QStringLiteral(".SH \"%1\"\n").arg(QCoreApplication::translate("CliManual", "参见"));
    // .BR sets its arguments alternately in bold and roman and joins them without a blank, giving
    // a bold name followed directly by "(1)".
    page += QStringLiteral(".BR stepper\\-setup (1),\n.BR stepper\\-sim (1)\n");
    return page;
}

}  // namespace stepper::cli
