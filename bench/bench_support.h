#pragma once
// What the benchmark programs share: the monotonic clock, medians, the wire
// time of 9600 baud 8N1, waiting with the event loop running, and the
// simulated controller as a child process whose log lines are timestamped.
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

namespace bench {

// CLOCK_MONOTONIC in ns: the clock the programs' "shown" lines use too.
std::int64_t monoNs();
inline double msBetween(std::int64_t fromNs, std::int64_t toNs) { return static_cast<double>(toNs - fromNs) / 1e6; }

struct Stats {
    int n = 0;
    double median = 0, min = 0, max = 0;
};
Stats stats(std::vector<double> v);

// 9600 baud 8N1: ten bits a byte, 1.04 ms.
inline double wireMs(double bytes) { return bytes * 10.0 * 1000.0 / 9600.0; }

// Runs the event loop until `done` holds or `timeoutMs` passed. `done` is
// checked each time the loop is about to block, that is right after every
// batch of events has been handled, so the moment it first holds is caught
// to the event, without a polling timer. Returns that moment (monotonic ns),
// or -1 on time-out.
std::int64_t runUntil(const std::function<bool()>& done, int timeoutMs);
// Runs the event loop for `ms`.
void idleFor(int ms);

// stepper-sim as a child. Its stdout lines ("device", "rx", "tx", ...) are
// kept with the moment this process read them: they come through a pipe, so
// a line is seen a little after the simulator printed it, never before.
class SimProcess {
public:
    struct Line {
        std::int64_t seenNs;
        QString text;
    };

    SimProcess() = default;
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;
    ~SimProcess();

    bool start(const QString& program, const QStringList& args, QString* error);
    QString device() const;
    int count(const QString& prefix) const;
    // The last line with this prefix, the prefix taken off.
    QString last(const QString& prefix) const;
    const std::vector<Line>& lines() const { return lines_; }
    void clearLines() { lines_.clear(); }
    qint64 pid() const { return process_.processId(); }
    // Writes a control line ("plug", "unplug", "reset") to its standard
    // input and returns the moment just before it was written.
    std::int64_t control(const QString& line);

private:
    QProcess process_;
    std::vector<Line> lines_;
    QString device_;
};

// A child started with posix_spawn: standard input /dev/null, standard
// output a pipe this process reads (`out`, non-blocking), standard error into
// `errFile`.
struct Child {
    qint64 pid = -1;
    int out = -1;
    std::int64_t startNs = 0;  // just before the spawn
    QString error;
};
Child spawnChild(const QStringList& argv, const QString& errFile);
// Reads a child's standard output to its end; false when it had not ended
// within timeoutMs. Closes `out` either way.
bool readToEnd(int out, QByteArray* into, int timeoutMs);
// Waits for the child with wait4: its exit status, the moment it was
// reaped, and its own peak resident memory.
struct Reaped {
    int status = 0;  // as wait4 gives it
    std::int64_t atNs = 0;
    double maxRssMiB = 0;
    bool exitedOk() const;
};
Reaped reapChild(qint64 pid);
// The last line of a file, for saying why a child failed.
QString lastLine(const QString& path);

// CPU time (user + system) of this process, and of another one from
// /proc/<pid>/stat (-1 when it can not be read), in ms.
double selfCpuMs();
double procCpuMs(qint64 pid);

// Fixed-point text of a number.
QString fmt(double v, int decimals = 1);

// One row of a figures table: figure, median (max), floor, goal, met.
void printRow(const QString& figure, const QString& median, const QString& floor, const QString& goal,
              const QString& meets);
QString yesNo(bool b);
// Rows of a figure beside its goal, judged on the median and the max: in
// milliseconds, in seconds (floor and goal given in milliseconds), and a
// ratio row under a figure (nothing without data). A figure with no wire
// floor is given none.
void printMsRow(const QString& name, const Stats& s, std::optional<double> floor, double goal,
                const QString& goalText = {});
void printSecondsRow(const QString& name, const Stats& s, std::optional<double> floor, double goal,
                     const QString& goalText = {});
void printRatioRow(const QString& name, const Stats& s, double to);
QString cpuModel();
// The first three fields of /proc/loadavg: other work on the machine skews
// the figures.
QString loadAverage();
// A program next to this one, unless the environment variable names it.
QString programPath(const char* env, const QString& name);

// The positive whole number that follows option argv[i], moving i on to
// it; without one, the usage on standard error and exit status 2.
int positiveArgument(int argc, char** argv, int& i, void (*usage)(std::FILE*));

}  // namespace bench
