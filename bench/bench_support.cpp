/*
 * Runs and times the processes being measured and formats the figures. SimProcess sits on QProcess
 * and collects its lines in a signal handler, so its start waits in runUntil. spawnChild,
 * readToEnd and reapChild work on plain descriptors without an event loop, in that order. Moments
 * come from monoNs, so those of different helpers can be subtracted from one another.
 */
#include "bench_support.h"

#include <cstdlib>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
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
#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace bench {

std::int64_t monoNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Takes a copy because it sorts. Without samples n stays 0 and the zeros mean nothing, so met and
// printRatioRow test n first.
Stats stats(std::vector<double> v) {
    Stats s;
    s.n = static_cast<int>(v.size());
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    s.min = v.front();
    s.max = v.back();
    const std::size_t mid = v.size() / 2;
    // An even count takes the mean of the two middle values: 1, 2, 4, 9 gives (2 + 4) / 2 = 3.
    s.median = v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
    return s;
}

std::int64_t runUntil(const std::function<bool()>& done, int timeoutMs) {
    if (done()) return monoNs();
    std::int64_t at = -1;
    QEventLoop loop;
    auto check = [&] {
        // aboutToBlock can fire again before the loop has quit; the test on `at` keeps the first
        // moment.
        if (at < 0 && done()) {
            at = monoNs();
            loop.quit();
        }
    };
    // A direct connection runs check inside the signal, before the loop sleeps. check refers to
    // locals of this call, so it is disconnected before they go.
    const auto conn = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                                       &loop, check, Qt::DirectConnection);
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, &loop, &QEventLoop::quit);
    giveUp.start(timeoutMs);
    loop.exec();
    QObject::disconnect(conn);
    // The time-out may have ended the loop just as the condition came true; this last look still
    // counts it, with the present moment.
    check();
    return at;
}

void idleFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

SimProcess::~SimProcess() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    // A child that ignores SIGTERM for 2 s is killed, then waited for again, so that process_ is
    // not destroyed while it runs.
    if (!process_.waitForFinished(2000)) process_.kill();
    process_.waitForFinished(2000);
}

// Succeeds only once the child has printed its device line; starting and naming get 5 s each.
// `error` is written without a test, so it must not be null.
bool SimProcess::start(const QString& program, const QStringList& args, QString* error) {
    process_.setProgram(program);
    process_.setArguments(args);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
        // Lines handled in one go share one moment. canReadLine leaves a half-received line in the
        // buffer until its newline comes.
        const std::int64_t now = monoNs();
        while (process_.canReadLine()) {
            const QString line = QString::fromUtf8(process_.readLine()).trimmed();
            if (line.startsWith(QLatin1String("device "))) device_ = line.mid(7);
            lines_.push_back({now, line});
        }
    });
    process_.start();
    if (!process_.waitForStarted(5000)) {
        *error = QStringLiteral("%1 did not start: %2").arg(program, process_.errorString());
        return false;
    }
    if (runUntil([this] { return !device_.isEmpty(); }, 5000) < 0) {
        *error = QStringLiteral("%1 named no device").arg(program);
        return false;
    }
    return true;
}

QString SimProcess::device() const { return device_; }

std::int64_t SimProcess::control(const QString& line) {
    const std::int64_t at = monoNs();
    process_.write(line.toUtf8() + '\n');
    process_.waitForBytesWritten(1000);
    return at;
}

int SimProcess::count(const QString& prefix) const {
    int n = 0;
    for (const Line& l : lines_) n += l.text.startsWith(prefix);
    return n;
}

QString SimProcess::last(const QString& prefix) const {
    for (auto it = lines_.rbegin(); it != lines_.rend(); ++it)
        if (it->text.startsWith(prefix)) return it->text.mid(prefix.size());
    return {};
}

// On failure pid stays -1 and `error` says why. On success the caller owns `out`, which readToEnd
// closes, and must reap the pid.
Child spawnChild(const QStringList& argv, const QString& errFile) {
    Child c;
    std::vector<QByteArray> args;
    for (const QString& a : argv) args.push_back(QFile::encodeName(a));
    std::vector<char*> pointers;
    // These pointers borrow the bytes in args, which must stay unchanged until the spawn returns;
    // the closing nullptr ends argv.
    for (QByteArray& a : args) pointers.push_back(a.data());
    pointers.push_back(nullptr);
    const QByteArray err = QFile::encodeName(errFile);
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy adddup2 makes on its standard
    // output loses that flag and survives.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        c.error = QStringLiteral("pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return c;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    c.startNs = monoNs();
    // posix_spawn does not search PATH, and it returns its error number instead of setting errno,
    // hence strerror(rc) below.
    const int rc = posix_spawn(&pid, pointers.front(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With our own copy of the write end open, the reader would never see the end of the output.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        c.error = QStringLiteral("%1: %2").arg(argv.front(), QString::fromLocal8Bit(std::strerror(rc)));
        return c;
    }
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    c.pid = pid;
    c.out = fds[0];
    return c;
}

bool readToEnd(int out, QByteArray* into, int timeoutMs) {
    const std::int64_t giveUpAt = monoNs() + static_cast<std::int64_t>(timeoutMs) * 1000000;
    char buf[65536];
    bool ended = false;
    for (;;) {
        const std::int64_t left = giveUpAt - monoNs();
        if (left <= 0) break;
        pollfd p{out, POLLIN, 0};
        // Rounded up: with 0.4 ms left the division gives 0, and poll would return at once and
        // spin until the deadline.
        const int ready = ::poll(&p, 1, static_cast<int>(left / 1000000) + 1);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        const ssize_t n = ::read(out, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            ended = true;
            break;
        }
        into->append(buf, static_cast<int>(n));
    }
    close(out);
    return ended;
}

bool Reaped::exitedOk() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

Reaped reapChild(qint64 pid) {
    Reaped r;
    rusage ru{};
    // Waits without a time limit, starting over when a signal interrupts it; a child that may hang
    // has to be killed first.
    while (wait4(static_cast<pid_t>(pid), &r.status, 0, &ru) < 0 && errno == EINTR) {
    }
    r.atNs = monoNs();
    r.maxRssMiB = static_cast<double>(ru.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
    return r;
}

QString lastLine(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QStringList lines = QString::fromLocal8Bit(f.readAll()).trimmed().split(QLatin1Char('\n'));
    return lines.last();
}

double selfCpuMs() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec * 1e3 + ru.ru_utime.tv_usec / 1e3 + ru.ru_stime.tv_sec * 1e3 + ru.ru_stime.tv_usec / 1e3;
}

double procCpuMs(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray s = f.readAll();
    // The command name may itself hold spaces or brackets, so the fields are counted from the last
    // ')'.
    const int close = s.lastIndexOf(')');
    if (close < 0) return -1;
    const QList<QByteArray> fields = s.mid(close + 2).split(' ');
    // After "pid (comm) ": state is field 3, utime 14, stime 15.
    if (fields.size() < 13) return -1;
    // Index 0 is field 3, so field 14 is at 11. At 100 ticks a second, 25 ticks make 250 ms.
    const double ticks = fields[11].toDouble() + fields[12].toDouble();
    return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

QString fmt(double v, int decimals) { return QString::number(v, 'f', decimals); }

void printRow(const QString& figure, const QString& median, const QString& floor, const QString& goal,
              const QString& meets) {
    std::printf("%-44s %-22s %-11s %-28s %s\n", figure.toUtf8().constData(), median.toUtf8().constData(),
                floor.toUtf8().constData(), goal.toUtf8().constData(), meets.toUtf8().constData());
}

QString yesNo(bool b) { return b ? QStringLiteral("yes") : QStringLiteral("NO"); }

namespace {
QString met(const Stats& s, double goal) {
    // Median first, then max: 95 and 130 against a goal of 100 give "yes / NO".
    return s.n ? yesNo(s.median <= goal) + " / " + yesNo(s.max <= goal) : QStringLiteral("no data");
}
}  // namespace

void printMsRow(const QString& name, const Stats& s, std::optional<double> floor, double goal, const QString& goalText) {
    printRow(name, QStringLiteral("%1 ms (%2)").arg(fmt(s.median), fmt(s.max)), floor ? fmt(*floor) + " ms" : QString(),
             QStringLiteral("<= %1 ms%2").arg(fmt(goal), goalText), met(s, goal));
}

void printSecondsRow(const QString& name, const Stats& s, std::optional<double> floor, double goal,
                     const QString& goalText) {
    printRow(name, QStringLiteral("%1 s (%2)").arg(fmt(s.median / 1000, 3), fmt(s.max / 1000, 3)),
             floor ? fmt(*floor / 1000, 3) + " s" : QString(), QStringLiteral("<= %1 s%2").arg(fmt(goal / 1000, 3), goalText), met(s, goal));
}

void printRatioRow(const QString& name, const Stats& s, double to) {
    if (s.n && to > 0) printRow(name, QStringLiteral("%1 x (%2)").arg(fmt(s.median / to, 3), fmt(s.max / to, 3)), {}, {}, {});
}

QString cpuModel() {
    QFile f(QStringLiteral("/proc/cpuinfo"));
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("model name")) return QString::fromUtf8(line.mid(line.indexOf(':') + 1).trimmed());
    return QStringLiteral("unknown CPU");
}

QString loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("unknown");
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.size() < 3 ? QStringLiteral("unknown")
                             : QString::fromLatin1(fields[0] + ' ' + fields[1] + ' ' + fields[2]);
}

QString programPath(const char* env, const QString& name) {
    // A variable set to nothing counts as unset. The fallback needs the QCoreApplication to exist
    // already.
    const QByteArray e = qgetenv(env);
    if (!e.isEmpty()) return QString::fromLocal8Bit(e);
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

int positiveArgument(int argc, char** argv, int& i, void (*usage)(std::FILE*)) {
    // atoi gives 0 for text that is no number, so that is refused too; "12x" passes as 12.
    if (i + 1 >= argc || std::atoi(argv[i + 1]) <= 0) {
        usage(stderr);
        std::exit(2);
    }
    return std::atoi(argv[++i]);
}

}  // namespace bench
