// stepper-cli: writes, reads, verifies, backs up and restores whole projects
// of stepper-motor controllers on serial ports, several at once.
//
// Everything a command line names is checked before anything is sent: the
// options against the command's row of the table below, the numbers, the
// ports, the file to write and the file read.
#include <QCoreApplication>
#include <QDateTime>
#include <QTimeZone>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTimeZone>
#include <QTranslator>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <limits>
#include <tuple>
#include <cstdio>
#include <unistd.h>
#include <variant>

#include "cli/cli_run.h"
#include "cli/command_line.h"
#include "cli/documents.h"
#include "cli/file_args.h"
#include "cli/reports.h"
#include "cli/station_run.h"
#include "model/commands.h"
#include "model/json_schema.h"
#include "model/limits.h"
#include "model/project_file.h"
#include "records/record.h"
#include "records/record_store.h"
#include "records/shared_place.h"
#include "records/figures.h"
#include "report/figures_json.h"
#include "report/html_report.h"
#include "report/shift_setting.h"
#include "station/recorder.h"
#include "link/ports.h"
#include "session/port_names.h"
#include "session/character_type.h"
#include "session/language.h"
#include "session/probe.h"
#include "session/transfer_text.h"
#ifdef Q_OS_UNIX
#include "session/unix_signals.h"
#endif

using namespace stepper;
using namespace stepper::cli;

namespace {

// project(VERSION) in the top-level CMakeLists.txt, given by the build.
const char* const kVersion = STEPPER_VERSION;

// ---- What the options say ----

// --project, checked through the limits table's row for what the command
// addresses.
std::optional<int> projectOption(const Given& given, Param param, QString* problem) {
    // Both rows that lead here, read and clear, require --project, so the text is present. It
    // passes wholeNumber first: "3.0", "+3" or " 3" is refused as not decimal before the limits
    // table is asked anything.
    const QString text = given.value(Option::Project);
    const auto number = wholeNumber(text);
    if (!number) {
        *problem = QCoreApplication::translate("Cli", "--project 应为十进制整数：%1").arg(text);
        return std::nullopt;
    }
    // `param` picks the row of the limits table: read asks for Param::ProjectNumber, clear for
    // Param::ClearTarget. A number too large for 64 bits arrives as the largest one and is refused
    // here like any other outside the range.
    const Checked checked = checkValue(param, static_cast<double>(*number));
    if (!checked.ok()) {
        *problem = QStringLiteral("--project %1：%2").arg(text, checked.message);
        return std::nullopt;
    }
    // The value returned is the one the check gives for the wire, not the number as typed, and it
    // is read only after ok() has been tested.
    return static_cast<int>(*checked.wire);
}

// A whole number within its bounds, when the option was given.
bool boundedOption(const Given& given, Option option, int lo, int hi, int& into) {
    // An option that was not given counts as fitting and leaves `into` untouched, so whatever
    // default the caller's struct holds stays in force.
    if (!given.has(option)) return true;
    const auto number = wholeNumber(given.value(option));
    // The bounds are compared in 64 bits, before the cast. With --limit 4294967297, casting first
    // would give 1 and pass; compared first, it is above 2147483647 and refused. Text that is no
    // number and a number out of bounds both give false, so callers word one message for the two.
    if (!number || *number < lo || *number > hi) return false;
    into = static_cast<int>(*number);
    return true;
}

// The ports and the run's options, for every command that talks to a
// controller.
struct Talk {
    QStringList ports;  // as given: each is reported by the name it was given
    // Starts with the defaults of RunOptions; talkOf overwrites only what the command line
    // decides, and read and backup set dataOnStdout afterwards on a copy.
    RunOptions options;
};

// Used by the commands that make a Transfer. The timeout, the retries and the ports are checked in
// that order and the first problem is the one reported. A command whose row lacks an option, such
// as --retries for stop, simply keeps the default, since readCommandLine has already refused an
// option outside the row.
std::optional<Talk> talkOf(const Given& given, QString* problem) {
    Talk talk;
    talk.options.json = jsonReports();
    talk.options.trace = given.has(Option::Trace);
    // The terminal test is on standard error because progress is drawn there; sending standard
    // output to a file does not turn progress off. JSON reports do.
    talk.options.progress = !jsonReports() && ::isatty(STDERR_FILENO);
    if (!boundedOption(given, Option::Timeout, TransferOptions::kMinTimeoutMs, TransferOptions::kMaxTimeoutMs,
                       talk.options.transfer.timeoutMs)) {
        *problem = QCoreApplication::translate("Cli", "--timeout 应为 %1-%2 毫秒：%3")
                       .arg(TransferOptions::kMinTimeoutMs)
                       .arg(TransferOptions::kMaxTimeoutMs)
                       .arg(given.value(Option::Timeout));
        return std::nullopt;
    }
    if (!boundedOption(given, Option::Retries, 0, TransferOptions::kMaxRetries, talk.options.transfer.retries)) {
        *problem = QCoreApplication::translate("Cli", "--retries 应为 0-%1：%2")
                       .arg(TransferOptions::kMaxRetries)
                       .arg(given.value(Option::Retries));
        return std::nullopt;
    }
    // The locations found are used only to refuse a bad list of ports; the names as typed go into
    // talk.ports below. The station and probe commands do the opposite and keep the locations.
    const auto locations = portLocations(given.values(Option::Port));
    if (const auto* refused = std::get_if<QString>(&locations)) {
        *problem = *refused;
        return std::nullopt;
    }
    talk.ports = given.values(Option::Port);
    return talk;
}

// Whether what was written is read back: yes, unless --no-verify.
std::optional<bool> verifyOption(const Given& given, QString* problem) {
    // The two switches contradict each other, and both are in the same rows, so the table cannot
    // refuse the pair and this does.
    if (given.has(Option::Verify) && given.has(Option::NoVerify)) {
        *problem = QCoreApplication::translate("Cli", "%1 与 %2 不能同时给出")
                       .arg(nameOf(Option::Verify), nameOf(Option::NoVerify));
        return std::nullopt;
    }
    // --verify alone gives the same answer as neither switch: true. Only --no-verify gives false.
    // That false sits inside the optional, so a caller must test whether there is a value, not
    // what it is, to tell "do not verify" from "refused".
    return !given.has(Option::NoVerify);
}

// Reads through readInput and hands the bytes to the parser given, so projects and backups share
// one path for errors. T follows from the parser: Project for projectFromJson, a vector of
// projects for backupFromJson. On failure `problem` is filled and nothing is returned.
template <typename T>
std::optional<T> load(const QString& path, std::variant<T, FileError> (*parse)(const QByteArray&), QString* problem,
                      QByteArray* read = nullptr) {
    const auto bytes = readInput(path);
    if (const auto* e = std::get_if<FileError>(&bytes)) {
        *problem = e->text();
        return std::nullopt;
    }
    // The caller gets the very bytes that are parsed, for the checksum in the record. Reading
    // again later would find standard input already used up, and a file might have changed in
    // between.
    if (read) *read = std::get<QByteArray>(bytes);
    const auto parsed = parse(std::get<QByteArray>(bytes));
    // The parser sees bytes and no path, so the name is put in front of its message here; the
    // message of a failed read above is passed on without that.
    if (const auto* e = std::get_if<FileError>(&parsed)) {
        *problem = (isStandardStream(path) ? QCoreApplication::translate("Cli", "标准输入") : path) +
                   QStringLiteral(": ") + e->text();
        return std::nullopt;
    }
    return std::get<T>(parsed);
}

// Where a read or a backup goes: --output FILE, or standard output without
// it or for "-". With --json the reports go to standard output: the data
// then needs a file.
std::optional<QString> outputOf(const Given& given, QString* problem) {
    const QString output = given.value(Option::Output);
    // An empty path can come from read, where --output is optional; backup has it among its
    // required options. The check comes before any port is used, so the clash is not found after a
    // long transfer.
    if (jsonReports() && (output.isEmpty() || isStandardStream(output))) {
        *problem = QCoreApplication::translate("Cli", "--json 与 %1 一起使用时需要 --output 文件")
                       .arg(QLatin1String(given.command->name));
        return std::nullopt;
    }
    // A destination that cannot be written is refused now, while nothing has been sent. Standard
    // output passes unchecked, and its errors appear in writeOut.
    if (const auto refused = refusedOutput(output)) {
        *problem = refused->text();
        return std::nullopt;
    }
    // This may be an empty string, which means standard output. Callers therefore test the
    // optional and not the text.
    return output;
}

// The file written once a read or a backup has succeeded; its status
// becomes the port's.
int writeOut(const QString& output, const QByteArray& data) {
    // Called from a run's result handler for read and backup, and directly by the schema command.
    // A failed write gives ExitUsage, the status the help lists for an output that could not be
    // written.
    if (const auto error = writeOutput(output, data)) {
        say(error->text());
        return ExitUsage;
    }
    return ExitOk;
}

// Works on its own copy, so the transfer's result stays as it was. Qt's ISO text leaves the offset
// out of a local time; converting to an explicit offset makes it appear, as in
// 2026-12-15T08:00:00+08:00, so the moment can be read on a machine in another zone.
Project stamped(Project p) {
    p.savedBy = thisProgram();
    p.savedAt = QDateTime::currentDateTime()
                    .toOffsetFromUtc(QDateTime::currentDateTime().offsetFromUtc())
                    .toString(Qt::ISODate);
    return p;
}

// What happened to each controller a command writes to, kept as a record:
// the store is opened before anything is sent, so a command whose records
// cannot be kept writes nothing.
struct Keeping {
    records::RecordStore store;
    records::Action action = records::Action::Write;
    Recorder recorder{store, RecordContext::here()};
};

std::unique_ptr<Keeping> keepingOf(const Given& given, records::Action action, QString* problem) {
    auto keeping = std::make_unique<Keeping>();
    if (!keeping->store.open(records::recordsPlace(given.value(Option::Records)).path, records::RecordStore::Mode::Write)) {
        *problem = keeping->store.error();
        return nullptr;
    }
    keeping->action = action;
    keeping->recorder.context().backupContent = action == records::Action::Restore;
    return keeping;
}

// The file a record names: its name and checksum (standard input by that name).
void keepFile(Keeping& keeping, const QString& path, const QByteArray& bytes) {
    RecordContext& context = keeping.recorder.context();
    context.fileName = isStandardStream(path) ? QStringLiteral("-") : QFileInfo(path).fileName();
    context.fileSha256 = fileSha256(bytes);
}

// A shared store's records go to its server from this machine's outbox in
// the background. Before the command ends they are sent once more (each
// call within the server's deadline), and when the server has not taken
// them, refused or away, it is said on standard error and with --json, and
// the command does not end as a success: the records wait in the outbox for
// the next records --sync or station.
int shippedAtEnd(Keeping& keeping, int status) {
    records::Shipper* shipper = keeping.store.shipper();
    if (!shipper) return status;
    const records::Shipped round = shipper->flush();
    if (round.error.isEmpty()) return status;
    const int left = std::max(round.left, 1);
    const QString message =
        QCoreApplication::translate("Cli", "记录未上传到服务器，留在本机（记录待上传：%1）：%2").arg(left).arg(round.error);
    say(message);
    if (jsonReports())
        printJson({{QStringLiteral("outcome"), QStringLiteral("records-not-shipped")},
                   {QStringLiteral("records_pending"), left},
                   {QStringLiteral("exit_status"), int(ExitUsage)},
                   {QStringLiteral("message"), message}});
    return std::max(status, int(ExitUsage));
}

// The job on every port at once; the highest status of any port.
int run(const Talk& talk, const CliRun::Job& job, const CliRun::OnResult& onResult = {}, Keeping* keeping = nullptr) {
    CliRun run(talk.ports, talk.options);
    if (keeping) run.setRecorder(&keeping->recorder, keeping->action);
    int status = ExitOk;
    QObject::connect(&run, &CliRun::done, QCoreApplication::instance(), [&](int s) {
        status = s;
        QCoreApplication::quit();
    });
#ifdef Q_OS_UNIX
    // SIGINT and SIGTERM cancel the job: each transfer stops after its command on the line.
    UnixSignals unixSignals;
    QObject::connect(&unixSignals, &UnixSignals::received, &run, [&run] { run.cancel(); });
#endif
    run.start(job, onResult);
    QCoreApplication::exec();
    return keeping ? shippedAtEnd(*keeping, status) : status;
}

// ---- The commands ----

const char* verdictName(ProbeResult::Verdict v) {
    // These words are the "outcome" in the JSON of ports --probe, so changing one changes what
    // scripts read. There is no default case, which lets a compiler that warns about unhandled
    // values point out a new verdict; the return after the switch covers a value outside the enum.
    switch (v) {
    case ProbeResult::Verdict::Controller: return "controller";
    case ProbeResult::Verdict::Unclear: return "unclear";
    case ProbeResult::Verdict::Busy: return "busy";
    case ProbeResult::Verdict::NoAnswer: return "no-reply";
    case ProbeResult::Verdict::NotController: return "not-controller";
    case ProbeResult::Verdict::OpenFailed: return "port-error";
    }
    return "not-controller";
}

int listPorts() {
    // An adapter's /dev/serial/by-id/ name follows its device, with the
    // device it leads to.
    for (const PortName& name : portNames()) {
        const bool alias = name.device != name.location;
        if (jsonReports()) {
            QJsonObject line{{QStringLiteral("port"), name.location}, {QStringLiteral("description"), name.description}};
            if (alias) line.insert(QStringLiteral("device"), name.device);
            printJson(line);
            continue;
        }
        QString line = name.location;
        if (alias) line += QStringLiteral(" → ") + name.device;
        if (!name.description.isEmpty()) line += QStringLiteral("  ") + name.description;
        printLine(stdout, line);
    }
    return ExitOk;
}

// One line, or one object, a port; 0 when a controller answered on one.
int reportProbe(const std::vector<ProbeResult>& results) {
    // One controller is enough: results of Busy, Controller and NoAnswer give ExitOk, while Busy
    // and NoAnswer alone give ExitNoReply. Every result is printed either way.
    bool found = false;
    for (const ProbeResult& r : results) {
        if (jsonReports())
            printJson({{QStringLiteral("port"), r.location},
                       {QStringLiteral("outcome"), QLatin1String(verdictName(r.verdict))},
                       {QStringLiteral("message"), r.detail}});
        else
            printLine(stdout, probeLine(r));
        found = found || r.verdict == ProbeResult::Verdict::Controller;
    }
    // With JSON reports an empty machine is shown by the status alone, with no object printed.
    if (results.empty() && !jsonReports()) say(QCoreApplication::translate("Cli", "本机没有串口"));
    return found ? ExitOk : ExitNoReply;
}

int portsCommand(const Given& given) {
    // The row accepts --port and --probe separately, so the rule that one needs the other is kept
    // here. A plain listing has no use for a port name and refuses it rather than ignoring it.
    if (!given.has(Option::Probe)) {
        if (given.has(Option::Port))
            return refuse(QCoreApplication::translate("Cli", "ports 只在 %1 时接受 %2")
                              .arg(nameOf(Option::Probe), nameOf(Option::Port)));
        return listPorts();
    }
    const auto locations = portLocations(given.values(Option::Port));
    if (const auto* refused = std::get_if<QString>(&locations)) return refuse(*refused);
    // The ports named with --port, or every port the machine lists.
    QStringList candidates = std::get<QStringList>(locations);
    if (candidates.isEmpty()) candidates = Probe::systemPorts();
    Probe probe;
    // Replaced by reportProbe when the probe finishes; the handler also quits the loop that exec()
    // starts below.
    int status = ExitNoReply;
    QObject::connect(&probe, &Probe::finished, QCoreApplication::instance(),
                     [&status](const std::vector<ProbeResult>& results) {
                         status = reportProbe(results);
                         QCoreApplication::quit();
                     });
    probe.start(candidates);
    QCoreApplication::exec();
    return status;
}

// Checks the options, the number and the output in that order, then runs. The row does not let
// --port repeat, so there is a single result and a single project to write to the output.
int readCommand(const Given& given) {
    QString problem;
    const auto talk = talkOf(given, &problem);
    // When talkOf has failed, the number is not looked at and stays empty. The one test below then
    // covers both, and `problem` still holds the first message.
    const auto number = talk ? projectOption(given, Param::ProjectNumber, &problem) : std::nullopt;
    if (!number) return refuse(problem);
    const auto output = outputOf(given, &problem);
    if (!output) return refuse(problem, false);
    Talk reading = *talk;
    // Notes that the project itself goes to standard output, by an empty path or by "-". It is set
    // on a copy because `talk` is const.
    reading.options.dataOnStdout = output->isEmpty() || isStandardStream(*output);
    return run(
        reading, [n = *number](Transfer& t) { t.read(n); },
        [o = *output](const QString&, const TransferResult& r) {
            // front() relies on the result holding the project read; the handler is meant for a
            // transfer that succeeded.
            return writeOut(o, projectToJson(stamped(r.projects.front())));
        });
}

// The values a backup keeps or a restore writes back that the window would
// refuse, one a line under `heading`, on standard error.
void warnOutsideLimits(const QString& heading, const std::vector<Project>& projects) {
    // Warns and changes nothing: the values are still backed up or restored as they are. The
    // heading appears only when at least one line follows it.
    const QStringList warnings = limitWarnings(projects);
    if (warnings.isEmpty()) return;
    say(heading);
    for (const QString& w : warnings) say(QStringLiteral("  ") + w);
}

int backupCommand(const Given& given) {
    QString problem;
    const auto talk = talkOf(given, &problem);
    if (!talk) return refuse(problem);
    const auto output = outputOf(given, &problem);
    if (!output) return refuse(problem, false);
    Talk reading = *talk;
    reading.options.dataOnStdout = isStandardStream(*output);
    // One port here too, since the row does not let --port repeat. The warnings come before the
    // file is written, so they are seen even when the write then fails.
    return run(reading, [](Transfer& t) { t.backup(); },
               [o = *output](const QString& port, const TransferResult& r) {
                   warnOutsideLimits(
                       port + QStringLiteral(": ") +
                           QCoreApplication::translate("Cli", "以下参数超出窗口的范围，已按控制器所存原样备份："),
                       r.projects);
                   return writeOut(o, backupToJson(r.projects));
               });
}

// The order is the point: options, then the file, then the records, and only then the ports. A
// failure at any of the first three returns before a controller has been touched.
int writeCommand(const Given& given) {
    QString problem;
    const auto talk = talkOf(given, &problem);
    const auto verify = talk ? verifyOption(given, &problem) : std::nullopt;
    // Tests whether there is an answer, not the answer: --no-verify gives an optional holding
    // false, which passes. A failed talkOf also ends here with its own message.
    if (!verify) return refuse(problem);
    QByteArray bytes;
    // front() is valid because the row names FILE without brackets, so readCommandLine has refused
    // a command line without it.
    const auto project = load<Project>(given.arguments.front(), &projectFromJson, &problem, &bytes);
    if (!project) return refuse(problem, false);
    const auto keeping = keepingOf(given, records::Action::Write, &problem);
    if (!keeping) return refuse(problem, false);
    keepFile(*keeping, given.arguments.front(), bytes);
    return run(
        *talk,
        [p = *project, changedOnly = given.has(Option::ChangedOnly), v = *verify](Transfer& t) { t.write(p, changedOnly, v); },
        {}, keeping.get());
}

// Compares only, so no Keeping is made, the records are never opened and the file's bytes are not
// kept for a checksum.
int verifyCommand(const Given& given) {
    QString problem;
    const auto talk = talkOf(given, &problem);
    if (!talk) return refuse(problem);
    const auto project = load<Project>(given.arguments.front(), &projectFromJson, &problem);
    if (!project) return refuse(problem, false);
    return run(*talk, [p = *project](Transfer& t) { t.verify(p); });
}

// What a record holds, as the projects to write back: the newest passing
// record of --serial, or the record --record names.
std::optional<std::vector<Project>> recordedProjects(const Given& given, QString* problem, QByteArray* content,
                                                     QString* name) {
    records::RecordStore store;
    if (!store.open(records::recordsPlace(given.value(Option::Records)).path, records::RecordStore::Mode::Read)) {
        *problem = store.error();
        return std::nullopt;
    }
    const QString serial = given.value(Option::Serial).trimmed();
    const auto record = given.has(Option::Serial) ? store.lastPass(serial) : store.byId(given.value(Option::Record));
    if (!record) {
        *problem = given.has(Option::Serial)
                       ? QCoreApplication::translate("Cli", "没有序列号 %1 的合格记录").arg(serial)
                       : QCoreApplication::translate("Cli", "没有记录 %1").arg(given.value(Option::Record));
        return std::nullopt;
    }
    *content = record->content;
    *name = QStringLiteral("record %1").arg(record->id);
    auto read = projectsFromJson(record->content);
    if (const auto* error = std::get_if<FileError>(&read)) {
        *problem = QCoreApplication::translate("Cli", "记录 %1 的内容无法读取：%2").arg(record->id, error->text());
        return std::nullopt;
    }
    return std::get<FileProjects>(std::move(read)).projects;
}

int restoreCommand(const Given& given) {
    QString problem;
    const auto talk = talkOf(given, &problem);
    const auto verify = talk ? verifyOption(given, &problem) : std::nullopt;
    if (!verify) return refuse(problem);
    const int sources = int(!given.arguments.isEmpty()) + int(given.has(Option::Serial)) + int(given.has(Option::Record));
    if (sources != 1)
        return refuse(QCoreApplication::translate("Cli", "restore 需要 FILE、%1 或 %2 中的一个")
                          .arg(nameOf(Option::Serial), nameOf(Option::Record)));
    // The serial number as every place takes it; a blank one would name
    // no unit and restore whichever passed last.
    const QString serial = given.value(Option::Serial).trimmed();
    if (given.has(Option::Serial)) {
        if (const QString wrong = records::serialProblem(serial); !wrong.isEmpty())
            return refuse(QStringLiteral("%1：%2").arg(nameOf(Option::Serial), wrong), false);
    }
    QByteArray bytes;
    QString name = given.arguments.value(0);
    const auto projects = given.arguments.isEmpty()
                              ? recordedProjects(given, &problem, &bytes, &name)
                              : load<std::vector<Project>>(name, &backupFromJson, &problem, &bytes);
    if (!projects) return refuse(problem, false);
    const auto keeping = keepingOf(given, records::Action::Restore, &problem);
    if (!keeping) return refuse(problem, false);
    keepFile(*keeping, name, bytes);
    keeping->recorder.context().serial = serial;
    if (const QString partial = partialBackupNote(*projects); !partial.isEmpty()) say(partial);
    warnOutsideLimits(QCoreApplication::translate("Cli", "以下参数超出窗口的范围，将按备份原样写回："), *projects);
    return run(*talk, [ps = *projects, v = *verify](Transfer& t) { t.restore(ps, v); }, {}, keeping.get());
}

// The offsets from UTC time zones have: -12:00 to +14:00.
constexpr std::chrono::minutes kMostOffsetWest = std::chrono::hours(12);
constexpr std::chrono::minutes kMostOffsetEast = std::chrono::hours(14);
// Digits a fraction of a second may have: milliseconds.
constexpr int kFractionDigits = 3;
// How far back --shift N goes: a month of three shifts a day.
constexpr std::int64_t kMostShiftsBack = 93;

// A date as --since and --until take it, as the instant it names:
// - a day, 2026-12-15: a calendar day of this machine's time zone, its
//   first moment; `wholeDay` (--until) the first of the next, so that the
//   day is in;
// - a time, 2026-12-15T08:00, with seconds and milliseconds if need be:
//   in UTC with Z, at an offset with one (+08:00), else this machine's.
// Nothing for anything else.
std::optional<QDateTime> dateOption(const QString& text, bool wholeDay) {
    enum Part { Year = 1, Month, Day, Hour, Minute, Second, Fraction, Zone, Sign, ZoneHours, ZoneMinutes };
    static const QRegularExpression form(QStringLiteral(
        "^([0-9]{4})-([0-9]{2})-([0-9]{2})"
        "(?:T([0-9]{2}):([0-9]{2})(?::([0-9]{2})(?:\\.([0-9]{1,%1}))?)?(Z|([+-])([0-9]{2}):([0-9]{2}))?)?$")
                                             .arg(kFractionDigits));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const auto number = [&m](Part part) { return m.captured(part).toInt(); };
    const QDate day(number(Year), number(Month), number(Day));
    if (!day.isValid()) return std::nullopt;
    if (!m.hasCaptured(Hour)) return (wholeDay ? day.addDays(1) : day).startOfDay().toUTC();
    const QString fraction = m.captured(Fraction).leftJustified(kFractionDigits, QLatin1Char('0'));
    const QTime time(number(Hour), number(Minute), number(Second), fraction.toInt());
    if (!time.isValid()) return std::nullopt;
    QDateTime at;
    if (!m.hasCaptured(Zone)) {
        at = QDateTime(day, time);
    } else if (m.captured(Zone) == QLatin1String("Z")) {
        at = QDateTime(day, time, QTimeZone::utc());
    } else {
        // An offset's minutes are those of an hour, as a time's are.
        if (!QTime(0, number(ZoneMinutes)).isValid()) return std::nullopt;
        const std::chrono::minutes offset = std::chrono::hours(number(ZoneHours)) + std::chrono::minutes(number(ZoneMinutes));
        const bool east = m.captured(Sign) == QLatin1String("+");
        if (offset > (east ? kMostOffsetEast : kMostOffsetWest)) return std::nullopt;
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(offset).count();
        at = QDateTime(day, time, QTimeZone(int(east ? seconds : -seconds)));
    }
    if (!at.isValid()) return std::nullopt;
    return at.toUTC();
}

// One record a line, for a person: when, what, which unit, how it ended.
QString recordLine(const records::Record& r) {
    const QString serial = r.serial.isEmpty() ? QStringLiteral("-") : r.serial;
    return QStringLiteral("%1  %2  %3  %4  %5  %6  %7  %8")
        .arg(records::localTimeText(r.startedAt), records::actionWord(r.action), records::outcomeText(r.outcome), serial, r.port, r.fileName,
             r.station, records::recordText(r));
}

// records --sync: what waits on this machine for the shared store's server,
// sent now. 0 only when nothing is left waiting.
int syncCommand(const Given& given) {
    for (const Option listing : {Option::Serial, Option::Since, Option::Until, Option::Outcome, Option::Station,
                                 Option::Limit, Option::Csv, Option::Bom})
        if (given.has(listing))
            return refuse(QCoreApplication::translate("Cli", "%1 与 %2 不能同时给出").arg(nameOf(Option::Sync), nameOf(listing)));
    const QString place = records::recordsPlace(given.value(Option::Records)).path;
    if (!records::isSharedPlace(place))
        return refuse(QCoreApplication::translate("Cli", "%1 需要共享的生产记录（--records postgresql://用户@主机:端口/数据库）")
                          .arg(nameOf(Option::Sync)));
    records::RecordStore store;
    if (!store.open(place, records::RecordStore::Mode::Read)) {
        // The server cannot be reached: say what still waits.
        const auto shared = records::sharedPlace(place);
        const int left = std::holds_alternative<records::SharedPlace>(shared)
                             ? records::waitingHere(std::get<records::SharedPlace>(shared))
                             : 0;
        say(store.error());
        if (left > 0) say(QCoreApplication::translate("Cli", "记录待上传：%1").arg(left));
        return ExitUsage;
    }
    const records::Shipped round = store.sync();
    if (!round.error.isEmpty()) say(round.error);
    if (round.error.isEmpty() && round.left == 0) {
        say(QCoreApplication::translate("Cli", "已上传 %1 条记录，没有待上传的记录").arg(round.shipped));
        return ExitOk;
    }
    say(QCoreApplication::translate("Cli", "已上传 %1 条记录，记录待上传：%2").arg(round.shipped).arg(std::max(round.left, 0)));
    return ExitUsage;
}

// records --init-server: the line's server set up by its database's owner,
// and what a station's login then needs.
int initServerCommand(const Given& given) {
    for (const Option other : {Option::Serial, Option::Since, Option::Until, Option::Outcome, Option::Station,
                               Option::Limit, Option::Csv, Option::Bom, Option::Json, Option::Records, Option::Sync})
        if (given.has(other))
            return refuse(QCoreApplication::translate("Cli", "%1 与 %2 不能同时给出").arg(nameOf(Option::InitServer), nameOf(other)));
    const QString uri = given.value(Option::InitServer);
    if (!records::isSharedPlace(uri))
        return refuse(QCoreApplication::translate("Cli", "%1 需要共享生产记录的地址（postgresql://所有者@主机:端口/数据库）")
                          .arg(nameOf(Option::InitServer)));
    const auto place = records::sharedPlace(uri);
    if (const auto* refused = std::get_if<QString>(&place)) return refuse(*refused, false);
    const auto& server = std::get<records::SharedPlace>(place);
    const auto setUp = records::initServer(server);
    if (const auto* failed = std::get_if<QString>(&setUp)) return refuse(*failed, false);
    const auto& done = std::get<records::ServerSetUp>(setUp);
    const QString role = QLatin1String(records::kStationRole);
    if (done.upgradedFrom > 0)
        say(QCoreApplication::translate("Cli", "%1 的生产记录的表已从版本 %2 升级到版本 %3，其中的记录都保留")
                .arg(server.shown)
                .arg(done.upgradedFrom)
                .arg(done.version));
    else
        say(done.tablesMade
                ? QCoreApplication::translate("Cli", "已在 %1 建立生产记录的表（版本 %2）").arg(server.shown).arg(done.version)
                : QCoreApplication::translate("Cli", "%1 已有生产记录的表（版本 %2），其中的记录未改动").arg(server.shown).arg(done.version));
    say(done.roleMade
            ? QCoreApplication::translate("Cli", "已建立角色 %1：其成员只能添加和读取记录，不能修改、删除或清空").arg(role)
            : QCoreApplication::translate("Cli", "角色 %1 已存在：其权限已重新设为只能添加和读取记录").arg(role));
    say(QCoreApplication::translate("Cli", "每个工位用自己的登录，作为 %1 的成员，例如在 psql 中：CREATE ROLE st1 LOGIN IN ROLE %1; "
                                           "\\password st1。工位的密码放在该机的 ~/.pgpass 或 PGPASSWORD 中，不放在地址中")
            .arg(role));
    return ExitOk;
}

// --since and --until, where given, into `since` and `until`; what is wrong
// with one of them, empty when nothing is.
QString periodOptions(const Given& given, QDateTime& since, QDateTime& until) {
    for (const auto& [option, wholeDay, into] : {std::tuple{Option::Since, false, &since},
                                                 std::tuple{Option::Until, true, &until}}) {
        if (!given.has(option)) continue;
        const auto date = dateOption(given.value(option), wholeDay);
        if (!date)
            return QCoreApplication::translate(
                       "Cli", "%1 应为日期（2026-12-15，本机时区的一天）或时间（2026-12-15T08:00:00Z、"
                              "2026-12-15T16:00:00+08:00；不带时区时为本机时间）：%2")
                .arg(nameOf(option), given.value(option));
        *into = *date;
    }
    return QString();
}

int recordsCommand(const Given& given) {
    if (given.has(Option::InitServer)) return initServerCommand(given);
    if (given.has(Option::Sync)) return syncCommand(given);
    if (given.has(Option::Csv) && given.has(Option::Json))
        return refuse(QCoreApplication::translate("Cli", "%1 与 %2 不能同时给出").arg(nameOf(Option::Csv), nameOf(Option::Json)));
    if (given.has(Option::Bom) && !given.has(Option::Csv))
        return refuse(QCoreApplication::translate("Cli", "%1 只用于 %2").arg(nameOf(Option::Bom), nameOf(Option::Csv)));
    records::RecordFilter filter;
    filter.serial = given.value(Option::Serial);
    filter.station = given.value(Option::Station);
    if (given.has(Option::Outcome)) {
        filter.outcome = records::outcomeFromWord(given.value(Option::Outcome));
        if (!filter.outcome)
            return refuse(QCoreApplication::translate("Cli", "--outcome 应为 pass、fail、unverified 或 cancelled：%1").arg(given.value(Option::Outcome)));
    }
    if (const QString problem = periodOptions(given, filter.since, filter.until); !problem.isEmpty())
        return refuse(problem);
    if (!boundedOption(given, Option::Limit, 1, std::numeric_limits<int>::max(), filter.limit))
        return refuse(QCoreApplication::translate("Cli", "--limit 应为正整数：%1").arg(given.value(Option::Limit)));
    records::RecordStore store;
    if (!store.open(records::recordsPlace(given.value(Option::Records)).path, records::RecordStore::Mode::Read))
        return refuse(store.error(), false);
    const records::Found found = store.find(filter);
    if (!found.error.isEmpty()) return refuse(found.error, false);
    // What this machine has not sent yet is not on the server, nor in the list.
    if (const int waiting = store.pending(); waiting > 0)
        say(QCoreApplication::translate("Cli", "记录待上传：%1").arg(waiting));
    // A CSV line ends in its own CRLF.
    // The byte-order mark only when asked for: a program reading the output
    // takes it as the first header's first characters.
    if (given.has(Option::Bom)) printText(stdout, records::csvByteOrderMark());
    if (given.has(Option::Csv)) printText(stdout, records::csvHeader());
    for (const records::Record& r : found.records) {
        if (given.has(Option::Csv))
            printText(stdout, records::recordToCsv(r));
        else if (jsonReports())
            printJson(records::recordToJson(r));
        else
            printLine(stdout, recordLine(r));
    }
    return ExitOk;
}

// The period of --shift: the shift running now by the pattern set in the
// window, or by the one given; N shifts before it with a number. Nothing,
// with *problem, for a value that is neither.
std::optional<std::pair<records::FigureFilter, QString>> shiftPeriod(const QString& value, QString* problem) {
    int back = 0;
    QString text = report::shiftPatternSetting();
    if (const auto n = wholeNumber(value)) {
        if (*n > kMostShiftsBack) {
            *problem = QCoreApplication::translate("Cli", "--shift 最多往前 %1 个班：%2").arg(kMostShiftsBack).arg(value);
            return std::nullopt;
        }
        back = int(*n);
    } else if (!value.isEmpty()) {
        text = value;
    }
    QString why;
    const auto pattern = records::ShiftPattern::parse(text, &why);
    if (!pattern) {
        *problem = QCoreApplication::translate("Cli", "--shift：%1").arg(why);
        return std::nullopt;
    }
    const QDateTime now = QDateTime::currentDateTime();
    const auto [since, until] = pattern->period(now, back);
    records::FigureFilter filter;
    filter.since = since;
    filter.until = until;
    const int index = pattern->shiftAt(since.toLocalTime());
    const QStringList shifts = pattern->text().split(QLatin1Char(','));
    const QString name = QCoreApplication::translate("Cli", "第 %1 班 %2")
                             .arg(index + 1)
                             .arg(index >= 0 && index < shifts.size() ? shifts[index] : QString());
    return std::pair{filter, name};
}

// report: a period's figures as one HTML file, or as JSON on standard output.
int reportCommand(const Given& given) {
    if (given.has(Option::Html) && given.has(Option::Json))
        return refuse(QCoreApplication::translate("Cli", "%1 与 %2 不能同时给出").arg(nameOf(Option::Html), nameOf(Option::Json)));
    if (!given.has(Option::Html) && !given.has(Option::Json))
        return refuse(QCoreApplication::translate("Cli", "report 需要 %1 文件或 %2").arg(nameOf(Option::Html), nameOf(Option::Json)));
    for (const Option date : {Option::Since, Option::Until})
        if (given.has(Option::Shift) && given.has(date))
            return refuse(QCoreApplication::translate("Cli", "%1 与 %2 不能同时给出").arg(nameOf(Option::Shift), nameOf(date)));
    report::ReportHeading heading;
    records::FigureFilter& filter = heading.filter;
    if (given.has(Option::Shift)) {
        QString problem;
        const auto period = shiftPeriod(given.value(Option::Shift), &problem);
        if (!period) return refuse(problem);
        std::tie(filter, heading.period) = *period;
    }
    if (const QString problem = periodOptions(given, filter.since, filter.until); !problem.isEmpty())
        return refuse(problem);
    if (filter.since.isValid() && filter.until.isValid() && filter.since >= filter.until)
        return refuse(QCoreApplication::translate("Cli", "%1 应早于 %2").arg(nameOf(Option::Since), nameOf(Option::Until)));
    filter.station = given.value(Option::Station);
    filter.operatorName = given.value(Option::Operator);
    filter.fileName = given.value(Option::File);
    const QString html = given.value(Option::Html);
    if (given.has(Option::Html)) {
        if (isStandardStream(html))
            return refuse(QCoreApplication::translate("Cli", "%1 需要一个文件").arg(nameOf(Option::Html)));
        if (const auto refused = refusedOutput(html)) return refuse(refused->text());
    }
    records::RecordStore store;
    if (!store.open(records::recordsPlace(given.value(Option::Records)).path, records::RecordStore::Mode::Read))
        return refuse(store.error(), false);
    const records::Figures figures = store.figures(filter);
    if (!figures.error.isEmpty()) return refuse(figures.error, false);
    if (const int waiting = store.pending(); waiting > 0)
        say(QCoreApplication::translate("Cli", "记录待上传：%1").arg(waiting));
    if (jsonReports()) {
        printJson(report::figuresToJson(figures, filter));
        return ExitOk;
    }
    heading.place = store.path();
    heading.made = QDateTime::currentDateTime();
    return writeOut(html, report::htmlReport(figures, heading).toUtf8());
}

// Run, stop and the clears: one command, never sent twice.
// A clear is recorded (`action`); a run or a stop is not.
int singleCommand(const Given& given, Command command, const std::vector<std::int64_t>& values,
                  std::optional<records::Action> action = std::nullopt) {
    QString problem;
    const auto talk = talkOf(given, &problem);
    if (!talk) return refuse(problem);
    const auto frame = buildFrame(command, values);
    // The values were checked through the same table the frame is built by.
    if (!frame) return refuse(QCoreApplication::translate("Cli", "无法组成命令帧"));
    std::unique_ptr<Keeping> keeping;
    if (action) {
        keeping = keepingOf(given, *action, &problem);
        if (!keeping) return refuse(problem, false);
        if (command == Command::ClearProject) keeping->recorder.context().projects = {int(values.front())};
    }
    return run(*talk, [f = *frame](Transfer& t) { t.single(f); }, {}, keeping.get());
}

int clearCommand(const Given& given) {
    QString problem;
    // Param::ClearTarget has its own row in the limits table, so what may be cleared is decided
    // apart from what may be read.
    const auto project = projectOption(given, Param::ClearTarget, &problem);
    if (!project) return refuse(problem);
    return singleCommand(given, Command::ClearProject, {*project}, records::Action::Clear);
}

int schemaCommand(const Given& given) {
    // readCommandLine sees that one argument is there, not which word it is; "project|backup" in
    // the table is only its name in the help. The word is checked here.
    const QString which = given.arguments.front();
    if (which != QLatin1String("project") && which != QLatin1String("backup"))
        return refuse(QCoreApplication::translate("Cli", "schema 需要 project 或 backup：%1").arg(which));
    // Anything but the two words has been refused, so what is not "project" is "backup".
    const QByteArray schema = which == QLatin1String("project") ? projectSchemaJson() : backupSchemaJson();
    // The empty path means standard output. outputOf is not asked, so --json does not demand a
    // file here.
    return writeOut(QString(), schema);
}

// A production station on every port named, until Ctrl-C or --units. The
// file and the records are checked before any port is opened: a station
// whose units could not be recorded writes nothing.
int stationCommand(const Given& given) {
    const auto locations = portLocations(given.values(Option::Port));
    if (const auto* refused = std::get_if<QString>(&locations)) return refuse(*refused);
    StationSettings settings;
    settings.ports = std::get<QStringList>(locations);
    settings.serials = given.has(Option::Serials);
    settings.rework = given.has(Option::Rework);
    if (settings.rework && !settings.serials)
        return refuse(QCoreApplication::translate("Cli", "%1 需要 %2").arg(nameOf(Option::Rework), nameOf(Option::Serials)));
    if (!boundedOption(given, Option::Units, 1, std::numeric_limits<int>::max(), settings.units))
        return refuse(QCoreApplication::translate("Cli", "--units 应为正整数：%1").arg(given.value(Option::Units)));
    settings.station = given.has(Option::Station) ? given.value(Option::Station) : QSysInfo::machineHostName();
    settings.operatorName = given.value(Option::Operator);
    settings.program = thisProgram();
    if (settings.serials && isStandardStream(given.arguments.front()))
        return refuse(QCoreApplication::translate("Cli", "--serials 从标准输入读取序列号，文件不能同时来自标准输入"));
    const auto file = loadStationFile(given.arguments.front());
    if (const auto* error = std::get_if<QString>(&file)) return refuse(*error, false);
    records::RecordStore store;
    if (!store.open(records::recordsPlace(given.value(Option::Records)).path, records::RecordStore::Mode::Write))
        return refuse(store.error(), false);
    StationRun run(settings, std::get<StationFile>(file), store, jsonReports());
    return run.exec();
}

using O = Option;

// A clear-all frame carries a project number too; it clears every project
// whatever the number.
constexpr std::int64_t kClearAllCarries = 1;

const std::vector<CommandRow>& commandTable() {
    // Each row: the command; the options it needs; those it may take; of
    // these, the ones that may be given more than once; the arguments after
    // it; what it does, for the help; what does it.
    static const std::vector<CommandRow> table = {
        {"ports", {}, {O::Probe, O::Port, O::Json}, {O::Port}, {},
         QT_TRANSLATE_NOOP("CliHelp", "列出本机的串口。带 --probe 时，同时向每个端口（或用 --port 指定的端口）询问工程 " "1，并说明哪个端口上有控制器应答；有一个应答时退出状态为 0。"),
         portsCommand},
        {"read", {O::Port, O::Project}, {O::Output, O::Timeout, O::Retries, O::Json, O::Trace}, {}, {},
         QT_TRANSLATE_NOOP("CliHelp", "把工程 N 读入工程文件（没有 --output 或为 --output - 时写到标准输出）。"),
         readCommand},
        {"write", {O::Port},
         {O::NoVerify, O::Verify, O::ChangedOnly, O::Timeout, O::Retries, O::Json, O::Trace, O::Records},
         {O::Port}, {"FILE"},
         QT_TRANSLATE_NOOP("CliHelp", "把工程文件（- 为标准输入）同时写入每个端口，保存在每台控制器中，并读回比较。--changed-only " "先读取，只发送不同的组。"),
         writeCommand},
        {"verify", {O::Port}, {O::Timeout, O::Retries, O::Json, O::Trace}, {}, {"FILE"},
         QT_TRANSLATE_NOOP("CliHelp", "把控制器与工程文件（- 为标准输入）比较。"),
         verifyCommand},
        {"backup", {O::Port, O::Output}, {O::Timeout, O::Retries, O::Json, O::Trace}, {}, {},
         QT_TRANSLATE_NOOP("CliHelp", "把工程 1 到 15 读入备份文件（- 为标准输出）。"),
         backupCommand},
        {"restore", {O::Port},
         {O::Serial, O::Record, O::Records, O::NoVerify, O::Verify, O::Timeout, O::Retries, O::Json, O::Trace},
         {O::Port}, {"[FILE]"},
         QT_TRANSLATE_NOOP("CliHelp", "把备份文件（- 为标准输入）的每个工程同时写入每个端口，并逐个读回比较。用 --serial " "或 --record 代替文件时：写回该台最新合格记录（或该记录）建立时所保存的内容。"),
         restoreCommand},
        {"run", {O::Port}, {O::Timeout, O::Json, O::Trace}, {}, {},
         QT_TRANSLATE_NOOP("CliHelp", "启动工程的运行。"),
         [](const Given& g) { return singleCommand(g, Command::RunProject, {}); }},
        {"stop", {O::Port}, {O::Timeout, O::Json, O::Trace}, {}, {},
         QT_TRANSLATE_NOOP("CliHelp", "停止工程的运行。"),
         [](const Given& g) { return singleCommand(g, Command::StopProject, {}); }},
        {"clear", {O::Port, O::Project}, {O::Timeout, O::Json, O::Trace, O::Records}, {}, {},
         QT_TRANSLATE_NOOP("CliHelp", "清除工程 N。"),
         clearCommand},
        {"clear-all", {O::Port}, {O::Timeout, O::Json, O::Trace, O::Records}, {}, {},
         QT_TRANSLATE_NOOP("CliHelp", "清除所有工程。"),
         [](const Given& g) { return singleCommand(g, Command::ClearAll, {kClearAllCarries}, records::Action::ClearAll); }},
        {"station", {O::Port}, {O::Units, O::Serials, O::Rework, O::Station, O::Operator, O::Records, O::Json}, {O::Port}, {"FILE"},
         QT_TRANSLATE_NOOP("CliHelp", "运行生产工位：在每个端口上同时等待控制器，写入工程文件或备份文件并校验，记录这一台，" "等它被取下，然后重新开始；直到 Ctrl-C，直到 --units N 台结束，" "或直到 --serials 的序列号用完。每台在标准输出上一行。"),
         stationCommand},
        {"records", {},
         {O::Serial, O::Since, O::Until, O::Outcome, O::Station, O::Limit, O::Csv, O::Bom, O::Json, O::Records, O::Sync,
          O::InitServer},
         {}, {},
         QT_TRANSLATE_NOOP("CliHelp", "打印各台和各次传输的记录，最新的在前，以行、CSV 或 JSON Lines 格式。" "带 --sync 时改为把本机等待上传的记录发送到共享存储的服务器；带 --init-server " "时设置产线的服务器。"),
         recordsCommand},
        {"report", {},
         {O::Since, O::Until, O::Shift, O::Station, O::Operator, O::File, O::Records, O::Html, O::Json}, {}, {},
         QT_TRANSLATE_NOOP("CliHelp", "统计一个时段（没有 --since、--until 或 --shift 时为全部记录）、一个工位、一名操作员或一个文件的各台：" "件数、一次合格率与最终合格率、按原因分的不合格、每小时件数，以及每个通道在机器上和等待下一台的时间。" "--html FILE 写出带图表的报告，供浏览器打开或打印；--json 把这些数字打印为一个 JSON 对象。"),
         reportCommand},
        {"schema", {}, {O::Json}, {}, {"project|backup"},
         QT_TRANSLATE_NOOP("CliHelp", "打印工程文件或备份文件的 JSON Schema。"),
         schemaCommand},
    };
    return table;
}

// Whatever went to standard output has to have arrived there.
int checkedStandardOutput(int status) {
    // Output through stdio sits in a buffer, so a full device may show only at the flush. ferror
    // adds a write that failed earlier, which a later flush need not report again. The status is
    // raised, never lowered: 0 becomes ExitUsage, while 3 stays 3.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
    say(QCoreApplication::translate("Cli", "标准输出：写入失败"));
    return std::max(status, int(ExitUsage));
}

// The hidden options the build runs the tool with: --completion SHELL prints
// a shell's completion, --manpage [en|zh] the manual page in that language
// (the user's without it). Nullopt when the command line is neither.
std::optional<int> document(QCoreApplication& app, const QStringList& arguments) {
    if (arguments.size() == 2 && arguments[0] == QLatin1String("--completion")) {
        const QString script = completionScript(arguments[1], commandTable());
        if (script.isEmpty())
            return refuse(QCoreApplication::translate("Cli", "--completion 需要 bash、zsh 或 fish：%1").arg(arguments[1]));
        printText(stdout, script);
        return ExitOk;
    }
    if (arguments.isEmpty() || arguments[0] != QLatin1String("--manpage") || arguments.size() > 2) return std::nullopt;
    if (arguments.size() == 2) {
        const QString language = arguments[1];
        if (language != QLatin1String("en") && language != QLatin1String("zh"))
            return refuse(QCoreApplication::translate("Cli", "--manpage 需要 en 或 zh：%1").arg(language));
        // Both from the sources: Chinese as they are, English by the translation.
        for (QTranslator* t : app.findChildren<QTranslator*>()) {
            app.removeTranslator(t);
            delete t;
        }
        if (language == QLatin1String("en")) installEnglish(app);
    }
    // The page's date: the release's, when the build gives it, so that the
    // same sources make the same page.
    const QByteArray epoch = qgetenv("SOURCE_DATE_EPOCH");
    const QDateTime when = epoch.isEmpty() ? QDateTime::currentDateTimeUtc()
                                           : QDateTime::fromSecsSinceEpoch(epoch.toLongLong(), QTimeZone::utc());
    printText(stdout, manualPage(commandTable(), QString::fromLatin1(kVersion), when.toString(QStringLiteral("yyyy-MM-dd"))));
    return ExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    ensureUtf8CharacterType();
    holdClosedStandardStreams();
    // A reader that has gone shows as a failed write, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("stepper-cli"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kVersion));
    // Qt has set up its locale: the names the user gave choose the language.
    restoreLocaleNames();
    // English on an English system, Chinese otherwise, as the window chooses
    // by the locale. --json's keys and words are not texts: never translated.
    if (languageForLocale(QLocale::system().name()) == QLatin1String(kEnglish)) installEnglish(app);

    const QStringList arguments = app.arguments().mid(1);
    if (const auto status = document(app, arguments)) return checkedStandardOutput(*status);
    setJsonReports(asksForJson(arguments));
    const auto request = readCommandLine(arguments, commandTable());
    if (const auto* problem = std::get_if<QString>(&request)) return checkedStandardOutput(refuse(*problem));
    const Request& r = std::get<Request>(request);
    switch (r.kind) {
    case Request::Kind::Help:
        std::fputs(helpText(commandTable(), wrapped(introText(), 0, 0), outroText()).toUtf8().constData(), stdout);
        return checkedStandardOutput(ExitOk);
    case Request::Kind::Version: std::printf("stepper-cli %s\n", kVersion); return checkedStandardOutput(ExitOk);
    case Request::Kind::Run: break;
    }
    return checkedStandardOutput(r.given.command->handler(r.given));
}
