/*
 * Turns the program's arguments into a checked request, and lays out the help, both from one table
 * of options and the caller's table of commands. Reading goes in two passes: the first splits the
 * arguments into options and positional words, the second finds the command and holds them against
 * its row, and the first error found is returned as text in place of a request. The help text is
 * broken by terminal columns, with Chinese characters counted as two. An option and its value are
 * joined by a no-break blank until the lines are broken, so both halves of that path must agree on
 * it.
 */
#include "command_line.h"

#include <QCoreApplication>
#include <algorithm>
#include <limits>

#include "model/limits.h"
#include "records/record.h"
#include "records/shared_place.h"
#include "report/shift_setting.h"
#include "session/transfer.h"

namespace stepper::cli {

namespace {

// The help's width, and how far a command's or an option's text is indented.
constexpr int kWidth = 79;
constexpr int kIndent = 6;

// The limit as the user sees it, taken from the shared table, so the help follows when a limit
// changes.
QString bound(Param param, bool high) {
    const Limit& l = limitOf(param);
    return shownText(param, high ? l.hi : l.lo);
}

// A row holds the option, its name, the placeholder of its value (null when it takes none) and its
// help; a last true, as for --shift, lets the value be left out. The help is a function and not a
// text, so translation happens when the help is printed and not while this table is built at
// program start. The order here is the order in the help.
const std::vector<OptionInfo> kOptions = {
    {Option::Port, "--port", "DEV",
     [] {
         return QCoreApplication::translate("CliHelp", "串口设备：按所写的路径（不以 / 开头时相对于当前文件夹；含 / 或以点开头的文字：" "/dev/ttyUSB0、./ttyX），在 /dev 下查找的设备名（ttyUSB0），" "或端口号 n，即 /dev/ttyS(n-1)。write、restore 和 " "ports --probe 可给多次；同一设备只能指定一次，无论用什么名称或链接。");
     }},
    {Option::Project, "--project", "N",
     [] {
         // The first two places are the range of a project number, the last two the range clear
         // accepts, so the order of the arguments matters.
         return QCoreApplication::translate("CliHelp", "工程号，%1 到 %2；clear 接受 %3 到 %4，与控制器相同。")
             .arg(bound(Param::ProjectNumber, false), bound(Param::ProjectNumber, true),
                  bound(Param::ClearTarget, false), bound(Param::ClearTarget, true));
     }},
    {Option::Output, "--output", "FILE",
     [] {
         return QCoreApplication::translate("CliHelp", "工程文件或备份文件写到哪里，要么完整写入，要么不写；- 为标准输出。只替换普通文件（经符号链接时，" "替换它所指的文件）；设备、FIFO、套接字或文件夹在发送任何内容之前即被拒绝。");
     }},
    {Option::Verify, "--verify", nullptr,
     [] { return QCoreApplication::translate("CliHelp", "读回所写内容并比较：默认如此。"); }},
    {Option::NoVerify, "--no-verify", nullptr, [] { return QCoreApplication::translate("CliHelp", "不读回所写内容。"); }},
    {Option::ChangedOnly, "--changed-only", nullptr,
     [] { return QCoreApplication::translate("CliHelp", "先读取工程，只发送不同的组。"); }},
    {Option::Probe, "--probe", nullptr,
     [] {
         return QCoreApplication::translate("CliHelp", "同时向每个端口（用 --port 指定的，或本机列出的所有端口）询问工程 1，并说明哪个端口上有控制器应答。");
     }},
    {Option::Timeout, "--timeout", "MS",
     [] {
         // The default is read from a freshly made TransferOptions, so the help states the value a
         // run without --timeout really gets.
         return QCoreApplication::translate("CliHelp", "每个应答最多等这么久，%1 到 %2 毫秒（默认 %3；读回另加 %4）。")
             .arg(TransferOptions::kMinTimeoutMs)
             .arg(TransferOptions::kMaxTimeoutMs)
             .arg(TransferOptions{}.timeoutMs)
             .arg(TransferOptions::kReadBackExtraMs);
     }},
    {Option::Retries, "--retries", "N",
     [] {
         // As with --timeout, both numbers come from TransferOptions and need no change here when
         // they change there.
         return QCoreApplication::translate("CliHelp", "应答丢失的命令最多再发送 N 次，0 到 %1（默认 %2）。运行、停止和清除从不发送两次。")
             .arg(TransferOptions::kMaxRetries)
             .arg(TransferOptions{}.retries);
     }},
    {Option::Json, "--json", nullptr,
     [] {
         return QCoreApplication::translate("CliHelp", "每个端口在标准输出上打印一个 JSON 对象（ports：port 和 description；" "--probe：port、outcome、message；传输：port、projects、" "commands_sent、retries、seconds、outcome、exit_status、" "save_sent、message、differences）。被拒绝的命令行或文件为一个对象，" "含 \"outcome\": \"error\"、exit_status 和 message。");
     }},
    {Option::Trace, "--trace", nullptr,
     [] {
         return QCoreApplication::translate("CliHelp", "在标准错误上打印发送的每一帧和识别出的每个应答（不是应答的字节单独一行），带毫秒时间戳和十六进制。");
     }},
    {Option::Units, "--units", "N",
     [] { return QCoreApplication::translate("CliHelp", "所有端口合计有 N 台结束（合格或不合格）后停止。"); }},
    {Option::Serials, "--serials", nullptr,
     [] {
         return QCoreApplication::translate("CliHelp", "从标准输入读取序列号，每行一个，按控制器到来的顺序分给各台；一台会等待它的序列号。" "序列号为 1 到 %1 个可打印字符；不符合的、本次已给过的或以前已合格的序列号被拒绝，" "该台等待下一个。输入结束且其序列号用完后，不再接收新的一台：线上的各台完成后工位结束。")
             .arg(records::kMaxSerialLength);
     }},
    {Option::Rework, "--rework", nullptr,
     [] {
         return QCoreApplication::translate("CliHelp", "返修工位（与 --serials 一起）：接受以前已合格的序列号，该台记录为返修（action " "rework）。");
     }},
    {Option::Station, "--station", "NAME",
     [] { return QCoreApplication::translate("CliHelp", "每条记录中的工位名称（默认：本机的主机名）。"); }},
    {Option::Operator, "--operator", "NAME", [] { return QCoreApplication::translate("CliHelp", "每条记录中的操作员姓名。"); }},
    {Option::Records, "--records", "PLACE",
     [] {
         return QCoreApplication::translate("CliHelp", "生产记录文件（SQLite），或整条产线在 PostgreSQL 服务器上共享的记录：" "postgresql://用户@主机:端口/数据库，? 之后可带 sslmode=... " "等 libpq 参数。密码来自 PGPASSWORD 或 ~/.pgpass，从不来自地址。" "使用服务器时，每条记录先存入本机的记录文件，再在后台发送。默认：环境变量 STEPPER_RECORDS，" "否则为程序数据文件夹中的 records.sqlite。");
     }},
    {Option::Serial, "--serial", "S",
     [] {
         return QCoreApplication::translate("CliHelp", "一台的序列号，1 到 64 个可打印字符（前后的空白不计）：records 显示该台的记录；" "restore 写回其最新合格记录所保存的内容。");
     }},
    {Option::Record, "--record", "ID", [] { return QCoreApplication::translate("CliHelp", "restore：写回这条记录所保存的内容。"); }},
    {Option::Since, "--since", "DATE",
     [] {
         return QCoreApplication::translate("CliHelp", "在 DATE 或之后开始的记录：本机时区的一天（2026-12-15），或所注时区的时间（2026-12-15T08:00:00Z、" "2026-12-15T16:00:00+08:00），未注时区时为本机时间。");
     }},
    {Option::Until, "--until", "DATE",
     [] {
         return QCoreApplication::translate("CliHelp", "在 DATE 之前开始的记录，DATE 的读法与 --since 相同；只给一天时包括那一整天。");
     }},
    {Option::Outcome, "--outcome", "pass|fail|unverified|cancelled", [] { return QCoreApplication::translate("CliHelp", "只列出该结果的记录。"); }},
    {Option::Limit, "--limit", "N", [] { return QCoreApplication::translate("CliHelp", "最多 N 条记录，取最新的。"); }},
    {Option::Csv, "--csv", nullptr,
     [] { return QCoreApplication::translate("CliHelp", "以 CSV 打印记录，第一行为表头，供电子表格使用。"); }},
    {Option::Bom, "--bom", nullptr,
     [] {
         return QCoreApplication::translate("CliHelp", "在 --csv 的输出前加上 UTF-8 字节顺序标记，供中文 Windows 上的电子表格按 UTF-8 读取。");
     }},
    {Option::Sync, "--sync", nullptr,
     [] {
         return QCoreApplication::translate("CliHelp", "立即把本机等待上传的记录发送到 --records 的服务器；只有没有记录再等待时退出状态才为 " "0。");
     }},
    {Option::InitServer, "--init-server", "URI",
     [] {
         // The role name comes from the records code, so the help names the role by the same
         // constant.
         return QCoreApplication::translate("CliHelp", "以数据库所有者的身份，一次性设置一条产线生产记录的 PostgreSQL 数据库：" "建立各表，以及组角色 %1，其成员只能添加和读取记录，别无其他（不能更新、删除或修改表）。" "此后每个工位以其成员身份登录。再次运行时保留所有记录，并重新设置权限。")
             .arg(QLatin1String(records::kStationRole));
     }},
    {Option::Shift, "--shift", "[N|PATTERN]",
     [] {
         return QCoreApplication::translate("CliHelp", "report：按窗口中设定的班次（默认 %1）取正在进行的班；N：它之前的第 N 个班" "（1 为最近结束的一个）；PATTERN：按这个班次取正在进行的班，本地时间，可跨过午夜（22:00-06:00）。" "代替 --since 和 --until。")
             .arg(QLatin1String(report::kDefaultShiftPattern));
     },
     true},
    {Option::File, "--file", "NAME", [] { return QCoreApplication::translate("CliHelp", "report：只统计由该文件写入的各台（按记录中的文件名）。"); }},
    {Option::Html, "--html", "FILE",
     [] {
         return QCoreApplication::translate("CliHelp", "report：把这些数字连同图表写成一个自成一体的 HTML 文件（不引用别处的任何内容，" "没有脚本），可在浏览器中打开或用 A4 纸打印。");
     }},
};

// The whole name must match, case included: abbreviations are not accepted. Null means there is no
// such option.
const OptionInfo* findOption(const QString& name) {
    for (const OptionInfo& info : kOptions)
        if (name == QLatin1String(info.name)) return &info;
    return nullptr;
}

bool contains(const std::vector<Option>& list, Option option) {
    return std::find(list.begin(), list.end(), option) != list.end();
}

// Width on a terminal, not length: "工程号 N" has 5 characters and takes 3 * 2 + 2 = 8 columns.
int columns(const QString& text) {
    int n = 0;
    for (const QChar c : text) n += isWide(c) ? 2 : 1;
    return n;
}

// The pieces a line may be broken between: words between blanks, and within
// them each Chinese character with the punctuation that closes after it.
// `blank` says whether a blank goes before the piece on a line.
struct Piece {
    QString text;
    bool blank;
};

// For "读取 ttyUSB0，完成" the pieces are 读, 取, "ttyUSB0，", 完 and 成; only 读 and "ttyUSB0，" begin a word
// and so ask for a blank. The comma stays with the name, so no line can begin with it.
std::vector<Piece> piecesOf(const QString& text) {
    std::vector<Piece> pieces;
    // Several blanks in a row count as one. A no-break blank is not a place to split, which keeps
    // "--port DEV" in one piece.
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool first = true;
        QString run;
        // Ends the current piece, if there is one. Only the first piece of a word carries the
        // blank; the later ones join on without a gap.
        const auto flush = [&] {
            if (run.isEmpty()) return;
            pieces.push_back({run, first});
            first = false;
            run.clear();
        };
        for (const QChar c : word) {
            // Tested before the width, because most closing marks are wide themselves and would
            // otherwise start a piece of their own.
            if (closes(c)) {
                run += c;
                continue;
            }
            // A break is possible on both sides of a wide character: "用N" and "N用" both give two
            // pieces, while a run of Latin letters stays whole.
            if (isWide(c) || (!run.isEmpty() && isWide(run.back()))) flush();
            run += c;
        }
        // The last piece of a word has no following character to end it.
        flush();
    }
    return pieces;
}

// `text` broken into lines of at most kWidth columns, at blanks and between
// Chinese characters. The first line goes on from `column`, where the
// caller's text ends; the others begin with `indent` blanks.
}  // namespace

// A Chinese character or punctuation mark: two columns wide on a terminal,
// and a line may be broken before it without a blank.
bool isWide(QChar c) {
    // The ranges hold 16-bit units. A character beyond them arrives as two surrogates, each
    // counted as one column, which makes two in all.
    const char16_t u = c.unicode();
    return (u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF00 && u <= 0xFF60) ||
           (u >= 0xFFE0 && u <= 0xFFE6);
}

// Punctuation that closes: kept on the line of what it follows.
bool closes(QChar c) { return QStringLiteral("，。；：、）」』”！？》").contains(c); }

// Fills each line as far as it goes, with `column` following the cursor. The first piece goes on
// the caller's line without a check or a blank, so the caller provides the space before it. The
// result ends with a newline, and an empty text gives only that newline.
QString wrapped(const QString& text, int indent, int column) {
    QString out;
    bool lineEmpty = true;
    for (const Piece& piece : piecesOf(text)) {
        const int width = columns(piece.text);
        const int blank = piece.blank && !lineEmpty ? 1 : 0;
        // A line may be filled to its last column: at column 70 a blank and a piece of 8 make 79
        // and stay, a piece of 9 moves down. A piece wider than a whole line is not cut; it gets a
        // line to itself and runs over.
        if (!lineEmpty && column + blank + width > kWidth) {
            out += QLatin1Char('\n') + QString(indent, QLatin1Char(' '));
            // The blank before the moved piece is dropped, since the indent takes its place.
            column = indent;
            lineEmpty = true;
        } else if (blank) {
            out += QLatin1Char(' ');
            ++column;
        }
        out += piece.text;
        column += width;
        lineEmpty = false;
    }
    return out + QLatin1Char('\n');
}

namespace {

// A paragraph of its own, indented.
QString paragraph(const QString& text) { return QString(kIndent, QLatin1Char(' ')) + wrapped(text, kIndent, kIndent); }

// "--port DEV", "[--output FILE]", "--port DEV [--port DEV ...]".
QString synopsisOf(Option option, bool required, bool repeats) {
    const OptionInfo& info = infoOf(option);
    QString one = QLatin1String(info.name);
    if (info.value) one += QLatin1Char(' ') + QLatin1String(info.value);
    // An optional option has its repeat mark inside the brackets, "[--port DEV ...]"; a required
    // one gets a second, bracketed copy below.
    QString text =
        required ? one : QLatin1Char('[') + one + (repeats ? QStringLiteral(" ...") : QString()) + QLatin1Char(']');
    if (required && repeats) text += QStringLiteral(" [") + one + QStringLiteral(" ...]");
    // Keep an option and its value together when the line is wrapped.
    return text.replace(QLatin1Char(' '), QChar(0x00A0));
}

}  // namespace

// The reference points into the table, which lasts as long as the program.
const OptionInfo& infoOf(Option option) {
    for (const OptionInfo& info : kOptions)
        if (info.option == option) return info;
    return kOptions.front();  // every option has its row
}

QString nameOf(Option option) { return QLatin1String(infoOf(option).name); }

const std::vector<OptionInfo>& allOptions() { return kOptions; }

// The row holds the source text, and it is translated at each call, so the table of commands may
// be built before a translator is installed.
QString CommandRow::helpText() const { return QCoreApplication::translate("CliHelp", help); }

// Being listed as repeatable is not enough: an option must also be among the required or the
// optional ones.
bool takes(const CommandRow& command, Option option) {
    return contains(command.required, option) || contains(command.optional, option);
}

bool repeats(const CommandRow& command, Option option) { return contains(command.repeatable, option); }

// Gives the name, the required options, the arguments and then the optional options. `keep` is
// what stands between an option and its value in the result: a no-break blank if the text is still
// to be wrapped, a plain one if it is final.
QString commandSynopsis(const CommandRow& c, QChar keep) {
    QStringList parts{QLatin1String(c.name)};
    for (Option o : c.required) parts << synopsisOf(o, true, contains(c.repeatable, o));
    for (const char* argument : c.arguments) parts << QLatin1String(argument);
    for (Option o : c.optional) parts << synopsisOf(o, false, contains(c.repeatable, o));
    return parts.join(QLatin1Char(' ')).replace(QChar(0x00A0), keep);
}

// The first value only. It is empty for an option not given and also for one given without a
// value, such as a bare --shift, so has() must be asked to tell them apart.
QString Given::value(Option option) const {
    const auto it = options.find(option);
    return it == options.end() || it->second.isEmpty() ? QString() : it->second.front();
}

QStringList Given::values(Option option) const {
    const auto it = options.find(option);
    return it == options.end() ? QStringList() : it->second;
}

// Looks at the raw arguments without checking them, so the wish for JSON is known even when
// readCommandLine() refuses the line and only an error is left to print.
bool asksForJson(const QStringList& arguments) {
    for (const QString& a : arguments) {
        // After "--" the same word is an argument and no longer an option, as in
        // readCommandLine().
        if (a == QLatin1String("--")) return false;
        if (a == QLatin1String(infoOf(Option::Json).name)) return true;
    }
    return false;
}

// The request keeps a pointer into `commands`, so that list must outlive it and stay unchanged.
std::variant<Request, QString> readCommandLine(const QStringList& arguments, const std::vector<CommandRow>& commands) {
    bool help = false;
    bool version = false;
    bool optionsEnded = false;
    QStringList positional;
    // Options are kept in the order given, repeats included, because whether they are allowed
    // depends on a command that may come after them.
    std::vector<std::pair<Option, QString>> given;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // A lone "-" is an argument, not an option, and so is everything after "--", even when it
        // begins with a dash.
        if (optionsEnded || a == QLatin1String("-") || !a.startsWith(QLatin1Char('-'))) {
            positional << a;
            continue;
        }
        if (a == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // Only noted here: the loop goes on, so "--help --nonsense" still reports the unknown
        // option.
        if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            help = true;
            continue;
        }
        if (a == QLatin1String("-v") || a == QLatin1String("--version")) {
            version = true;
            continue;
        }
        // Split at the first "=" only, so a value may contain others: "--file=a=b" gives the name
        // --file and the value "a=b".
        const qsizetype equals = a.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? a : a.left(equals);
        const OptionInfo* info = findOption(name);
        if (!info) return QCoreApplication::translate("Cli", "未知选项：%1").arg(name);
        QString value;
        // After "=" a value is taken as it stands, even if it is empty or begins with two dashes.
        // A value in the next argument may begin with one dash, so "--output -" works. Where the
        // value may be left out, the next argument is still taken when it fits: "--shift 2" reads
        // 2.
        if (info->value) {
            // The next argument, unless it is another option: "--output --json"
            // lacks its file rather than writing one called "--json".
            if (equals >= 0)
                value = a.mid(equals + 1);
            else if (i + 1 < arguments.size() && !arguments[i + 1].startsWith(QLatin1String("--")))
                value = arguments[++i];
            else if (!info->valueMayBeLeftOut)
                return QCoreApplication::translate("Cli", "%1 需要一个值（%2）").arg(name, QLatin1String(info->value));
        } else if (equals >= 0) {
            // Refused rather than ignored, so "--json=no" does not switch JSON on.
            return QCoreApplication::translate("Cli", "%1 不带值").arg(name);
        }
        given.emplace_back(info->option, value);
    }
    // Decided before the command is looked up, so help and version need none. With both given,
    // help wins.
    if (help) return Request{Request::Kind::Help, {}};
    if (version) return Request{Request::Kind::Version, {}};

    if (positional.isEmpty()) return QCoreApplication::translate("Cli", "缺少命令");
    const auto command = std::find_if(commands.begin(), commands.end(),
                                      [&](const CommandRow& c) { return positional.front() == QLatin1String(c.name); });
    if (command == commands.end()) return QCoreApplication::translate("Cli", "未知命令：%1").arg(positional.front());
    const QString commandName = QLatin1String(command->name);

    Request request;
    // Points at the caller's row and not at a copy.
    request.given.command = &*command;
    for (const auto& [option, value] : given) {
        if (!contains(command->required, option) && !contains(command->optional, option))
            return QCoreApplication::translate("Cli", "%1 不接受 %2").arg(commandName, nameOf(option));
        // Looking up the option creates an empty list at its first use. An option without a value
        // still adds one empty text, so a list with something in it means the option was given,
        // and a second --json is caught.
        QStringList& values = request.given.options[option];
        if (!values.isEmpty() && !contains(command->repeatable, option))
            return QCoreApplication::translate("Cli", "%1 只能给出一次").arg(nameOf(option));
        values << value;
    }
    request.given.arguments = positional.mid(1);
    // "[FILE]" may be left out; the others may not.
    const auto most = static_cast<qsizetype>(command->arguments.size());
    // With the arguments "FILE" and "[OUT]" at least 1 and at most 2 are accepted.
    const auto least = std::count_if(command->arguments.begin(), command->arguments.end(),
                                     [](const char* a) { return a[0] != '['; });
    // The number given is also the index of the first one missing, which holds as long as a row
    // lists its bracketed arguments last.
    if (request.given.arguments.size() < least)
        return QCoreApplication::translate("Cli", "%1 需要 %2")
            .arg(commandName, QLatin1String(command->arguments[request.given.arguments.size()]));
    if (request.given.arguments.size() > most)
        return QCoreApplication::translate("Cli", "多余的参数：%1")
            .arg(request.given.arguments.mid(most).join(QLatin1Char(' ')));
    // Checked last, so an option the command does not take or a surplus argument is reported
    // before a missing option.
    for (Option option : command->required)
        if (!request.given.has(option))
            return QCoreApplication::translate("Cli", "%1 需要 %2").arg(commandName, nameOf(option));
    return request;
}

QString helpText(const std::vector<CommandRow>& commands, const QString& intro, const QString& outro) {
    QString out = QCoreApplication::translate("CliHelp", "用法：stepper-cli 命令 [选项] [参数]") + QStringLiteral("\n\n") +
                  intro + QLatin1Char('\n') + QCoreApplication::translate("CliHelp", "命令：") + QLatin1Char('\n');
    for (const CommandRow& c : commands) {
        // The wrapping starts at column 2, after the two blanks put in front. The no-break blanks
        // must last until the lines are broken and become plain ones only then, so that the
        // printed text can be copied into a shell.
        out += QStringLiteral("  ") + wrapped(commandSynopsis(c, QChar(0x00A0)), kIndent, 2).replace(QChar(0x00A0), QLatin1Char(' '));
        out += paragraph(c.helpText());
    }
    out += QLatin1Char('\n') + QCoreApplication::translate("CliHelp", "选项：") + QLatin1Char('\n');
    // Each option's head has a line to itself and is not wrapped; its help follows as an indented
    // paragraph.
    for (const OptionInfo& o : kOptions) {
        QString head = QStringLiteral("  ") + QLatin1String(o.name);
        if (o.value) head += QLatin1Char(' ') + QLatin1String(o.value);
        out += head + QLatin1Char('\n') + paragraph(o.help());
    }
    // Help and version have no row in the option table: readCommandLine() matches them by hand, so
    // they are added by hand here too.
    out += QStringLiteral("  -h, --help\n") + paragraph(QCoreApplication::translate("CliHelp", "显示本帮助。"));
    out += QStringLiteral("  -v, --version\n") + paragraph(QCoreApplication::translate("CliHelp", "显示版本。"));
    return out + QLatin1Char('\n') + outro;
}

// Reads digits and nothing else: "007" is 7, while an empty text, "-3", "+3" and "3 " give no
// number.
std::optional<std::int64_t> wholeNumber(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    // Compared with the plain digits 0 to 9, so digits of other scripts are refused as well.
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    bool fits = false;
    const qlonglong n = text.toLongLong(&fits);
    // A number too large for 64 bits becomes the largest value instead of none, so
    // 99999999999999999999 fails a caller's range check as too big and is not taken for something
    // other than a number.
    return fits ? n : std::numeric_limits<std::int64_t>::max();
}

}  // namespace stepper::cli
