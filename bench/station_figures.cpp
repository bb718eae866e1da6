#include "station_figures.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTimer>

#include <signal.h>
#include <unistd.h>

#include "session/transfer_text.h"

#include <algorithm>
#include <map>
#include <random>

#include "records/record_store.h"
#include "station/station.h"

namespace bench {

namespace {

// Reads all that a child's non-blocking pipe holds into `pending`; false
// once the pipe has ended (the child closed it or it failed).
bool readPipe(int fd, QByteArray& pending) {
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            pending.append(buf, static_cast<int>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && errno == EAGAIN;
    }
}

using stepper::Channel;
using stepper::CommandFrame;
using stepper::Session;
using stepper::Station;
using stepper::StationFile;
using stepper::StationSettings;

// Far above one unit: 2.8 s on the wire, the wait for the ask, the record.
constexpr int kUnitTimeoutMs = 20000;
// A channel sees a controller taken off after two asks without a reply
// (about 1.5 s); far above that.
constexpr int kTakeOffTimeoutMs = 6000;
// A station run by stepper-cli: its units, the take-offs and plug-ins between.
constexpr int kCliRunTimeoutMs = 120000;
// After a unit taken off, the channel's two silent asks take 1.45 s; the
// next controller comes a little after that, as an operator's hand would.
constexpr int kCliReplugMs = 2500;
// The soak's controllers are off the line for 0.1 s to 3 s, often less than
// two asks: a swap the channel tells by the read-back.
constexpr int kSoakLeastOffMs = 100;
constexpr int kSoakMostOffMs = 3000;
// Far above a soak's unit on a channel: its write, the longest time off, the asks.
constexpr int kSoakUnitTimeoutMs = 20000;

const QString kAskRx = QStringLiteral("rx FF AA AE");

// One simulator's channel: the moments of its current unit, seen from this
// process's side of the line, and the simulator's log.
struct Track {
    SimProcess* sim = nullptr;
    Channel* channel = nullptr;
    std::int64_t plug = -1;            // the plug line written
    std::int64_t lastAskSent = -1;     // the latest ask handed to the port
    std::int64_t lastBytes = -1;       // the latest reply bytes received
    std::int64_t askUsed = -1;         // the ask that found the controller
    std::int64_t replyWhole = -1;      // its reply's last byte
    std::int64_t firstWriteSent = -1;  // the unit's first frame handed to the port
    std::int64_t lastEnded = -1;       // the latest command's end
    std::int64_t recorded = -1;        // the unit's record committed
    bool passed = false;
    int retries = 0;
    QString summary;

    void newUnit() {
        plug = askUsed = replyWhole = firstWriteSent = lastEnded = recorded = -1;
        passed = false;
        retries = 0;
        summary.clear();
    }
    // The simulator's rx line of the unit's first write frame: the first
    // frame after plug that is not an ask.
    std::int64_t firstWriteRx() const {
        for (const SimProcess::Line& l : sim->lines())
            if (l.text.startsWith(QLatin1String("rx ")) && !l.text.startsWith(kAskRx)) return l.seenNs;
        return -1;
    }
    int framesReceived() const {
        int n = 0;
        bool asking = true;  // the asks before the write are no part of it
        for (const SimProcess::Line& l : sim->lines()) {
            if (!l.text.startsWith(QLatin1String("rx "))) continue;
            asking = asking && l.text.startsWith(kAskRx);
            n += !asking;
        }
        return n;
    }
};

// A Station in this process on the simulators given, its records in `dir`.
class StationRig {
public:
    StationRig(const std::vector<SimProcess*>& sims, const StationFile& file, const QString& storePath,
               QString* error) {
        if (!store_.open(storePath, stepper::records::RecordStore::Mode::Write)) {
            *error = store_.error();
            return;
        }
        StationSettings settings;
        for (SimProcess* s : sims) settings.ports << s->device();
        settings.station = QStringLiteral("bench");
        settings.operatorName = QStringLiteral("bench");
        settings.program = QStringLiteral("station-bench");
        station_ = std::make_unique<Station>(settings, file, store_);
        tracks_.resize(sims.size());
        for (std::size_t i = 0; i < sims.size(); ++i) {
            Track& t = tracks_[i];
            t.sim = sims[i];
            t.channel = station_->channels()[i].get();
            Session& session = t.channel->desk().session();
            QObject::connect(&session, &Session::frameSent, station_.get(), [&t](const CommandFrame&) {
                const std::int64_t now = monoNs();
                if (t.channel->state() != Channel::State::Writing) {
                    t.lastAskSent = now;
                } else if (t.firstWriteSent < 0) {
                    t.firstWriteSent = now;
                    t.askUsed = t.lastAskSent;
                    t.replyWhole = t.lastBytes;
                }
            });
            QObject::connect(&session, &Session::bytesReceived, station_.get(),
                             [&t](const QByteArray&) { t.lastBytes = monoNs(); });
            QObject::connect(&session, &Session::commandEnded, station_.get(),
                             [&t](const stepper::CommandEnd&) { t.lastEnded = monoNs(); });
        }
        QObject::connect(station_.get(), &Station::unitRecorded, station_.get(),
                         [this](const Channel::Unit& unit, const stepper::records::Record& record, int) {
                             const std::int64_t now = monoNs();
                             for (Track& t : tracks_)
                                 if (t.channel->location() == unit.port) {
                                     t.recorded = now;
                                     t.passed = unit.passed();
                                     t.retries = unit.result.retries;
                                     t.summary = resultSummary(unit.result);
                                 }
                             sample_ = record;
                         });
        station_->start();
    }

    ~StationRig() {
        if (!station_) return;
        bool finished = false;
        QObject::connect(station_.get(), &Station::finished, [&finished] { finished = true; });
        station_->stop();
        runUntil([&] { return finished; }, kUnitTimeoutMs);
    }

    bool ok() const { return station_ != nullptr; }
    std::vector<Track>& tracks() { return tracks_; }
    const stepper::records::Record& sample() const { return sample_; }

    // Plugs every channel's simulator in at once, once each channel waits for
    // a controller and after `delayMs` more, and runs the loop until each
    // unit is recorded; then takes them off. Empty, or what went wrong.
    QString plugAll(int delayMs) {
        const bool waiting = runUntil(
            [&] {
                for (const Track& t : tracks_)
                    if (t.channel->state() != Channel::State::WaitingForController) return false;
                return true;
            },
            kTakeOffTimeoutMs) >= 0;
        if (!waiting) return QStringLiteral("a channel did not go back to waiting for a controller");
        idleFor(delayMs);
        for (Track& t : tracks_) {
            t.newUnit();
            t.sim->clearLines();
        }
        for (Track& t : tracks_) t.plug = t.sim->control(QStringLiteral("plug"));
        const bool recorded = runUntil(
            [&] {
                for (const Track& t : tracks_)
                    if (t.recorded < 0) return false;
                return true;
            },
            kUnitTimeoutMs) >= 0;
        // The simulators' logs have come through their pipes well before: the
        // last frame of a unit is its read-back, 278 ms before its end.
        QString problem;
        for (Track& t : tracks_) {
            if (t.recorded < 0)
                problem = QStringLiteral("%1: no unit recorded within %2 s").arg(t.sim->device()).arg(kUnitTimeoutMs / 1000);
            else if (!t.passed)
                problem = QStringLiteral("%1: the unit did not pass: %2").arg(t.sim->device(), t.summary);
            else if (t.firstWriteSent < 0 || t.firstWriteRx() < 0 || t.askUsed < 0)
                problem = QStringLiteral("%1: the unit's first frame was not seen").arg(t.sim->device());
        }
        for (Track& t : tracks_) {
            t.sim->control(QStringLiteral("unplug"));
            t.sim->control(QStringLiteral("reset"));
        }
        return recorded ? problem : (problem.isEmpty() ? QStringLiteral("no unit recorded") : problem);
    }

private:
    stepper::records::RecordStore store_;
    std::unique_ptr<Station> station_;
    std::vector<Track> tracks_;
    stepper::records::Record sample_;
};

}  // namespace

bool startSims(const QString& simPath, int count, Sims* sims, QString* error) {
    for (int i = 0; i < count; ++i) {
        sims->push_back(std::make_unique<SimProcess>());
        if (!sims->back()->start(simPath, {QStringLiteral("--paced"), QStringLiteral("1"), QStringLiteral("--unplugged")},
                                 error))
            return false;
    }
    return true;
}

StationFigures measureStation(Sims& sims, const StationFile& file, const QString& dir, int pluggings, int rounds) {
    StationFigures f;
    // The plugs land evenly across the channel's ask interval, in an order
    // shuffled the same way every run: their median is the average plug, not
    // the luck of a few draws.
    std::mt19937 random(1);
    auto spread = [&random](int n) {
        std::vector<int> delays;
        for (int k = 0; k < n; ++k) delays.push_back((2 * k + 1) * Channel::kAskEveryMs / (2 * n));
        std::shuffle(delays.begin(), delays.end(), random);
        return delays;
    };
    const std::vector<int> oneDelays = spread(pluggings), eightDelays = spread(rounds);

    {
        QString error;
        StationRig one({sims.front().get()}, file, QDir(dir).filePath(QStringLiteral("station-1.sqlite")), &error);
        if (!one.ok()) {
            f.failures << error;
            return f;
        }
        for (int i = -1; i < pluggings; ++i) {
            const QString problem = one.plugAll(i < 0 ? 0 : oneDelays[std::size_t(i)]);
            if (!problem.isEmpty()) {
                f.failures << QStringLiteral("1 channel, plugging %1: %2").arg(i + 1).arg(problem);
                continue;
            }
            Track& t = one.tracks().front();
            f.framesPerUnit = t.framesReceived();
            if (i < 0) continue;
            f.retries += t.retries;
            const std::int64_t rx = t.firstWriteRx();
            f.plugToFirstRx.push_back(msBetween(t.plug, rx));
            f.plugToAskSent.push_back(msBetween(t.plug, t.askUsed));
            f.askSentToReplyWhole.push_back(msBetween(t.askUsed, t.replyWhole));
            f.replyWholeToWriteSent.push_back(msBetween(t.replyWhole, t.firstWriteSent));
            f.writeSentToRx.push_back(msBetween(t.firstWriteSent, rx));
            f.cycleOne.push_back(msBetween(t.firstWriteSent, t.recorded));
            f.wireOne.push_back(msBetween(t.firstWriteSent, t.lastEnded));
            f.recordOne.push_back(msBetween(t.lastEnded, t.recorded));
        }
        f.sample = one.sample();
    }

    std::vector<SimProcess*> all;
    for (const auto& s : sims) all.push_back(s.get());
    QString error;
    StationRig eight(all, file, QDir(dir).filePath(QStringLiteral("station-8.sqlite")), &error);
    if (!eight.ok()) {
        f.failures << error;
        return f;
    }
    double wall = 0, self = 0, simsCpu = 0;
    auto simsMs = [&] {
        double t = 0;
        for (SimProcess* s : all) t += std::max(0.0, procCpuMs(s->pid()));
        return t;
    };
    for (int i = -1; i < rounds; ++i) {
        const std::int64_t w0 = monoNs();
        const double self0 = selfCpuMs(), sims0 = simsMs();
        const QString problem = eight.plugAll(i < 0 ? 0 : eightDelays[std::size_t(i)]);
        if (i >= 0) {
            wall += msBetween(w0, monoNs());
            self += selfCpuMs() - self0;
            simsCpu += simsMs() - sims0;
        }
        if (!problem.isEmpty()) {
            f.failures << QStringLiteral("8 channels, round %1: %2").arg(i + 1).arg(problem);
            continue;
        }
        if (i < 0) continue;
        std::int64_t plug = -1, lastPlug = -1, last = -1;
        for (const Track& t : eight.tracks()) {
            f.retries += t.retries;
            f.plugToFirstRxEight.push_back(msBetween(t.plug, t.firstWriteRx()));
            f.cycleEight.push_back(msBetween(t.firstWriteSent, t.recorded));
            f.wireEight.push_back(msBetween(t.firstWriteSent, t.lastEnded));
            f.recordEight.push_back(msBetween(t.lastEnded, t.recorded));
            if (plug < 0) plug = t.plug;
            lastPlug = std::max(lastPlug, t.plug);
            last = std::max(last, t.recorded);
        }
        f.roundEight.push_back(msBetween(plug, last));
        f.plugSpreadEight.push_back(msBetween(plug, lastPlug));
    }
    if (wall > 0) {
        f.eightBenchCpu = self / wall * 100;
        f.eightSimsCpu = simsCpu / wall * 100;
    }
    return f;
}

namespace {

// One run of stepper-cli station: the bench plugs each simulator in, takes
// each unit off as its line comes, and plugs the next one in until every
// channel has written `unitsEach`. The peak RSS once it has exited.
double stationRun(const std::vector<SimProcess*>& sims, const QString& cliPath, const QString& filePath,
                  const QString& recordsPath, const QString& errFile, int unitsEach, QString* problem) {
    QStringList argv{cliPath, QStringLiteral("station"), QStringLiteral("--json"), QStringLiteral("--units"),
                     QString::number(unitsEach * static_cast<int>(sims.size())), QStringLiteral("--records"),
                     recordsPath};
    std::map<QString, SimProcess*> byPort;
    std::map<QString, int> units;
    for (SimProcess* s : sims) {
        argv << QStringLiteral("--port") << s->device();
        byPort[s->device()] = s;
        s->control(QStringLiteral("reset"));
        s->control(QStringLiteral("plug"));
    }
    argv << filePath;
    Child child = spawnChild(argv, errFile);
    if (child.pid < 0) {
        *problem = child.error;
        return -1;
    }
    QByteArray pending;
    bool ended = false;
    QObject context;
    QSocketNotifier notifier(child.out, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &context, [&] {
        if (!readPipe(child.out, pending)) {
            ended = true;
            notifier.setEnabled(false);
        }
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QJsonObject unit = QJsonDocument::fromJson(pending.left(end)).object();
            pending.remove(0, end + 1);
            const QString port = unit.value(QLatin1String("port")).toString();
            const auto it = byPort.find(port);
            if (it == byPort.end()) {
                if (problem->isEmpty()) *problem = QStringLiteral("a unit on no port of ours: %1").arg(port);
                continue;
            }
            if (unit.value(QLatin1String("outcome")).toString() != QLatin1String("pass") && problem->isEmpty())
                *problem = QStringLiteral("%1: a unit did not pass: %2")
                               .arg(port, unit.value(QLatin1String("message")).toString());
            SimProcess* sim = it->second;
            sim->control(QStringLiteral("unplug"));
            sim->control(QStringLiteral("reset"));
            if (++units[port] < unitsEach)
                QTimer::singleShot(kCliReplugMs, &context, [sim] { sim->control(QStringLiteral("plug")); });
        }
    });
    const bool done = runUntil([&] { return ended; }, kCliRunTimeoutMs) >= 0;
    if (!done) kill(static_cast<pid_t>(child.pid), SIGKILL);
    const Reaped r = reapChild(child.pid);
    notifier.setEnabled(false);
    ::close(child.out);
    for (SimProcess* s : sims) s->control(QStringLiteral("unplug"));
    if (!done) {
        *problem = QStringLiteral("stepper-cli station did not end within %1 s").arg(kCliRunTimeoutMs / 1000);
        return -1;
    }
    if (!r.exitedOk()) {
        *problem = QStringLiteral("stepper-cli station exited with status %1: %2").arg(r.status).arg(lastLine(errFile));
        return -1;
    }
    for (SimProcess* s : sims)
        if (units[s->device()] != unitsEach) {
            *problem = QStringLiteral("%1: %2 units, not %3").arg(s->device()).arg(units[s->device()]).arg(unitsEach);
            return -1;
        }
    if (!problem->isEmpty()) return -1;
    return r.maxRssMiB;
}

}  // namespace

MemoryFigures measureStationMemory(Sims& sims, const QString& cliPath, const QString& filePath, const QString& dir,
                                   int runs, int unitsEach) {
    MemoryFigures f;
    f.unitsEach = unitsEach;
    const std::vector<SimProcess*> one{sims.front().get()};
    std::vector<SimProcess*> all;
    for (const auto& s : sims) all.push_back(s.get());
    const QString errFile = QDir(dir).filePath(QStringLiteral("station.stderr"));
    for (int i = 0; i < runs; ++i) {
        // Taking turns, the order turned round every other run.
        for (int k = 0; k < 2; ++k) {
            const bool eight = (k == 0) == (i % 2 == 1);
            QString problem;
            const QString records = QDir(dir).filePath(QStringLiteral("memory-%1-%2.sqlite").arg(eight ? 8 : 1).arg(i));
            const double rss = stationRun(eight ? all : one, cliPath, filePath, records, errFile, unitsEach, &problem);
            if (rss < 0) {
                f.failures << QStringLiteral("stepper-cli station on %1, run %2: %3").arg(eight ? 8 : 1).arg(i + 1).arg(problem);
                continue;
            }
            (eight ? f.eightMiB : f.oneMiB).push_back(rss);
        }
    }
    return f;
}

namespace {

// A line of /proc/<pid>/status in MiB ("VmHWM:", "VmRSS:"); -1 when it
// cannot be read.
double procStatusMiB(qint64 pid, const char* key) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

}  // namespace

SoakFigures measureSoak(Sims& sims, const QString& cliPath, const QString& filePath, const QString& dir, int units,
                        int firstAt) {
    SoakFigures f;
    f.units = units;
    std::vector<SimProcess*> all;
    for (const auto& s : sims) all.push_back(s.get());
    const int channels = static_cast<int>(all.size());
    QStringList argv{cliPath, QStringLiteral("station"), QStringLiteral("--json"), QStringLiteral("--units"),
                     QString::number(units + channels), QStringLiteral("--records"),
                     QDir(dir).filePath(QStringLiteral("soak.sqlite"))};
    std::map<QString, SimProcess*> byPort;
    std::map<QString, int> pluggings, written;
    for (SimProcess* s : all) {
        argv << QStringLiteral("--port") << s->device();
        byPort[s->device()] = s;
        s->control(QStringLiteral("reset"));
        s->control(QStringLiteral("plug"));
        ++pluggings[s->device()];
    }
    argv << filePath;
    const Child child = spawnChild(argv, QDir(dir).filePath(QStringLiteral("soak.stderr")));
    if (child.pid < 0) {
        f.failures << child.error;
        return f;
    }
    std::mt19937 random(1);
    std::uniform_int_distribution<int> offMs(kSoakLeastOffMs, kSoakMostOffMs);
    QByteArray pending;
    bool ended = false;
    int seen = 0;
    std::int64_t lastUnitNs = monoNs();
    QObject context;
    QSocketNotifier notifier(child.out, QSocketNotifier::Read);
    const auto readings = [&](double* hwm, double* rss) {
        *hwm = procStatusMiB(child.pid, "VmHWM:");
        *rss = procStatusMiB(child.pid, "VmRSS:");
    };
    QObject::connect(&notifier, &QSocketNotifier::activated, &context, [&] {
        if (!readPipe(child.out, pending)) {
            ended = true;
            notifier.setEnabled(false);
        }
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QJsonObject unit = QJsonDocument::fromJson(pending.left(end)).object();
            pending.remove(0, end + 1);
            lastUnitNs = monoNs();
            ++seen;
            if (seen == firstAt) {
                f.firstAt = seen;
                readings(&f.hwmFirstMiB, &f.rssFirstMiB);
            }
            if (seen == units) {
                f.lastAt = seen;
                readings(&f.hwmLastMiB, &f.rssLastMiB);
            }
            const QString port = unit.value(QLatin1String("port")).toString();
            const auto it = byPort.find(port);
            if (it == byPort.end()) {
                f.failures << QStringLiteral("a unit on no port of ours: %1").arg(port);
                continue;
            }
            if (unit.value(QLatin1String("outcome")).toString() != QLatin1String("pass"))
                f.failures << QStringLiteral("%1: a unit did not pass: %2")
                                  .arg(port, unit.value(QLatin1String("message")).toString());
            const QDateTime started = QDateTime::fromString(unit.value(QLatin1String("started_at")).toString(), Qt::ISODateWithMs);
            const QDateTime endedAt = QDateTime::fromString(unit.value(QLatin1String("ended_at")).toString(), Qt::ISODateWithMs);
            f.cycleMs.push_back(static_cast<double>(started.msecsTo(endedAt)));
            if (++written[port] > pluggings[port])
                f.failures << QStringLiteral("%1: a plugging written twice").arg(port);
            // Taken off as its line comes; a blank one on after a while.
            SimProcess* sim = it->second;
            sim->control(QStringLiteral("unplug"));
            sim->control(QStringLiteral("reset"));
            const int off = offMs(random);
            f.quickSwaps += off < 2 * Channel::kAskEveryMs;
            QTimer::singleShot(off, &context, [sim, port, &pluggings] {
                sim->control(QStringLiteral("plug"));
                ++pluggings[port];
            });
        }
    });
    // Ended, or a while without any unit.
    for (;;) {
        if (runUntil([&] { return ended; }, kSoakUnitTimeoutMs) >= 0) break;
        if (msBetween(lastUnitNs, monoNs()) > kSoakUnitTimeoutMs) break;
    }
    const bool done = ended;
    if (!done) kill(static_cast<pid_t>(child.pid), SIGKILL);
    const Reaped r = reapChild(child.pid);
    notifier.setEnabled(false);
    ::close(child.out);
    for (SimProcess* s : all) s->control(QStringLiteral("unplug"));
    f.minutes = msBetween(child.startNs, r.atNs) / 60000.0;
    if (!done) f.failures << QStringLiteral("no unit for %1 s after %2 units").arg(kSoakUnitTimeoutMs / 1000).arg(seen);
    else if (!r.exitedOk())
        f.failures << QStringLiteral("stepper-cli station exited with status %1").arg(r.status);
    // Every plugging one unit: a channel's last controller may have come
    // after the station had all its units.
    for (const auto& [port, n] : pluggings) {
        f.pluggings += n;
        if (written[port] != n && written[port] != n - 1)
            f.failures << QStringLiteral("%1: %2 pluggings, %3 units").arg(port).arg(n).arg(written[port]);
    }
    if (f.lastAt == 0) f.failures << QStringLiteral("%1 units of %2").arg(seen).arg(units);
    return f;
}

}  // namespace bench
