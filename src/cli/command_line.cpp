#include "command_line.h"

#include <QCoreApplication>
#include <algorithm>
#include <limits>

#include "model/limits.h"
#include "records/record.h"
#include "records/shared_place.h"
#include "session/transfer.h"

namespace stepper::cli {

namespace {

// The help's width, and how far a command's or an option's text is indented.
constexpr int kWidth = 79;
constexpr int kIndent = 6;

QString bound(Param param, bool high) {
    const Limit& l = limitOf(param);
    return shownText(param, high ? l.hi : l.lo);
}

const std::vector<OptionInfo> kOptions = {
    {Option::Port, "--port", "DEV",
     [] {
         return QStringLiteral(
             "A serial device: a path as written, relative to the current folder when it does not begin "
             "with / (a text with a / or beginning with a point: /dev/ttyUSB0, ./ttyX), a device's name "
             "looked up under /dev (ttyUSB0), or a port number n, which is /dev/ttyS(n-1). Given more "
             "than once for write, restore and ports --probe; one device may be named only once, by "
             "whatever name or link.");
     }},
    {Option::Project, "--project", "N",
     [] {
         return QStringLiteral("A project number, %1 to %2; clear takes %3 to %4, as the controller does.")
             .arg(bound(Param::ProjectNumber, false), bound(Param::ProjectNumber, true),
                  bound(Param::ClearTarget, false), bound(Param::ClearTarget, true));
     }},
    {Option::Output, "--output", "FILE",
     [] {
         return QStringLiteral(
             "Where to write the project or backup file, whole or not at all; - is standard output. "
             "Only a regular file is ever replaced (through a symbolic link, the file it leads to); a "
             "device, FIFO, socket or folder is refused before anything is sent.");
     }},
    {Option::Verify, "--verify", nullptr,
     [] { return QStringLiteral("Read back and compare what was written: the default."); }},
    {Option::NoVerify, "--no-verify", nullptr, [] { return QStringLiteral("Do not read back what was written."); }},
    {Option::ChangedOnly, "--changed-only", nullptr,
     [] { return QStringLiteral("Read the project first and send only the groups that differ."); }},
    {Option::Probe, "--probe", nullptr,
     [] {
         return QStringLiteral(
             "Ask each port (those named with --port, or every port the machine lists) for project 1, "
             "all at once, and say which a controller answers on.");
     }},
    {Option::Timeout, "--timeout", "MS",
     [] {
         return QStringLiteral("Wait for each reply this long, %1 to %2 ms (default %3; a read-back gets %4 more).")
             .arg(TransferOptions::kMinTimeoutMs)
             .arg(TransferOptions::kMaxTimeoutMs)
             .arg(TransferOptions{}.timeoutMs)
             .arg(TransferOptions::kReadBackExtraMs);
     }},
    {Option::Retries, "--retries", "N",
     [] {
         return QStringLiteral(
                    "Send a command whose reply was lost again up to N times, 0 to %1 (default %2). Run, "
                    "stop and the clears are never sent twice.")
             .arg(TransferOptions::kMaxRetries)
             .arg(TransferOptions{}.retries);
     }},
    {Option::Json, "--json", nullptr,
     [] {
         return QStringLiteral(
             "Print one JSON object per port on standard output (ports: port and description; "
             "--probe: port, outcome, message; transfers: port, projects, commands_sent, retries, "
             "seconds, outcome, exit_status, save_sent, message, differences). A command line or "
             "file that is refused is one object with \"outcome\": \"error\", exit_status and message.");
     }},
    {Option::Trace, "--trace", nullptr,
     [] {
         return QStringLiteral(
             "Print every frame sent and every reply as it was recognised (bytes that are no reply on a "
             "line of their own), with a millisecond time stamp and hex, on standard error.");
     }},
    {Option::Units, "--units", "N",
     [] { return QStringLiteral("Stop once N units have ended, passed or failed, on all ports together."); }},
    {Option::Serials, "--serials", nullptr,
     [] {
         return QStringLiteral(
             "Read serial numbers from standard input, one a line, and give them to units in the order "
             "their controllers arrive; a unit waits for its number. A number is 1 to %1 printable "
             "characters; one that is not, one already given in this run, or one that has passed before "
             "is refused, and the unit waits for the next. At the end of the input, once its numbers are "
             "used, no new unit is taken: the units on the line finish and the station ends.")
             .arg(records::kMaxSerialLength);
     }},
    {Option::Rework, "--rework", nullptr,
     [] {
         return QStringLiteral(
             "A rework station (with --serials): a serial number that has passed before is taken, and its "
             "unit recorded as a rework (action rework).");
     }},
    {Option::Station, "--station", "NAME",
     [] { return QStringLiteral("The station's name in every record (default: the machine's host name)."); }},
    {Option::Operator, "--operator", "NAME", [] { return QStringLiteral("The operator's name in every record."); }},
    {Option::Records, "--records", "PLACE",
     [] {
         return QStringLiteral(
             "The records file (SQLite), or the records a whole line shares on a PostgreSQL server: "
             "postgresql://USER@HOST:PORT/DB, with sslmode=... and other libpq parameters after a ?. "
             "The password comes from PGPASSWORD or ~/.pgpass, never from the URI. With a server, each "
             "record is kept in the machine's records file first and sent on in the background. "
             "Default: the STEPPER_RECORDS environment variable, else records.sqlite in the program's "
             "data folder.");
     }},
    {Option::Serial, "--serial", "S",
     [] {
         return QStringLiteral(
             "A unit's serial number, 1 to 64 printable characters (blanks around it do not count): records "
             "shows that unit's records; restore writes back what its newest passing record holds.");
     }},
    {Option::Record, "--record", "ID", [] { return QStringLiteral("restore: write back what this record holds."); }},
    {Option::Since, "--since", "DATE",
     [] {
         return QStringLiteral(
             "Records that started at or after DATE: a day of this machine's time zone (2026-12-15), or a "
             "time in the zone it names (2026-12-15T08:00:00Z, 2026-12-15T16:00:00+08:00) or, naming none, "
             "in this machine's.");
     }},
    {Option::Until, "--until", "DATE",
     [] {
         return QStringLiteral(
             "Records that started before DATE, read as --since reads it; a day alone includes that whole day.");
     }},
    {Option::Outcome, "--outcome", "pass|fail|unverified|cancelled", [] { return QStringLiteral("Records of that outcome only."); }},
    {Option::Limit, "--limit", "N", [] { return QStringLiteral("At most N records, the newest."); }},
    {Option::Csv, "--csv", nullptr,
     [] { return QStringLiteral("Print the records as CSV, a header line first, for a spreadsheet."); }},
    {Option::Sync, "--sync", nullptr,
     [] {
         return QStringLiteral(
             "Send the records that wait on this machine to the server of --records now; exit status 0 "
             "only when none is left waiting.");
     }},
    {Option::InitServer, "--init-server", "URI",
     [] {
         return QStringLiteral(
                    "Set up the PostgreSQL database of a line's records, once, as the database's owner: make the "
                    "tables, and the group role %1 whose members may add records and read them and nothing else "
                    "(no update, delete or change of the tables). Each station then logs in as a member of it. "
                    "Run again, it keeps every record and sets the rights anew.")
             .arg(QLatin1String(records::kStationRole));
     }},
};

const OptionInfo* findOption(const QString& name) {
    for (const OptionInfo& info : kOptions)
        if (name == QLatin1String(info.name)) return &info;
    return nullptr;
}

bool contains(const std::vector<Option>& list, Option option) {
    return std::find(list.begin(), list.end(), option) != list.end();
}

// `text` broken at blanks into lines of at most kWidth characters. The first
// line goes on from `column`, where the caller's text ends; the others begin
// with `indent` blanks.
QString wrapped(const QString& text, int indent, int column) {
    QString out;
    bool lineEmpty = true;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!lineEmpty && column + 1 + word.size() > kWidth) {
            out += QLatin1Char('\n') + QString(indent, QLatin1Char(' '));
            column = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += QLatin1Char(' ');
            ++column;
        }
        out += word;
        column += static_cast<int>(word.size());
        lineEmpty = false;
    }
    return out + QLatin1Char('\n');
}

// A paragraph of its own, indented.
QString paragraph(const QString& text) { return QString(kIndent, QLatin1Char(' ')) + wrapped(text, kIndent, kIndent); }

// "--port DEV", "[--output FILE]", "--port DEV [--port DEV ...]".
QString synopsisOf(Option option, bool required, bool repeats) {
    const OptionInfo& info = infoOf(option);
    QString one = QLatin1String(info.name);
    if (info.value) one += QLatin1Char(' ') + QLatin1String(info.value);
    QString text =
        required ? one : QLatin1Char('[') + one + (repeats ? QStringLiteral(" ...") : QString()) + QLatin1Char(']');
    if (required && repeats) text += QStringLiteral(" [") + one + QStringLiteral(" ...]");
    // Keep an option and its value together when the line is wrapped.
    return text.replace(QLatin1Char(' '), QChar(0x00A0));
}

}  // namespace

const OptionInfo& infoOf(Option option) {
    for (const OptionInfo& info : kOptions)
        if (info.option == option) return info;
    return kOptions.front();  // every option has its row
}

QString nameOf(Option option) { return QLatin1String(infoOf(option).name); }

const std::vector<OptionInfo>& allOptions() { return kOptions; }

QString CommandRow::helpText() const { return QCoreApplication::translate("CliHelp", help); }

bool takes(const CommandRow& command, Option option) {
    return contains(command.required, option) || contains(command.optional, option);
}

bool repeats(const CommandRow& command, Option option) { return contains(command.repeatable, option); }

QString commandSynopsis(const CommandRow& c, QChar keep) {
    QStringList parts{QLatin1String(c.name)};
    for (Option o : c.required) parts << synopsisOf(o, true, contains(c.repeatable, o));
    for (const char* argument : c.arguments) parts << QLatin1String(argument);
    for (Option o : c.optional) parts << synopsisOf(o, false, contains(c.repeatable, o));
    return parts.join(QLatin1Char(' ')).replace(QChar(0x00A0), keep);
}

QString Given::value(Option option) const {
    const auto it = options.find(option);
    return it == options.end() || it->second.isEmpty() ? QString() : it->second.front();
}

QStringList Given::values(Option option) const {
    const auto it = options.find(option);
    return it == options.end() ? QStringList() : it->second;
}

bool asksForJson(const QStringList& arguments) {
    for (const QString& a : arguments) {
        if (a == QLatin1String("--")) return false;
        if (a == QLatin1String(infoOf(Option::Json).name)) return true;
    }
    return false;
}

std::variant<Request, QString> readCommandLine(const QStringList& arguments, const std::vector<CommandRow>& commands) {
    bool help = false;
    bool version = false;
    bool optionsEnded = false;
    QStringList positional;
    std::vector<std::pair<Option, QString>> given;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (optionsEnded || a == QLatin1String("-") || !a.startsWith(QLatin1Char('-'))) {
            positional << a;
            continue;
        }
        if (a == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            help = true;
            continue;
        }
        if (a == QLatin1String("-v") || a == QLatin1String("--version")) {
            version = true;
            continue;
        }
        const qsizetype equals = a.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? a : a.left(equals);
        const OptionInfo* info = findOption(name);
        if (!info) return QCoreApplication::translate("Cli", "未知选项：%1").arg(name);
        QString value;
        if (info->value) {
            // The next argument, unless it is another option: "--output --json"
            // lacks its file rather than writing one called "--json".
            if (equals >= 0)
                value = a.mid(equals + 1);
            else if (i + 1 < arguments.size() && !arguments[i + 1].startsWith(QLatin1String("--")))
                value = arguments[++i];
            else
                return QCoreApplication::translate("Cli", "%1 需要一个值（%2）").arg(name, QLatin1String(info->value));
        } else if (equals >= 0) {
            return QCoreApplication::translate("Cli", "%1 不带值").arg(name);
        }
        given.emplace_back(info->option, value);
    }
    if (help) return Request{Request::Kind::Help, {}};
    if (version) return Request{Request::Kind::Version, {}};

    if (positional.isEmpty()) return QCoreApplication::translate("Cli", "缺少命令");
    const auto command = std::find_if(commands.begin(), commands.end(),
                                      [&](const CommandRow& c) { return positional.front() == QLatin1String(c.name); });
    if (command == commands.end()) return QCoreApplication::translate("Cli", "未知命令：%1").arg(positional.front());
    const QString commandName = QLatin1String(command->name);

    Request request;
    request.given.command = &*command;
    for (const auto& [option, value] : given) {
        if (!contains(command->required, option) && !contains(command->optional, option))
            return QCoreApplication::translate("Cli", "%1 不接受 %2").arg(commandName, nameOf(option));
        QStringList& values = request.given.options[option];
        if (!values.isEmpty() && !contains(command->repeatable, option))
            return QCoreApplication::translate("Cli", "%1 只能给出一次").arg(nameOf(option));
        values << value;
    }
    request.given.arguments = positional.mid(1);
    // "[FILE]" may be left out; the others may not.
    const auto most = static_cast<qsizetype>(command->arguments.size());
    const auto least = std::count_if(command->arguments.begin(), command->arguments.end(),
                                     [](const char* a) { return a[0] != '['; });
    if (request.given.arguments.size() < least)
        return QCoreApplication::translate("Cli", "%1 需要 %2")
            .arg(commandName, QLatin1String(command->arguments[request.given.arguments.size()]));
    if (request.given.arguments.size() > most)
        return QCoreApplication::translate("Cli", "多余的参数：%1")
            .arg(request.given.arguments.mid(most).join(QLatin1Char(' ')));
    for (Option option : command->required)
        if (!request.given.has(option))
            return QCoreApplication::translate("Cli", "%1 需要 %2").arg(commandName, nameOf(option));
    return request;
}

QString helpText(const std::vector<CommandRow>& commands, const QString& intro, const QString& outro) {
    QString out = QCoreApplication::translate("CliHelp", "用法：stepper-cli 命令 [选项] [参数]") + QStringLiteral("\n\n") +
                  intro + QLatin1Char('\n') + QCoreApplication::translate("CliHelp", "命令：") + QLatin1Char('\n');
    for (const CommandRow& c : commands) {
        out += QStringLiteral("  ") + wrapped(commandSynopsis(c, QChar(0x00A0)), kIndent, 2).replace(QChar(0x00A0), QLatin1Char(' '));
        out += paragraph(c.helpText());
    }
    out += QLatin1Char('\n') + QCoreApplication::translate("CliHelp", "选项：") + QLatin1Char('\n');
    for (const OptionInfo& o : kOptions) {
        QString head = QStringLiteral("  ") + QLatin1String(o.name);
        if (o.value) head += QLatin1Char(' ') + QLatin1String(o.value);
        out += head + QLatin1Char('\n') + paragraph(o.help());
    }
    out += QStringLiteral("  -h, --help\n") + paragraph(QCoreApplication::translate("CliHelp", "显示本帮助。"));
    out += QStringLiteral("  -v, --version\n") + paragraph(QCoreApplication::translate("CliHelp", "显示版本。"));
    return out + QLatin1Char('\n') + outro;
}

std::optional<std::int64_t> wholeNumber(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    bool fits = false;
    const qlonglong n = text.toLongLong(&fits);
    return fits ? n : std::numeric_limits<std::int64_t>::max();
}

}  // namespace stepper::cli
