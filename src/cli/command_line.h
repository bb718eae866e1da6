#pragma once
// stepper-cli's command line read against one table of commands: each
// command names the options it needs and those it may take, which of them
// may be given more than once, and the arguments it takes. Nothing is
// guessed or ignored: an option the command does not use, an option given
// twice that may not repeat, a missing value, a missing or extra argument
// are each refused with a message that names them.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace stepper::cli {

enum class Option {
    Port,
    Project,
    Output,
    Verify,
    NoVerify,
    ChangedOnly,
    Probe,
    Timeout,
    Retries,
    Json,
    Trace,
    Units,
    Serials,
    Rework,
    Station,
    Operator,
    Records,
    Serial,
    Record,
    Since,
    Until,
    Outcome,
    Limit,
    Csv,
    Bom,
    Sync,
    InitServer,
    Shift,
    File,
    Html,
};

struct OptionInfo {
    Option option;
    const char* name;   // "--port"
    const char* value;  // what its value is called in the help ("DEV"), or nullptr for a switch
    // Its help, which may quote the limits table.
    QString (*help)();
    // Its value may be left out (the option last, or another option after it).
    bool valueMayBeLeftOut = false;
};
const OptionInfo& infoOf(Option option);
// Every option, in the order the help lists them.
const std::vector<OptionInfo>& allOptions();
QString nameOf(Option option);

// What the command line gave, once it has been found to fit its command.
struct Given;
using Handler = std::function<int(const Given&)>;

struct CommandRow {
    const char* name;
    std::vector<Option> required;
    std::vector<Option> optional;
    std::vector<Option> repeatable;      // of the above, those that may be given more than once
    // What follows the command, by the names the help gives them; one in
    // brackets ("[FILE]") may be left out.
    std::vector<const char*> arguments;
    const char* help;                    // what it does, in a sentence or two
    Handler handler;
    // What it does, in the tool's language.
    QString helpText() const;
};

struct Given {
    const CommandRow* command = nullptr;
    QStringList arguments;
    std::map<Option, QStringList> options;  // each option given, with its values in order ("" for a switch)

    bool has(Option option) const { return options.count(option) > 0; }
    QString value(Option option) const;
    QStringList values(Option option) const;
};

struct Request {
    enum class Kind { Run, Help, Version };
    Kind kind = Kind::Run;
    Given given;
};

// Reads the arguments that follow the program's name. A usage error is its
// message, in the tool's language.
std::variant<Request, QString> readCommandLine(const QStringList& arguments, const std::vector<CommandRow>& commands);
// Whether the reports are to be JSON: --json anywhere before a "--", so that
// even a command line that is refused is answered the way it asked.
bool asksForJson(const QStringList& arguments);

// The help: the usage line, `intro`, every command with its options and
// arguments, every option, then `outro`.
QString helpText(const std::vector<CommandRow>& commands, const QString& intro, const QString& outro);

// What a command line with this command is written as, its options and
// arguments in the order the help gives them: "read --port DEV --project N
// [--output FILE] ...". Words are joined by `keep`, a blank where a line may
// not be broken.
QString commandSynopsis(const CommandRow& command, QChar keep);
// A Chinese character or punctuation mark: two columns wide on a terminal,
// and a line may be broken before it without a blank.
bool isWide(QChar c);
// Punctuation that closes: kept on the line of what it follows.
bool closes(QChar c);

// `text` broken into lines of the help's width, at blanks and between
// Chinese characters; the first line goes on from `column`, the others begin
// with `indent` blanks. Ends in a line end.
QString wrapped(const QString& text, int indent, int column);

// Whether `option` may be given to `command`, and more than once.
bool takes(const CommandRow& command, Option option);
bool repeats(const CommandRow& command, Option option);

// A whole number written in decimal digits and nothing else: no sign, no
// blank, no point, no exponent. A number too large for 64 bits reads as the
// largest one, which no range accepts.
std::optional<std::int64_t> wholeNumber(const QString& text);

}  // namespace stepper::cli
