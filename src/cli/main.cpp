// stepper-cli: writes, reads, verifies, backs up and restores whole projects
// of stepper-motor controllers on serial ports, several at once.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSerialPortInfo>
#include <cstdio>
#include <unistd.h>
#include <variant>

#include "cli/cli_run.h"
#include "model/commands.h"
#include "model/limits.h"
#include "model/project_file.h"
#include "link/serial_link.h"
#include "session/probe.h"
#include "session/unix_signals.h"

using namespace stepper;
using namespace stepper::cli;

namespace {

const char* const kVersion = "2.0.0";

const char* const kHelp = R"(Usage: stepper-cli COMMAND [OPTIONS]

Sets up stepper-motor controllers on serial ports (9600 baud 8N1): writes a
project file to one or many controllers at once, reads projects back,
verifies them, and backs up and restores every project of a controller.

Commands:
  ports [--probe [--port DEV ...]]     List the machine's serial ports; with
                                       --probe, ask each (or those named with
                                       --port) for project 1, all at once,
                                       and say which a controller answers on.
                                       Exit status 0 when one is found.
  read --port DEV --project N [--output FILE]
                                       Read project N into a project file
                                       (standard output without --output).
  write --port DEV [--port DEV ...] FILE [--verify] [--changed-only]
                                       Write the project file to every port at
                                       once, then save it in each controller.
                                       --verify reads it back and compares;
                                       --changed-only reads first and sends
                                       only the groups that differ.
  verify --port DEV FILE               Compare a controller with a project file.
  backup --port DEV --output FILE      Read projects 1 to 15 into a backup file.
  restore --port DEV [--port DEV ...] FILE
                                       Write every project of a backup file,
                                       then verify each.
  run --port DEV                       Start the project's run.
  stop --port DEV                      Stop the project's run.
  clear --port DEV --project N         Clear project N.
  clear-all --port DEV                 Clear every project.

Options:
  --port DEV        A serial device (/dev/ttyUSB0, ttyS0) or a port number n,
                    which is /dev/ttyS(n-1). May be given more than once for
                    write and restore.
  --project N       A project number, 1 to 15.
  --output FILE     Where to write the project or backup file (written whole
                    or not at all).
  --verify          After writing, read back and compare.
  --changed-only    Send only what differs from what the controller holds.
  --timeout MS      Wait for each reply this long (default 200; a read-back
                    gets 300 more).
  --retries N       Send a lost set command again up to N times (default 3).
                    Run, stop and the clears are never sent twice.
  --json            Print one JSON object per port on standard output: port,
                    projects, commands_sent, retries, seconds, outcome,
                    exit_status, save_sent, message, differences.
  --trace           Print every frame sent and every reception, with a
                    millisecond time stamp and hex, on standard error.
  -h, --help        Show this help.
  -v, --version     Show the version.

Progress is drawn on standard error when it is a terminal. Ctrl-C stops each
port after the command on the line; SaveProject is then not sent.

Exit status:
  0  all done          1  bad usage or file      2  a port could not be
  3  no reply, or an unrecognised one               opened, or was lost
  4  verify found differences                   5  cancelled (Ctrl-C)
With several ports, the highest status of any port.
)";

void say(const QString& text) {
    std::fputs(text.toUtf8().constData(), stderr);
    std::fputc('\n', stderr);
}

int usage(const QString& message) {
    say(QStringLiteral("stepper-cli: ") + message);
    say(QCoreApplication::translate("Cli", "用法见 stepper-cli --help"));
    return ExitUsage;
}

// A project number from the command line, checked as the window checks it.
std::optional<int> projectNumber(const QString& text, QString* message) {
    const Checked c = checkText(Param::ProjectNumber, text);
    if (!c.ok()) {
        *message = c.message;
        return std::nullopt;
    }
    return static_cast<int>(*c.wire);
}

template <typename T>
std::optional<T> load(const QString& path, std::variant<T, FileError> (*parse)(const QByteArray&), QString* message) {
    const auto bytes = readFile(path);
    if (const auto* e = std::get_if<FileError>(&bytes)) {
        *message = e->text();
        return std::nullopt;
    }
    const auto parsed = parse(std::get<QByteArray>(bytes));
    if (const auto* e = std::get_if<FileError>(&parsed)) {
        *message = path + QStringLiteral(": ") + e->text();
        return std::nullopt;
    }
    return std::get<T>(parsed);
}

// The file written once a read or a backup has succeeded.
int writeOut(const QString& output, const QByteArray& data) {
    if (output.isEmpty()) {
        std::fwrite(data.constData(), 1, static_cast<std::size_t>(data.size()), stdout);
        std::fflush(stdout);
        return ExitOk;
    }
    if (const auto error = writeFileAtomically(output, data)) {
        say(error->text());
        return ExitUsage;
    }
    return ExitOk;
}

Project stamped(Project p) {
    p.savedBy = QStringLiteral("stepper-cli %1").arg(QString::fromLatin1(kVersion));
    p.savedAt = QDateTime::currentDateTime().toOffsetFromUtc(QDateTime::currentDateTime().offsetFromUtc())
                    .toString(Qt::ISODate);
    return p;
}

int listPorts() {
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        QString line = info.systemLocation();
        if (!info.description().isEmpty()) line += QStringLiteral("  ") + info.description();
        std::puts(line.toUtf8().constData());
    }
    return ExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("stepper-cli"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kVersion));

    QCommandLineParser parser;
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QString());
    const QCommandLineOption portOpt(QStringLiteral("port"), QString(), QStringLiteral("DEV"));
    const QCommandLineOption projectOpt(QStringLiteral("project"), QString(), QStringLiteral("N"));
    const QCommandLineOption outputOpt(QStringLiteral("output"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption verifyOpt(QStringLiteral("verify"), QString());
    const QCommandLineOption changedOpt(QStringLiteral("changed-only"), QString());
    const QCommandLineOption probeOpt(QStringLiteral("probe"), QString());
    const QCommandLineOption timeoutOpt(QStringLiteral("timeout"), QString(), QStringLiteral("MS"));
    const QCommandLineOption retriesOpt(QStringLiteral("retries"), QString(), QStringLiteral("N"));
    const QCommandLineOption jsonOpt(QStringLiteral("json"), QString());
    const QCommandLineOption traceOpt(QStringLiteral("trace"), QString());
    parser.addOptions({help, version, portOpt, projectOpt, outputOpt, verifyOpt, changedOpt, probeOpt, timeoutOpt,
                       retriesOpt, jsonOpt, traceOpt});
    if (!parser.parse(app.arguments())) return usage(parser.errorText());
    if (parser.isSet(help)) {
        std::fputs(kHelp, stdout);
        return ExitOk;
    }
    if (parser.isSet(version)) {
        std::printf("stepper-cli %s\n", kVersion);
        return ExitOk;
    }

    const QStringList args = parser.positionalArguments();
    if (args.isEmpty()) return usage(QCoreApplication::translate("Cli", "缺少命令"));
    const QString command = args.first();
    const QStringList files = args.mid(1);
    const QStringList ports = parser.values(portOpt);

    RunOptions options;
    options.json = parser.isSet(jsonOpt);
    options.trace = parser.isSet(traceOpt);
    options.progress = !options.json && ::isatty(STDERR_FILENO);
    const auto number = [&](const QCommandLineOption& o, int lo, int hi, int& into) {
        bool ok = false;
        const int n = parser.value(o).toInt(&ok);
        if (!ok || n < lo || n > hi) return false;
        into = n;
        return true;
    };
    if (parser.isSet(timeoutOpt) &&
        !number(timeoutOpt, TransferOptions::kMinTimeoutMs, TransferOptions::kMaxTimeoutMs, options.transfer.timeoutMs))
        return usage(QCoreApplication::translate("Cli", "--timeout 应为 %1-%2 毫秒：%3")
                         .arg(TransferOptions::kMinTimeoutMs)
                         .arg(TransferOptions::kMaxTimeoutMs)
                         .arg(parser.value(timeoutOpt)));
    if (parser.isSet(retriesOpt) && !number(retriesOpt, 0, TransferOptions::kMaxRetries, options.transfer.retries))
        return usage(QCoreApplication::translate("Cli", "--retries 应为 0-%1：%2")
                         .arg(TransferOptions::kMaxRetries)
                         .arg(parser.value(retriesOpt)));

    if (command == QLatin1String("ports")) {
        if (!parser.isSet(probeOpt)) return listPorts();
        // The ports named with --port, or every port the machine lists.
        QStringList candidates;
        for (const QString& p : ports) candidates << SerialLink::portLocation(p).value_or(p);
        if (candidates.isEmpty()) candidates = Probe::systemPorts();
        Probe probe;
        int status = ExitNoReply;
        QObject::connect(&probe, &Probe::finished, &app, [&](const std::vector<ProbeResult>& results) {
            int found = 0;
            for (const ProbeResult& r : results) {
                std::puts(probeLine(r).toUtf8().constData());
                found += r.verdict == ProbeResult::Verdict::Controller;
            }
            if (results.empty()) say(QCoreApplication::translate("Cli", "本机没有串口"));
            status = found > 0 ? ExitOk : ExitNoReply;
            app.quit();
        });
        probe.start(candidates);
        app.exec();
        return status;
    }

    const bool manyPorts = command == QLatin1String("write") || command == QLatin1String("restore");
    if (ports.isEmpty()) return usage(QCoreApplication::translate("Cli", "缺少 --port"));
    if (ports.size() > 1 && !manyPorts)
        return usage(QCoreApplication::translate("Cli", "%1 只接受一个 --port").arg(command));
    const bool takesFile = manyPorts || command == QLatin1String("verify");
    if (takesFile && files.size() != 1) return usage(QCoreApplication::translate("Cli", "%1 需要一个文件").arg(command));
    if (!takesFile && !files.isEmpty())
        return usage(QCoreApplication::translate("Cli", "多余的参数：%1").arg(files.join(QLatin1Char(' '))));

    QString message;
    CliRun::Job job;
    CliRun::OnResult onResult;
    const QString output = parser.value(outputOpt);

    if (command == QLatin1String("write") || command == QLatin1String("verify")) {
        const auto project = load<Project>(files.first(), &projectFromJson, &message);
        if (!project) return usage(message);
        if (command == QLatin1String("verify")) {
            job = [p = *project](Transfer& t) { t.verify(p); };
        } else {
            const bool changedOnly = parser.isSet(changedOpt);
            const bool verify = parser.isSet(verifyOpt);
            job = [p = *project, changedOnly, verify](Transfer& t) { t.write(p, changedOnly, verify); };
        }
    } else if (command == QLatin1String("restore")) {
        const auto projects = load<std::vector<Project>>(files.first(), &backupFromJson, &message);
        if (!projects) return usage(message);
        job = [ps = *projects](Transfer& t) { t.restore(ps); };
    } else if (command == QLatin1String("read")) {
        const auto n = projectNumber(parser.value(projectOpt), &message);
        if (!parser.isSet(projectOpt)) return usage(QCoreApplication::translate("Cli", "缺少 --project"));
        if (!n) return usage(message);
        if (options.json && output.isEmpty())
            return usage(QCoreApplication::translate("Cli", "--json 与 read 一起使用时需要 --output"));
        options.dataOnStdout = output.isEmpty();
        job = [n = *n](Transfer& t) { t.read(n); };
        onResult = [output](const QString&, const TransferResult& r) {
            return writeOut(output, projectToJson(stamped(r.projects.front())));
        };
    } else if (command == QLatin1String("backup")) {
        if (output.isEmpty()) return usage(QCoreApplication::translate("Cli", "backup 需要 --output"));
        job = [](Transfer& t) { t.backup(); };
        onResult = [output](const QString&, const TransferResult& r) { return writeOut(output, backupToJson(r.projects)); };
    } else if (command == QLatin1String("run") || command == QLatin1String("stop") ||
               command == QLatin1String("clear-all")) {
        const Command c = command == QLatin1String("run")    ? Command::RunProject
                          : command == QLatin1String("stop") ? Command::StopProject
                                                             : Command::ClearAll;
        const auto frame = buildFrame(c, c == Command::ClearAll ? std::vector<std::int64_t>{1} : std::vector<std::int64_t>{});
        job = [f = *frame](Transfer& t) { t.single(f); };
    } else if (command == QLatin1String("clear")) {
        if (!parser.isSet(projectOpt)) return usage(QCoreApplication::translate("Cli", "缺少 --project"));
        const auto n = projectNumber(parser.value(projectOpt), &message);
        if (!n) return usage(message);
        const auto frame = buildFrame(Command::ClearProject, {*n});
        job = [f = *frame](Transfer& t) { t.single(f); };
    } else {
        return usage(QCoreApplication::translate("Cli", "未知命令：%1").arg(command));
    }

    CliRun run(ports, options);
    int status = ExitOk;
    QObject::connect(&run, &CliRun::done, &app, [&](int s) {
        status = s;
        app.quit();
    });
    UnixSignals unixSignals;
    QObject::connect(&unixSignals, &UnixSignals::received, &run, [&run] { run.cancel(); });
    run.start(job, onResult);
    app.exec();
    return status;
}
