// stepper-bench: figures for stepper-setup against stepper-sim replying at the
// pace of 9600 baud 8N1.
//
//   1. Command round trip, click to the return to idle, for a short command
//      (run project: 11-byte frame, 11-byte echo) and for the read-back
//      (11-byte frame, 256-byte reply), driven in this process on the real
//      window, beside the wire floor 9600 baud 8N1 sets for the same bytes.
//   2. Start-up, process start to window painted (offscreen), of stepper-setup
//      beside minimal-qt, taking turns in the same run; minimal-qt --cjk (its
//      label in Chinese, in the Song face) is shown too, as context.
//   3. Peak resident memory of the same processes (ru_maxrss from wait4).
//   4. CPU used by the window while idle with the port open.
//
// It prints a table of medians (min, max) with the goals; it never fails
// because a machine is slow. Options: --quick, --runs N, --startup-runs N,
// --idle-seconds S. Programs are looked for next to this one, or in the
// environment: STEPPER_SIM, STEPPER_SETUP, STEPPER_MINIMAL_QT.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "protocol/frame.h"
#include "ui/form_layout.h"
#include "ui/main_window.h"

extern char** environ;

namespace {

// ---- Time and statistics ------------------------------------------------------

std::int64_t monoNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

double msBetween(std::int64_t fromNs, std::int64_t toNs) { return static_cast<double>(toNs - fromNs) / 1e6; }

struct Stats {
    int n = 0;
    double median = 0, min = 0, max = 0;
};

Stats stats(std::vector<double> v) {
    Stats s;
    s.n = static_cast<int>(v.size());
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    s.min = v.front();
    s.max = v.back();
    const std::size_t mid = v.size() / 2;
    s.median = v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
    return s;
}

// 9600 baud 8N1: ten bits a byte.
double wireMs(int bytes) { return bytes * 10.0 * 1000.0 / 9600.0; }

// ---- Waiting with the event loop running ----------------------------------------

// Runs the event loop until `done` holds or `timeoutMs` passed. `done` is
// checked each time the loop is about to block, that is right after every
// batch of events (timer ticks included) has been handled, so the moment it
// first holds is caught to the event, without a polling timer. Returns the
// moment (monotonic ns), or -1 on time-out.
std::int64_t runUntil(const std::function<bool()>& done, int timeoutMs) {
    if (done()) return monoNs();
    std::int64_t at = -1;
    QEventLoop loop;
    auto check = [&] {
        if (at < 0 && done()) {
            at = monoNs();
            loop.quit();
        }
    };
    const auto conn = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                                       &loop, check, Qt::DirectConnection);
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, &loop, &QEventLoop::quit);
    giveUp.start(timeoutMs);
    loop.exec();
    QObject::disconnect(conn);
    check();
    return at;
}

void idleFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// ---- The simulated controller -----------------------------------------------------

class SimProcess {
public:
    bool start(const QString& program, const QStringList& args, QString* error) {
        process_.setProgram(program);
        process_.setArguments(args);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
            while (process_.canReadLine()) lines_ << QString::fromUtf8(process_.readLine()).trimmed();
        });
        process_.start();
        if (!process_.waitForStarted(5000)) {
            *error = QStringLiteral("%1 did not start: %2").arg(program, process_.errorString());
            return false;
        }
        if (runUntil([this] { return !device().isEmpty(); }, 5000) < 0) {
            *error = QStringLiteral("%1 named no device").arg(program);
            return false;
        }
        return true;
    }
    ~SimProcess() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(2000)) process_.kill();
        process_.waitForFinished(2000);
    }
    QString device() const {
        for (const QString& l : lines_)
            if (l.startsWith(QLatin1String("device "))) return l.mid(7);
        return {};
    }
    int count(const QString& prefix) const {
        int n = 0;
        for (const QString& l : lines_) n += l.startsWith(prefix);
        return n;
    }
    QString last(const QString& prefix) const {
        for (int i = lines_.size() - 1; i >= 0; --i)
            if (lines_[i].startsWith(prefix)) return lines_[i].mid(prefix.size());
        return {};
    }
    qint64 pid() const { return process_.processId(); }

private:
    QProcess process_;
    QStringList lines_;
};

// ---- Round trips -----------------------------------------------------------------------

struct RoundTripRuns {
    std::vector<double> total;      // click to idle
    std::vector<double> reception;  // click to the link's receive event
    std::vector<double> pollWait;   // receive event to idle (the poll)
    int failures = 0;
    QString firstFailure;
};

class Driver {
public:
    explicit Driver(SimProcess& sim) : sim_(sim) {
        window_.setMessageSink([this](const QString& m) { messages_ << m; });
        // The moment the reply is whole: the last bytes of it arriving.
        QObject::connect(&window_.session(), &stepper::Session::bytesReceived, &window_,
                         [this](const QByteArray& bytes) {
                             lastReceptionNs_ = monoNs();
                             lastReception_ += bytes;
                         });
        window_.show();
    }
    stepper::ui::MainWindow& window() { return window_; }
    const QByteArray& lastReception() const { return lastReception_; }

    bool open(QString* error) {
        window_.form().portField->setText(sim_.device());
        window_.form().openPortButton->click();
        if (!window_.session().isOpen()) {
            *error = QStringLiteral("the window did not open %1: %2").arg(sim_.device(), messages_.join(QLatin1Char(' ')));
            return false;
        }
        return true;
    }

    // One click, timed to the return to idle. `check` says whether the window
    // shows what it should afterwards.
    // `phase`, from 0 to 1, is where in the poll period the click falls.
    void measure(QPushButton* button, const QString& expectRx, const std::function<bool()>& prepare,
                 const std::function<bool()>& check, double phase, RoundTripRuns* out, bool keep) {
        auto fail = [&](const QString& why) {
            if (!keep) return;
            ++out->failures;
            if (out->firstFailure.isEmpty()) out->firstFailure = why;
        };
        // Each measurement ends just after a poll tick. Wait 60 ms plus a
        // part of a poll period first, so that the clicks fall evenly over
        // every phase of the 50 ms poll, as a person's clicks do.
        idleFor(60 + static_cast<int>(phase * 50));
        if (prepare && !prepare()) return fail(QStringLiteral("could not prepare the window"));
        const int rxBefore = sim_.count(QStringLiteral("rx "));
        const int txBefore = sim_.count(QStringLiteral("tx "));
        const int messagesBefore = static_cast<int>(messages_.size());
        lastReceptionNs_ = -1;
        lastReception_.clear();

        const std::int64_t t0 = monoNs();
        button->click();
        const std::int64_t idleAt =
            runUntil([this] { return !window_.session().busy(); }, 6000);
        const std::int64_t receivedAt = lastReceptionNs_;

        if (idleAt < 0) return fail(QStringLiteral("no return to idle"));
        if (messages_.size() != messagesBefore) return fail(QStringLiteral("message: ") + messages_.last());
        if (receivedAt < 0) return fail(QStringLiteral("idle without a reception"));
        if (check && !check()) return fail(QStringLiteral("the window does not show the reply"));
        // The simulator's log comes through a pipe: give it a moment.
        runUntil([&] { return sim_.count(QStringLiteral("tx ")) > txBefore; }, 2000);
        if (sim_.count(QStringLiteral("rx ")) != rxBefore + 1 || sim_.last(QStringLiteral("rx ")) != expectRx)
            return fail(QStringLiteral("the simulator received %1").arg(sim_.last(QStringLiteral("rx "))));
        if (sim_.count(QStringLiteral("tx ")) != txBefore + 1) return fail(QStringLiteral("the simulator sent no reply"));
        if (!keep) return;
        out->total.push_back(msBetween(t0, idleAt));
        out->reception.push_back(msBetween(t0, receivedAt));
        out->pollWait.push_back(msBetween(receivedAt, idleAt));
    }

private:
    SimProcess& sim_;
    stepper::ui::MainWindow window_;
    QStringList messages_;
    std::int64_t lastReceptionNs_ = -1;
    QByteArray lastReception_;
};

// ---- Start-up and memory ---------------------------------------------------------------------

struct ChildRun {
    bool ok = false;
    double shownMs = 0;  // process start to the window painted
    double exitMs = 0;   // process start to the process reaped
    double maxRssMiB = 0;
    QString error;
};

// Starts `path --quit-when-shown [extra]` with posix_spawn, reads its
// "shown <ns>" line and reaps it with wait4, which gives this child's own
// peak RSS. Its stderr goes to `errFile`.
ChildRun runChild(const QString& path, const char* extra, const QByteArray& errFile) {
    ChildRun r;
    const QByteArray file = QFile::encodeName(path);
    char arg1[] = "--quit-when-shown";
    std::vector<char*> argv{const_cast<char*>(file.constData()), arg1};
    if (extra) argv.push_back(const_cast<char*>(extra));
    argv.push_back(nullptr);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        r.error = QStringLiteral("pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return r;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const std::int64_t t0 = monoNs();
    const int rc = posix_spawn(&pid, file.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        r.error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(rc)));
        return r;
    }
    std::string out;
    char buf[256];
    bool timedOut = false;
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, 20000);
        if (ready == 0) {
            timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    rusage ru{};
    while (wait4(pid, &status, 0, &ru) < 0 && errno == EINTR) {
    }
    const std::int64_t t1 = monoNs();
    r.exitMs = msBetween(t0, t1);
    r.maxRssMiB = static_cast<double>(ru.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
    const std::size_t at = out.find("shown ");
    QFile err(QFile::decodeName(errFile));
    const QString errTail =
        err.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(err.readAll()).trimmed().split(QLatin1Char('\n')).last()
                                      : QString();
    if (timedOut) {
        r.error = QStringLiteral("%1 did not show its window within 20 s").arg(path);
    } else if (at == std::string::npos) {
        r.error = QStringLiteral("%1 printed no \"shown\" line (exit status %2; %3)").arg(path).arg(status).arg(errTail);
    } else {
        r.shownMs = msBetween(t0, std::strtoll(out.c_str() + at + 6, nullptr, 10));
        r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!r.ok) r.error = QStringLiteral("%1 exited with status %2").arg(path).arg(status);
    }
    return r;
}

// ---- Idle CPU -----------------------------------------------------------------------------------

struct IdleCpu {
    double seconds = 0;
    double cpuMs = 0;
    double percent = 0;
    double wakeupsPerSecond = 0;  // voluntary context switches
    double simCpuMs = -1;
};

double cpuMsOf(const rusage& ru) {
    return ru.ru_utime.tv_sec * 1e3 + ru.ru_utime.tv_usec / 1e3 + ru.ru_stime.tv_sec * 1e3 + ru.ru_stime.tv_usec / 1e3;
}

// utime + stime of another process, from /proc/<pid>/stat, in ms.
double procCpuMs(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray s = f.readAll();
    const int close = s.lastIndexOf(')');
    if (close < 0) return -1;
    const QList<QByteArray> fields = s.mid(close + 2).split(' ');
    // After "pid (comm) ": state is field 3, utime 14, stime 15.
    if (fields.size() < 13) return -1;
    const double ticks = fields[11].toDouble() + fields[12].toDouble();
    return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

IdleCpu measureIdle(int seconds, qint64 simPid) {
    IdleCpu r;
    rusage before{}, after{};
    const double simBefore = procCpuMs(simPid);
    getrusage(RUSAGE_SELF, &before);
    const std::int64_t t0 = monoNs();
    idleFor(seconds * 1000);
    const std::int64_t t1 = monoNs();
    getrusage(RUSAGE_SELF, &after);
    const double simAfter = procCpuMs(simPid);
    r.seconds = msBetween(t0, t1) / 1000.0;
    r.cpuMs = cpuMsOf(after) - cpuMsOf(before);
    r.percent = r.cpuMs / (r.seconds * 1000.0) * 100.0;
    r.wakeupsPerSecond = static_cast<double>(after.ru_nvcsw - before.ru_nvcsw) / r.seconds;
    if (simBefore >= 0 && simAfter >= 0) r.simCpuMs = simAfter - simBefore;
    return r;
}

// ---- Output -------------------------------------------------------------------------------------

QString fmt(double v, int decimals = 1) { return QString::number(v, 'f', decimals); }

void printRow(const QString& figure, const QString& median, const QString& min, const QString& max,
              const QString& goal, const QString& meets) {
    std::printf("%-40s %12s %10s %10s  %-26s %s\n", figure.toUtf8().constData(), median.toUtf8().constData(),
                min.toUtf8().constData(), max.toUtf8().constData(), goal.toUtf8().constData(),
                meets.toUtf8().constData());
}

QString cpuModel() {
    QFile f(QStringLiteral("/proc/cpuinfo"));
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("model name")) return QString::fromUtf8(line.mid(line.indexOf(':') + 1).trimmed());
    return QStringLiteral("unknown CPU");
}

// The first three fields of /proc/loadavg: other work on the machine skews
// the start-up figures most.
QString loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("unknown");
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() < 3 ? QStringLiteral("unknown")
                             : QString::fromLatin1(fields[0] + ' ' + fields[1] + ' ' + fields[2]);
}

QString yesNo(bool b) { return b ? QStringLiteral("yes") : QStringLiteral("NO"); }

QString programPath(const char* env, const QString& name) {
    const QByteArray e = qgetenv(env);
    if (!e.isEmpty()) return QString::fromLocal8Bit(e);
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

void usage(std::FILE* to) {
    std::fputs(
        "usage: stepper-bench [--quick] [--runs N] [--startup-runs N] [--idle-seconds S]\n"
        "  --quick            5 round trips, 3 start-ups, 3 s idle\n"
        "  --runs N           round trips of each command (default 20, after 2 unrecorded)\n"
        "  --startup-runs N   start-ups of each program (default 10, after 1 unrecorded)\n"
        "  --idle-seconds S   idle CPU period (default 10)\n"
        "programs: next to stepper-bench, or $STEPPER_SIM, $STEPPER_SETUP, $STEPPER_MINIMAL_QT\n",
        to);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 20, startupRuns = 10, idleSeconds = 10;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](int& into) {
            if (i + 1 >= argc || std::atoi(argv[i + 1]) <= 0) {
                usage(stderr);
                std::exit(2);
            }
            into = std::atoi(argv[++i]);
        };
        if (a == "--quick") {
            runs = 5;
            startupRuns = 3;
            idleSeconds = 3;
        } else if (a == "--runs") {
            value(runs);
        } else if (a == "--startup-runs") {
            value(startupRuns);
        } else if (a == "--idle-seconds") {
            value(idleSeconds);
        } else if (a == "-h" || a == "--help") {
            usage(stdout);
            return 0;
        } else {
            usage(stderr);
            return 2;
        }
    }
    // The children inherit it too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));  // as stepper-setup
    const QString simPath = programPath("STEPPER_SIM", QStringLiteral("stepper-sim"));
    const QString toolPath = programPath("STEPPER_SETUP", QStringLiteral("stepper-setup"));
    const QString minimalPath = programPath("STEPPER_MINIMAL_QT", QStringLiteral("minimal-qt"));
    for (const QString& p : {simPath, toolPath, minimalPath})
        if (!QFileInfo(p).isExecutable()) {
            std::fprintf(stderr, "stepper-bench: %s is not an executable\n", qPrintable(p));
            return 1;
        }
    std::printf("stepper-bench: %d round trips of each command, %d start-ups of each program, %d s idle; "
                "QT_QPA_PLATFORM=%s\n",
                runs, startupRuns, idleSeconds, qgetenv("QT_QPA_PLATFORM").constData());
    std::printf("machine: %s, %ld CPUs, load average %s\n", qPrintable(cpuModel()), sysconf(_SC_NPROCESSORS_ONLN),
                qPrintable(loadAverage()));
    std::fflush(stdout);

    // 2 and 3: start-up and peak memory, first, while this process has no
    // other child. One unrecorded start of each warms the caches; then they
    // take turns, the order turned round every other round (A B C, C B A, ...).
    // The third, minimal-qt --cjk, is context: it tells what the Chinese fonts
    // alone cost.
    struct Program {
        QString path;
        const char* extra;
        std::vector<double> shown, exit, rss;
    };
    std::vector<Program> programs{{toolPath, nullptr, {}, {}, {}},
                                  {minimalPath, nullptr, {}, {}, {}},
                                  {minimalPath, "--cjk", {}, {}, {}}};
    const QByteArray errFile = QFile::encodeName(QDir::temp().filePath(
        QStringLiteral("stepper-bench-%1.stderr").arg(QCoreApplication::applicationPid())));
    QStringList startupErrors;
    for (Program& p : programs) {
        const ChildRun warm = runChild(p.path, p.extra, errFile);
        if (!warm.ok) startupErrors << warm.error;
    }
    for (int i = 0; i < startupRuns; ++i) {
        for (std::size_t k = 0; k < programs.size(); ++k) {
            Program& p = programs[i % 2 == 0 ? k : programs.size() - 1 - k];
            const ChildRun r = runChild(p.path, p.extra, errFile);
            if (!r.ok) {
                startupErrors << r.error;
                continue;
            }
            p.shown.push_back(r.shownMs);
            p.exit.push_back(r.exitMs);
            p.rss.push_back(r.maxRssMiB);
        }
    }
    QFile::remove(QFile::decodeName(errFile));
    const std::vector<double>&toolShown = programs[0].shown, &minShown = programs[1].shown,
                          &cjkShown = programs[2].shown;
    const std::vector<double>&toolExit = programs[0].exit, &minExit = programs[1].exit;
    const std::vector<double>&toolRss = programs[0].rss, &minRss = programs[1].rss, &cjkRss = programs[2].rss;

    // 1: round trips, in this process, against the simulator at wire pace.
    SimProcess sim;
    QString error;
    if (!sim.start(simPath, {QStringLiteral("--paced"), QStringLiteral("1")}, &error)) {
        std::fprintf(stderr, "stepper-bench: %s\n", qPrintable(error));
        return 1;
    }
    Driver driver(sim);
    if (!driver.open(&error)) {
        std::fprintf(stderr, "stepper-bench: %s\n", qPrintable(error));
        return 1;
    }
    const stepper::ui::Form& ui = driver.window().form();
    ui.projectField->setText(QStringLiteral("1"));

    RoundTripRuns run, readBack;
    const QString runRx = QString::fromStdString(stepper::toHex(stepper::frameRunProject()));
    const QString readRx = QString::fromStdString(stepper::toHex(stepper::frameReadProject(1)));
    auto prepareRead = [&] {
        ui.segmentField->setText(QString());
        return ui.readProjectButton->isEnabled();
    };
    auto readShown = [&] {
        return ui.segmentField->text() == QLatin1String("1") && driver.lastReception().size() >= 256 &&
               driver.lastReception().startsWith(QByteArray::fromHex("FFAAAE01")) && ui.readProjectButton->isEnabled();
    };
    // Click phases spread evenly over the poll period: (i + 1/2) / runs, the
    // two commands taking them in opposite orders.
    for (int i = -2; i < runs; ++i) {
        const double phase = (std::max(i, 0) + 0.5) / runs;
        driver.measure(ui.runProjectButton, runRx, nullptr, nullptr, phase, &run, i >= 0);
        driver.measure(ui.readProjectButton, readRx, prepareRead, readShown, 1.0 - phase, &readBack, i >= 0);
    }

    // 4: idle CPU with the port open.
    idleFor(500);
    const IdleCpu idle = measureIdle(idleSeconds, sim.pid());

    // ---- The table --------------------------------------------------------------
    const double runFloor = wireMs(11 + 11), readFloor = wireMs(11 + 256);
    const Stats runS = stats(run.total), readS = stats(readBack.total);
    const Stats tS = stats(toolShown), mS = stats(minShown), tE = stats(toolExit), mE = stats(minExit);
    const Stats tR = stats(toolRss), mR = stats(minRss), cS = stats(cjkShown), cR = stats(cjkRss);
    const double startRatio = mS.median > 0 ? tS.median / mS.median : 0;
    const double rssRatio = mR.median > 0 ? tR.median / mR.median : 0;

    std::printf("\n");
    printRow(QStringLiteral("figure"), QStringLiteral("median"), QStringLiteral("min"), QStringLiteral("max"),
             QStringLiteral("goal"), QStringLiteral("meets (median / max)"));
    auto msRow = [&](const QString& name, const Stats& s, double goal) {
        printRow(name, fmt(s.median) + " ms", fmt(s.min), fmt(s.max), QStringLiteral("<= %1 ms").arg(fmt(goal)),
                 s.n ? yesNo(s.median <= goal) + " / " + yesNo(s.max <= goal) : QStringLiteral("no data"));
    };
    msRow(QStringLiteral("round trip, run project (11+11 B)"), runS, runFloor + 50);
    printRow(QStringLiteral("  wire floor 9600 8N1"), fmt(runFloor) + " ms", {}, {}, {}, {});
    msRow(QStringLiteral("read-back shown (11+256 B)"), readS, readFloor + 60);
    printRow(QStringLiteral("  wire floor 9600 8N1"), fmt(readFloor) + " ms", {}, {}, {}, {});
    printRow(QStringLiteral("start-up to shown, stepper-setup"), fmt(tS.median) + " ms", fmt(tS.min), fmt(tS.max),
             QStringLiteral("<= 1.5 x minimal"), tS.n && mS.n ? yesNo(startRatio <= 1.5) : QStringLiteral("no data"));
    printRow(QStringLiteral("start-up to shown, minimal-qt"), fmt(mS.median) + " ms", fmt(mS.min), fmt(mS.max), {},
             {});
    printRow(QStringLiteral("  ratio of medians"), fmt(startRatio, 2) + " x", {}, {}, {}, {});
    printRow(QStringLiteral("  context: minimal-qt --cjk"), fmt(cS.median) + " ms", fmt(cS.min), fmt(cS.max),
             QStringLiteral("(setup / it: %1 x)").arg(fmt(cS.median > 0 ? tS.median / cS.median : 0, 2)), {});
    printRow(QStringLiteral("peak RSS, stepper-setup"), fmt(tR.median) + " MiB", fmt(tR.min), fmt(tR.max),
             QStringLiteral("<= 1.5 x minimal"), tR.n && mR.n ? yesNo(rssRatio <= 1.5) : QStringLiteral("no data"));
    printRow(QStringLiteral("peak RSS, minimal-qt"), fmt(mR.median) + " MiB", fmt(mR.min), fmt(mR.max), {}, {});
    printRow(QStringLiteral("  ratio of medians"), fmt(rssRatio, 2) + " x", {}, {}, {}, {});
    printRow(QStringLiteral("  context: minimal-qt --cjk"), fmt(cR.median) + " MiB", fmt(cR.min), fmt(cR.max),
             QStringLiteral("(setup / it: %1 x)").arg(fmt(cR.median > 0 ? tR.median / cR.median : 0, 2)), {});
    printRow(QStringLiteral("idle CPU, port open, %1 s").arg(fmt(idle.seconds)),
             fmt(idle.percent, 2) + " %", {}, {}, QStringLiteral("< 1 % of one core"), yesNo(idle.percent < 1.0));

    std::printf("\nwhere the time goes (medians, min-max)\n");
    auto part = [](const char* name, const std::vector<double>& v) {
        const Stats s = stats(v);
        std::printf("  %-52s %7.1f ms  (%.1f-%.1f)\n", name, s.median, s.min, s.max);
    };
    part("run project: click to the link's receive event", run.reception);
    part("run project: receive event to idle (50 ms poll)", run.pollWait);
    part("read-back: click to the link's receive event", readBack.reception);
    part("read-back: receive event to idle, fields filled (poll)", readBack.pollWait);
    std::printf("  %-52s %7.1f ms / %.1f ms\n", "reply on the wire as the simulator paces it (11 / 256 B)",
                wireMs(11 - 1), wireMs(256 - 1));
    std::printf("  %-52s %7.1f ms / %.1f ms\n", "start-up to exit, stepper-setup / minimal-qt", tE.median, mE.median);
    std::printf("  %-52s %7.1f ms in %.1f s, %.1f wake-ups/s\n", "idle: this process's CPU", idle.cpuMs, idle.seconds,
                idle.wakeupsPerSecond);
    if (idle.simCpuMs >= 0)
        std::printf("  %-52s %7.1f ms in %.1f s\n", "idle: stepper-sim's CPU (not counted)", idle.simCpuMs,
                    idle.seconds);

    bool trouble = false;
    if (run.failures || readBack.failures) {
        trouble = true;
        std::printf("\nfailed round trips: run project %d (%s), read-back %d (%s)\n", run.failures,
                    qPrintable(run.firstFailure), readBack.failures, qPrintable(readBack.firstFailure));
    }
    if (!startupErrors.isEmpty()) {
        trouble = true;
        std::printf("\nstart-up errors: %d, first: %s\n", static_cast<int>(startupErrors.size()),
                    qPrintable(startupErrors.first()));
    }
    std::printf("\nload average at the end: %s\n", qPrintable(loadAverage()));
    std::fflush(stdout);
    // Missing goals is a finding, not a failure; a broken measurement is.
    return trouble ? 1 : 0;
}
