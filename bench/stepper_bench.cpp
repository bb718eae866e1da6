// stepper-bench: figures for stepper-setup against stepper-sim keeping the
// pace of 9600 baud 8N1 both ways (--paced 1).
//
//   1. Command round trip through the real window, driven in this process:
//      click to the session idle for a short command (run project: 11-byte
//      frame, 11-byte echo), click to the fields shown for the read-back
//      (11-byte frame, 256-byte reply), beside the wire floor 9600 baud 8N1
//      sets for the same bytes.
//   2. Whole-project transfers through Session and Transfer, no window:
//      writing a 15-segment project (111 commands), backing up 15 projects
//      (15 read-backs), and the same write to 8 controllers at once (8
//      simulators, 8 sessions, one event loop), beside their wire floors;
//      the write again through a USB adapter's latency timer of 16 ms (its
//      default) and of 1 ms (set low), stepper-sim --latency.
//   3. Start-up, process start to window painted (offscreen), of stepper-setup
//      beside minimal-qt, taking turns in the same run; minimal-qt --cjk (its
//      label in Chinese, in the Song face) is shown too, as context.
//   4. Peak resident memory of the same processes (ru_maxrss from wait4).
//   5. CPU used by the window while idle with the port open.
//
// It prints a table of medians (max) with the floors and goals, then where
// the time goes; it never fails because a machine is slow. Options: --quick,
// --runs N, --transfer-runs N, --startup-runs N, --idle-seconds S. Programs
// are looked for next to this one, or in the environment: STEPPER_SIM,
// STEPPER_SETUP, STEPPER_MINIMAL_QT.
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "frame_oracle.h"
#include "transfer_figures.h"
#include "ui/form_layout.h"
#include "ui/main_window.h"
#include "ui/prompts.h"

extern char** environ;

namespace {

using namespace bench;

// The goals for the window against the minimal Qt program: its start-up to
// the first paint, and its peak resident memory, as ratios of the medians.
constexpr double kStartUpGoal = 2.0;
constexpr double kPeakMemoryGoal = 1.4;

// ---- Round trips through the window ------------------------------------------------------

// The application, keeping count of where the window's time goes:
//  - painting: every QEvent::UpdateRequest handled (the repaint of the dirty
//    parts of a window, its children's paint events inside it);
//  - once armed (a frame handed to the port), the moment the port's write
//    notifier fires, which is when QSerialPort writes the buffered frame to
//    the line, and the time the event loop spent in other events before it.
// Outermost events only.
class BenchApplication : public QApplication {
public:
    using QApplication::QApplication;
    std::int64_t paintNs() const { return paintNs_; }

    void armWriteWatch() {
        armed_ = true;
        writeAt_ = -1;
        busyNs_ = 0;
    }
    std::int64_t writeAt() const { return writeAt_; }
    std::int64_t busyBeforeWriteNs() const { return busyNs_; }

    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_ > 0) return QApplication::notify(receiver, event);
        if (armed_ && event->type() == QEvent::SockAct) {
            const auto* n = qobject_cast<QSocketNotifier*>(receiver);
            if (n && n->type() == QSocketNotifier::Write) {
                writeAt_ = monoNs();
                armed_ = false;
            }
        }
        ++depth_;
        const std::int64_t t0 = monoNs();
        const bool r = QApplication::notify(receiver, event);
        const std::int64_t spent = monoNs() - t0;
        --depth_;
        if (event->type() == QEvent::UpdateRequest) paintNs_ += spent;
        if (armed_) busyNs_ += spent;
        return r;
    }

private:
    std::int64_t paintNs_ = 0;
    bool armed_ = false;
    std::int64_t writeAt_ = -1;
    std::int64_t busyNs_ = 0;
    int depth_ = 0;
};

BenchApplication* benchApp() { return static_cast<BenchApplication*>(QCoreApplication::instance()); }

struct RoundTripRuns {
    std::vector<double> total;            // click to idle (and, for the read-back, the fields shown)
    std::vector<double> clickToSent;      // click to Session::frameSent: the window's checks
    std::vector<double> sentToFirstByte;  // the frame out, the first reply byte in
    std::vector<double> firstToLastByte;  // the reply arriving
    std::vector<double> lastByteToDone;   // recognising it, the window showing it
    std::vector<double> sentToSimRx;      // frame sent to the simulator's "rx" line read from its pipe
    std::vector<double> paintBeforeReply;  // painting between the frame sent and the first reply byte
    std::vector<double> sentToWrite;      // frame handed to the port to the port writing it to the line
    std::vector<double> busyBeforeWrite;  // of that, the event loop handling other events
    int failures = 0;
    QString firstFailure;
};

class Driver {
public:
    explicit Driver(SimProcess& sim) : sim_(sim) {
        window_.prompts().setMessageSink([this](const QString& m) { messages_ << m; });
        stepper::Session& session = window_.desk().session();
        QObject::connect(&session, &stepper::Session::frameSent, &window_, [this](const stepper::CommandFrame&) {
            sentNs_ = monoNs();
            paintAtSentNs_ = benchApp()->paintNs();
            benchApp()->armWriteWatch();
        });
        // Emitted before the session looks at the bytes: the last one is the
        // moment the reply is whole, before it is recognised.
        QObject::connect(&session, &stepper::Session::bytesReceived, &window_, [this](const QByteArray& bytes) {
            const std::int64_t now = monoNs();
            if (firstByteNs_ < 0) {
                firstByteNs_ = now;
                paintAtFirstByteNs_ = benchApp()->paintNs();
            }
            lastByteNs_ = now;
            lastReception_ += bytes;
        });
        window_.show();
    }
    stepper::ui::MainWindow& window() { return window_; }
    const QByteArray& lastReception() const { return lastReception_; }

    bool open(QString* error) {
        window_.form().portField->setText(sim_.device());
        window_.form().openPortButton->click();
        if (!window_.desk().session().isOpen()) {
            *error = QStringLiteral("the window did not open %1: %2").arg(sim_.device(), messages_.join(QLatin1Char(' ')));
            return false;
        }
        return true;
    }

    // One click, timed to the session idle and `shown` holding (the window
    // shows the reply). The reply is recognised as its bytes arrive, so
    // nothing periodic sits between them and the end: no click phase to
    // spread.
    void measure(QPushButton* button, const QString& expectRx, const std::function<bool()>& prepare,
                 const std::function<bool()>& shown, RoundTripRuns* out, bool keep) {
        auto fail = [&](const QString& why) {
            if (!keep) return;
            ++out->failures;
            if (out->firstFailure.isEmpty()) out->firstFailure = why;
        };
        idleFor(60);  // the line quiet, the simulator's log of the last one read
        if (prepare && !prepare()) return fail(QStringLiteral("could not prepare the window"));
        const int rxBefore = sim_.count(QStringLiteral("rx "));
        const int txBefore = sim_.count(QStringLiteral("tx "));
        const int messagesBefore = static_cast<int>(messages_.size());
        sentNs_ = firstByteNs_ = lastByteNs_ = -1;
        lastReception_.clear();

        const std::int64_t t0 = monoNs();
        button->click();
        const std::int64_t doneAt =
            runUntil([&] { return !window_.desk().session().busy() && (!shown || shown()); }, 6000);

        if (doneAt < 0)
            return fail(window_.desk().session().busy() ? QStringLiteral("no return to idle")
                                                 : QStringLiteral("the window does not show the reply"));
        if (messages_.size() != messagesBefore) return fail(QStringLiteral("message: ") + messages_.last());
        if (sentNs_ < 0) return fail(QStringLiteral("no frame sent"));
        if (lastByteNs_ < 0) return fail(QStringLiteral("idle without a reception"));
        // The simulator's log comes through a pipe: give it a moment.
        runUntil([&] { return sim_.count(QStringLiteral("tx ")) > txBefore; }, 2000);
        if (sim_.count(QStringLiteral("rx ")) != rxBefore + 1 || sim_.last(QStringLiteral("rx ")) != expectRx)
            return fail(QStringLiteral("the simulator received %1").arg(sim_.last(QStringLiteral("rx "))));
        if (sim_.count(QStringLiteral("tx ")) != txBefore + 1) return fail(QStringLiteral("the simulator sent no reply"));
        if (!keep) return;
        out->total.push_back(msBetween(t0, doneAt));
        out->clickToSent.push_back(msBetween(t0, sentNs_));
        out->sentToFirstByte.push_back(msBetween(sentNs_, firstByteNs_));
        out->firstToLastByte.push_back(msBetween(firstByteNs_, lastByteNs_));
        out->lastByteToDone.push_back(msBetween(lastByteNs_, doneAt));
        out->paintBeforeReply.push_back(msBetween(paintAtSentNs_, paintAtFirstByteNs_));
        if (benchApp()->writeAt() >= 0) {
            out->sentToWrite.push_back(msBetween(sentNs_, benchApp()->writeAt()));
            out->busyBeforeWrite.push_back(static_cast<double>(benchApp()->busyBeforeWriteNs()) / 1e6);
        }
        for (auto it = sim_.lines().rbegin(); it != sim_.lines().rend(); ++it)
            if (it->text.startsWith(QLatin1String("rx "))) {
                out->sentToSimRx.push_back(msBetween(sentNs_, it->seenNs));
                break;
            }
    }

private:
    SimProcess& sim_;
    stepper::ui::MainWindow window_;
    QStringList messages_;
    std::int64_t sentNs_ = -1, firstByteNs_ = -1, lastByteNs_ = -1;
    std::int64_t paintAtSentNs_ = 0, paintAtFirstByteNs_ = 0;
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

void usage(std::FILE* to) {
    std::fputs(
        "usage: stepper-bench [--quick] [--runs N] [--transfer-runs N] [--startup-runs N] [--idle-seconds S]\n"
        "  --quick             5 round trips, 1 round of transfers, 3 start-ups, 3 s idle\n"
        "  --runs N            round trips of each command (default 30, after 2 unrecorded)\n"
        "  --transfer-runs N   rounds of write, backup and 8 writes at once (default 5, after\n"
        "                      one unrecorded round of writes)\n"
        "  --startup-runs N    start-ups of each program (default 10, after 1 unrecorded)\n"
        "  --idle-seconds S    idle CPU period (default 10)\n"
        "programs: next to stepper-bench, or $STEPPER_SIM, $STEPPER_SETUP, $STEPPER_MINIMAL_QT\n",
        to);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 30, transferRuns = 5, startupRuns = 10, idleSeconds = 10;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](int& into) { into = positiveArgument(argc, argv, i, usage); };
        if (a == "--quick") {
            runs = 5;
            transferRuns = 1;
            startupRuns = 3;
            idleSeconds = 3;
        } else if (a == "--runs") {
            value(runs);
        } else if (a == "--transfer-runs") {
            value(transferRuns);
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

    BenchApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));  // as stepper-setup
    const QString simPath = programPath("STEPPER_SIM", QStringLiteral("stepper-sim"));
    const QString toolPath = programPath("STEPPER_SETUP", QStringLiteral("stepper-setup"));
    const QString minimalPath = programPath("STEPPER_MINIMAL_QT", QStringLiteral("minimal-qt"));
    for (const QString& p : {simPath, toolPath, minimalPath})
        if (!QFileInfo(p).isExecutable()) {
            std::fprintf(stderr, "stepper-bench: %s is not an executable\n", qPrintable(p));
            return 1;
        }
    std::printf("stepper-bench: %d round trips of each command, %d rounds of transfers, %d start-ups of each "
                "program, %d s idle; QT_QPA_PLATFORM=%s\n",
                runs, transferRuns, startupRuns, idleSeconds, qgetenv("QT_QPA_PLATFORM").constData());
    std::printf("machine: %s, %ld CPUs, load average %s\n", qPrintable(cpuModel()), sysconf(_SC_NPROCESSORS_ONLN),
                qPrintable(loadAverage()));
    std::fflush(stdout);

    // 3 and 4: start-up and peak memory, first, while this process has no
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

    // 1: round trips through the window, in this process.
    SimProcess sim;
    QString error;
    if (!sim.start(simPath, {QStringLiteral("--paced"), QStringLiteral("1")}, &error)) {
        std::fprintf(stderr, "stepper-bench: %s\n", qPrintable(error));
        return 1;
    }
    std::unique_ptr<Driver> driver = std::make_unique<Driver>(sim);
    if (!driver->open(&error)) {
        std::fprintf(stderr, "stepper-bench: %s\n", qPrintable(error));
        return 1;
    }
    const stepper::ui::Form& ui = driver->window().form();
    ui.projectField->setText(QStringLiteral("1"));

    RoundTripRuns run, readBack;
    const QString runRx = QString::fromStdString(stepper::toHex(stepper::frameRunProject()));
    const QString readRx = QString::fromStdString(stepper::toHex(stepper::frameReadProject(1)));
    auto prepareRead = [&] {
        ui.segmentField->setText(QString());
        return ui.readProjectButton->isEnabled();
    };
    auto readShown = [&] {
        return ui.segmentField->text() == QLatin1String("1") && driver->lastReception().size() >= 256 &&
               driver->lastReception().startsWith(QByteArray::fromHex("FFAAAE01")) && ui.readProjectButton->isEnabled();
    };
    for (int i = -2; i < runs; ++i) {
        driver->measure(ui.runProjectButton, runRx, nullptr, nullptr, &run, i >= 0);
        driver->measure(ui.readProjectButton, readRx, prepareRead, readShown, &readBack, i >= 0);
    }

    // 5: idle CPU with the window's port open.
    idleFor(500);
    const IdleCpu idle = measureIdle(idleSeconds, sim.pid());
    driver.reset();

    // 2: transfers, without the window, each controller on its own simulator.
    const TransferFigures tf = measureTransfers(simPath, transferRuns);

    // ---- The table --------------------------------------------------------------
    const double runFloor = wireMs(11 + 11), readFloor = wireMs(11 + 256);
    // A write is verified: its commands, then the read-back of what it wrote.
    const double writeFloor = tf.commandsPerWrite * runFloor + readFloor, backupFloor = 15 * readFloor;
    const Stats runS = stats(run.total), readS = stats(readBack.total);
    const Stats writeS = stats(tf.writeMs), backupS = stats(tf.backupMs), eightS = stats(tf.eightMs);
    const Stats tS = stats(toolShown), mS = stats(minShown), tE = stats(toolExit), mE = stats(minExit);
    const Stats tR = stats(toolRss), mR = stats(minRss), cS = stats(cjkShown), cR = stats(cjkRss);
    const double startRatio = mS.median > 0 ? tS.median / mS.median : 0;
    const double rssRatio = mR.median > 0 ? tR.median / mR.median : 0;

    std::printf("\n");
    printRow(QStringLiteral("figure"), QStringLiteral("median (max)"), QStringLiteral("floor"), QStringLiteral("goal"),
             QStringLiteral("met (median / max)"));
    printMsRow(QStringLiteral("round trip, run project (11+11 B)"), runS, runFloor, runFloor + 10, QStringLiteral(" (+10)"));
    printMsRow(QStringLiteral("read-back shown (11+256 B)"), readS, readFloor, readFloor + 15, QStringLiteral(" (+15)"));
    printSecondsRow(QStringLiteral("write 15-segment project and verify (%1 + 1 read)").arg(tf.commandsPerWrite), writeS, writeFloor,
         1.05 * writeFloor, QStringLiteral(" (1.05 x floor)"));
    printRatioRow(QStringLiteral("  to its floor"), writeS, writeFloor);
    printSecondsRow(QStringLiteral("backup, 15 projects (15 read-backs)"), backupS, backupFloor, 1.05 * backupFloor,
         QStringLiteral(" (1.05 x floor)"));
    printRatioRow(QStringLiteral("  to its floor"), backupS, backupFloor);
    printSecondsRow(QStringLiteral("write to 8 controllers at once"), eightS, writeFloor, 1.2 * writeS.median,
         QStringLiteral(" (1.2 x one)"));
    printRatioRow(QStringLiteral("  to one controller alone (median)"), eightS, writeS.median);
    // Each reply held by the adapter's timer: the latency once per command
    // on top of the wire. No goal: the rows say what an adapter costs, the
    // last column what it adds to the same write on a plain line.
    for (const AdapterWrite& a : tf.adapterWrites) {
        const Stats s = stats(a.writeMs);
        const int replies = tf.commandsPerWrite + 1;
        const auto seconds = [](double ms) { return fmt(ms / 1000, 3) + QStringLiteral(" s"); };
        printRow(QStringLiteral("  the write through a %1 ms adapter latency").arg(a.latencyMs),
                 QStringLiteral("%1 (%2)").arg(seconds(s.median), fmt(s.max / 1000, 3)), seconds(writeFloor),
                 QStringLiteral("wire + %1 x %2 ms = %3").arg(replies).arg(a.latencyMs).arg(seconds(writeFloor + replies * a.latencyMs)),
                 s.n && writeS.n ? QStringLiteral("+%1").arg(seconds(s.median - writeS.median)) : QStringLiteral("no data"));
    }
    const Stats timeoutS = stats(tf.timeoutMs);
    printMsRow(QStringLiteral("reply time-out of %1 ms, silent line").arg(TransferFigures::kTimeoutProbeMs), timeoutS,
          TransferFigures::kTimeoutProbeMs, TransferFigures::kTimeoutProbeMs + 5, QStringLiteral(" (+5)"));
    printRow(QStringLiteral("start-up to shown, stepper-setup"), QStringLiteral("%1 ms (%2)").arg(fmt(tS.median), fmt(tS.max)),
             {}, QStringLiteral("<= %1 x minimal").arg(fmt(kStartUpGoal, 1)),
             tS.n && mS.n ? yesNo(startRatio <= kStartUpGoal) : QStringLiteral("no data"));
    printRow(QStringLiteral("start-up to shown, minimal-qt"), QStringLiteral("%1 ms (%2)").arg(fmt(mS.median), fmt(mS.max)),
             {}, {}, {});
    printRow(QStringLiteral("  ratio of medians"), fmt(startRatio, 2) + " x", {}, {}, {});
    printRow(QStringLiteral("  context: minimal-qt --cjk"), QStringLiteral("%1 ms (%2)").arg(fmt(cS.median), fmt(cS.max)),
             {}, QStringLiteral("(setup / it: %1 x)").arg(fmt(cS.median > 0 ? tS.median / cS.median : 0, 2)), {});
    printRow(QStringLiteral("peak RSS, stepper-setup"), QStringLiteral("%1 MiB (%2)").arg(fmt(tR.median), fmt(tR.max)),
             {}, QStringLiteral("<= %1 x minimal").arg(fmt(kPeakMemoryGoal, 1)),
             tR.n && mR.n ? yesNo(rssRatio <= kPeakMemoryGoal) : QStringLiteral("no data"));
    printRow(QStringLiteral("peak RSS, minimal-qt"), QStringLiteral("%1 MiB (%2)").arg(fmt(mR.median), fmt(mR.max)), {},
             {}, {});
    printRow(QStringLiteral("  ratio of medians"), fmt(rssRatio, 2) + " x", {}, {}, {});
    printRow(QStringLiteral("  context: minimal-qt --cjk"), QStringLiteral("%1 MiB (%2)").arg(fmt(cR.median), fmt(cR.max)),
             {}, QStringLiteral("(setup / it: %1 x)").arg(fmt(cR.median > 0 ? tR.median / cR.median : 0, 2)), {});
    printRow(QStringLiteral("idle CPU, port open, %1 s").arg(fmt(idle.seconds)), fmt(idle.percent, 2) + " %", {},
             QStringLiteral("< 1 % of one core"), yesNo(idle.percent < 1.0));

    std::printf("\nwhere the time goes (median, min-max; ms)\n");
    auto part = [](const QString& name, const std::vector<double>& v, double floor = -1) {
        if (v.empty()) return;
        const Stats s = stats(v);
        std::printf("  %-58s %8.2f  (%.2f-%.2f)%s\n", name.toUtf8().constData(), s.median, s.min, s.max,
                    floor >= 0 ? qPrintable(QStringLiteral("  wire %1").arg(fmt(floor, 2))) : "");
    };
    // From the frame written, the first reply byte can come once the 11-byte
    // frame is through the line and the reply's first byte is too.
    const double firstByteFloor = wireMs(12);
    auto roundTripParts = [&](const QString& name, const RoundTripRuns& r, const QString& clickToSent,
                              const QString& lastByteToDone, int replyBytes) {
        part(name + QStringLiteral(": ") + clickToSent, r.clickToSent);
        part(name + QStringLiteral(": frame sent to first reply byte"), r.sentToFirstByte, firstByteFloor);
        part(name + QStringLiteral(":   of which the window painting"), r.paintBeforeReply);
        part(name + QStringLiteral(":   frame handed to the port to written to the line"), r.sentToWrite);
        part(name + QStringLiteral(":     of which other events handled first"), r.busyBeforeWrite);
        part(name + QStringLiteral(": frame sent to the simulator's rx line read"), r.sentToSimRx, wireMs(11));
        part(name + QStringLiteral(": first to last reply byte (%1 B)").arg(replyBytes), r.firstToLastByte,
             wireMs(replyBytes - 1));
        part(name + QStringLiteral(": ") + lastByteToDone, r.lastByteToDone, 0);
    };
    roundTripParts(QStringLiteral("run project"), run, QStringLiteral("click to frame sent (the window's checks)"),
                   QStringLiteral("last reply byte to session idle"), 11);
    roundTripParts(QStringLiteral("read-back"), readBack, QStringLiteral("click to frame sent"),
                   QStringLiteral("last reply byte to fields shown"), 256);
    auto transferParts = [&](const QString& name, const CommandParts& p, int replyBytes) {
        part(name + QStringLiteral(": one command, frame sent to next sent"), p.perCommand,
             wireMs(11 + replyBytes));
        part(name + QStringLiteral(":   frame sent to first reply byte"), p.sentToFirstByte, firstByteFloor);
        part(name + QStringLiteral(":   first to last reply byte"), p.firstToLastByte, wireMs(replyBytes - 1));
        part(name + QStringLiteral(":   last reply byte to commandEnded"), p.lastByteToEnded, 0);
        part(name + QStringLiteral(":   commandEnded to next frame sent"), p.endedToNextSent, 0);
        part(name + QStringLiteral(":   frame sent to the simulator's rx line read"), p.sentToSimRx, wireMs(11));
        if (p.endedShort || p.earlyBytes)
            std::printf("  %-58s %d and %d of %d\n",
                        qPrintable(name + QStringLiteral(": ended before the reply was whole / bytes before due")),
                        p.endedShort, p.earlyBytes, p.commands);
    };
    transferParts(QStringLiteral("write"), tf.writeParts, 11);
    transferParts(QStringLiteral("backup"), tf.backupParts, 256);
    transferParts(QStringLiteral("8 at once"), tf.eightParts, 11);
    part(QStringLiteral("transfer: write()/backup() called to first frame sent"), tf.startToFirstSent);
    part(QStringLiteral("transfer: last commandEnded to finished()"), tf.lastEndedToFinished);
    part(QStringLiteral("8 at once: each controller's own transfer"), tf.eightEachMs, writeFloor);
    std::printf("  %-58s %s\n", "CPU, % of one core: this process / simulators",
                qPrintable(QStringLiteral("write %1 / %2, backup %3 / %4, 8 at once %5 / %6")
                               .arg(fmt(tf.writeCpu.benchPercent), fmt(tf.writeCpu.simsPercent),
                                    fmt(tf.backupCpu.benchPercent), fmt(tf.backupCpu.simsPercent),
                                    fmt(tf.eightCpu.benchPercent), fmt(tf.eightCpu.simsPercent))));
    std::printf("  %-58s %d\n", "commands sent again (retries), all transfers", tf.retries);
    std::printf("  %-58s %.1f ms / %.1f ms\n", "start-up to exit, stepper-setup / minimal-qt", tE.median, mE.median);
    std::printf("  %-58s %.1f ms in %.1f s, %.1f wake-ups/s\n", "idle: this process's CPU", idle.cpuMs, idle.seconds,
                idle.wakeupsPerSecond);
    if (idle.simCpuMs >= 0)
        std::printf("  %-58s %.1f ms in %.1f s\n", "idle: stepper-sim's CPU (not counted)", idle.simCpuMs,
                    idle.seconds);

    bool trouble = false;
    if (run.failures || readBack.failures) {
        trouble = true;
        std::printf("\nfailed round trips: run project %d (%s), read-back %d (%s)\n", run.failures,
                    qPrintable(run.firstFailure), readBack.failures, qPrintable(readBack.firstFailure));
    }
    if (!tf.failures.isEmpty()) {
        trouble = true;
        std::printf("\nfailed transfers or checks: %d\n", static_cast<int>(tf.failures.size()));
        for (const QString& f : tf.failures) std::printf("  %s\n", qPrintable(f));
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
