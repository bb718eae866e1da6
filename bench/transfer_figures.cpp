/*
 * Times transfers of whole projects against simulator processes, all driven from one event loop. A
 * Rig joins one simulator, session and transfer and stamps what their signals report; runAll
 * starts the transfers and turns the loop until they have finished. checkDone and checkHolds then
 * judge the outcome, and collectParts turns the stamps into durations. A rig holds the records of
 * its latest transfer only, so they must be judged and collected before the next one begins.
 * measureTransfers first proves that writing works, then records the rounds, the writes through an
 * adapter's latency and the time-outs on a silent line.
 */
#include "transfer_figures.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <memory>

#include "bench_project.h"
#include "bench_support.h"
#include "model/project.h"
#include "frame_oracle.h"
#include "session/session.h"
#include "session/transfer.h"
#include "session/transfer_text.h"

namespace bench {

namespace {

using stepper::CommandEnd;
using stepper::CommandFrame;
using stepper::Project;
using stepper::Session;
using stepper::Transfer;
using stepper::TransferResult;

constexpr int kControllers = 8;
// Far above the slowest transfer here (a backup, 4.2 s on the wire).
constexpr int kTransferTimeoutMs = 30000;

// One controller: its simulator, a session on it and a transfer over that,
// with the moments of each command seen from this side of the line.
class Rig {
public:
    // Times are monoNs() readings, and -1 means the event has not happened, so collectParts tests
    // firstByte and ended before it subtracts them.
    struct Command {
        std::int64_t sent = -1, firstByte = -1, lastByte = -1, ended = -1;
        int bytes = 0;       // received while it was the command on the line
        int bytesAtEnd = 0;  // of those, received by commandEnded
        bool read = false;   // a read-back: 256 bytes of reply, else 11
    };

    Rig() : transfer_(session_) {
        // Connected before the transfer connects to commandEnded, so these
        // run first: `ended` is taken before the next frame goes out.
        QObject::connect(&session_, &Session::frameSent, &session_,
                         [this](const CommandFrame& frame) {
                             Command c;
                             c.sent = monoNs();
                             c.read = frame[2] == stepper::CodeReadProject;
                             // The newest entry is the command on the line. Bytes and ends are
                             // booked to back(), so a late rest of one reply counts for the
                             // command after it once that has been sent.
                             commands_.push_back(c);
                         });
        QObject::connect(&session_, &Session::bytesReceived, &session_, [this](const QByteArray& bytes) {
            // Bytes that come after begin() has emptied the list and before the first frame belong
            // to no recorded command and are dropped.
            if (commands_.empty()) return;
            const std::int64_t now = monoNs();
            Command& c = commands_.back();
            // A reply can arrive in several pieces: the first piece sets firstByte once, and each
            // piece moves lastByte on.
            if (c.firstByte < 0) c.firstByte = now;
            c.lastByte = now;
            c.bytes += static_cast<int>(bytes.size());
        });
        QObject::connect(&session_, &Session::commandEnded, &session_, [this](const CommandEnd&) {
            if (commands_.empty()) return;
            commands_.back().ended = monoNs();
            // A copy is kept because bytes goes on growing if more of the reply comes in before
            // the next frame. A read ended at 200 bytes keeps 200 here even when bytes later
            // reaches 256.
            commands_.back().bytesAtEnd = commands_.back().bytes;
        });
        QObject::connect(&transfer_, &Transfer::finished, &transfer_, [this](const TransferResult& r) {
            // Setting this stamp is what makes finished() true and lets runAll stop waiting.
            finishedNs_ = monoNs();
            result_ = r;
        });
    }

    bool open(const QString& simPath, QString* error, const QStringList& moreOptions = {}) {
        if (!sim_.start(simPath, QStringList{QStringLiteral("--paced"), QStringLiteral("1")} + moreOptions, error))
            return false;
        QString text;
        if (!session_.open(sim_.device(), nullptr, &text)) {
            *error = QStringLiteral("could not open %1: %2").arg(sim_.device(), text);
            return false;
        }
        return true;
    }

    // Must run before the transfer is told to start: a finish stamp left from the last transfer
    // would make finished() true at once. The start is stamped last, so that the clearing is not
    // timed.
    void begin() {
        commands_.clear();
        sim_.clearLines();
        finishedNs_ = -1;
        result_ = TransferResult{};
        startNs_ = monoNs();
    }
    void write(const Project& p) {
        begin();
        transfer_.write(p);
    }
    void backup() {
        begin();
        transfer_.backup();
    }
    void read(int number) {
        begin();
        transfer_.read(number);
    }

    bool finished() const { return finishedNs_ >= 0; }
    // Meaningful only once finished() is true; until then finishedNs_ is -1.
    double elapsedMs() const { return msBetween(startNs_, finishedNs_); }
    std::int64_t startNs() const { return startNs_; }
    std::int64_t finishedNs() const { return finishedNs_; }
    const TransferResult& result() const { return result_; }
    const std::vector<Command>& commands() const { return commands_; }
    SimProcess& sim() { return sim_; }

private:
    SimProcess sim_;
    // Declared ahead of transfer_, whose constructor takes it. Members are destroyed in reverse
    // order, so the transfer goes first, then the session, then the simulator.
    Session session_;
    Transfer transfer_;
    std::vector<Command> commands_;
    std::int64_t startNs_ = -1, finishedNs_ = -1;
    TransferResult result_;
};

// Starts `go` on each rig, all within one pass of the event loop, and runs
// the loop until every one has finished. Returns start to the last finish, ms,
// or -1 when one did not finish in time.
double runAll(const std::vector<Rig*>& rigs, const std::function<void(Rig&)>& go) {
    const std::int64_t t0 = monoNs();
    for (Rig* r : rigs) go(*r);
    const std::int64_t end = runUntil(
        [&] {
            for (Rig* r : rigs)
                if (!r->finished()) return false;
            return true;
        },
        kTransferTimeoutMs);
    if (end < 0) return -1;
    // The finish stamps are used, not the moment runUntil returns, so the loop's own delay in
    // noticing the end is left out. Rigs finishing 900, 950 and 920 ms after t0 give 950.
    std::int64_t last = t0;
    for (Rig* r : rigs) last = std::max(last, r->finishedNs());
    return msBetween(t0, last);
}

// The parts of each command's time, and the simulator's "rx" lines paired with
// the frames sent (once they have come through the pipe).
// With `ends`, also the transfer's own start and end (one controller alone).
void collectParts(Rig& rig, CommandParts* parts, TransferFigures* f, bool ends) {
    const auto& cs = rig.commands();
    if (cs.empty()) return;
    // The simulator's lines come through its pipe, apart from the replies, and may still be on
    // their way when the transfer has finished. The wait is bounded, so a missing line costs only
    // the sentToSimRx figures.
    runUntil([&] { return rig.sim().count(QStringLiteral("rx ")) >= static_cast<int>(cs.size()); }, 1000);
    std::vector<std::int64_t> rxSeen;
    for (const SimProcess::Line& l : rig.sim().lines())
        if (l.text.startsWith(QLatin1String("rx "))) rxSeen.push_back(l.seenNs);
    for (std::size_t i = 0; i < cs.size(); ++i) {
        const Rig::Command& c = cs[i];
        ++parts->commands;
        if (c.ended >= 0 && c.bytesAtEnd < (c.read ? 256 : 11)) ++parts->endedShort;
        if (c.firstByte >= 0 && msBetween(c.sent, c.firstByte) < wireMs(11)) ++parts->earlyBytes;
        if (c.firstByte >= 0) {
            parts->sentToFirstByte.push_back(msBetween(c.sent, c.firstByte));
            parts->firstToLastByte.push_back(msBetween(c.firstByte, c.lastByte));
            if (c.ended >= 0) parts->lastByteToEnded.push_back(msBetween(c.lastByte, c.ended));
        }
        // Sent at 0 ms, ended at 20 and the next sent at 21 gives 1 ms for endedToNextSent and 21
        // ms for perCommand. The last command has no successor, so its own end closes the span.
        if (i + 1 < cs.size()) {
            if (c.ended >= 0) parts->endedToNextSent.push_back(msBetween(c.ended, cs[i + 1].sent));
            parts->perCommand.push_back(msBetween(c.sent, cs[i + 1].sent));
        } else if (c.ended >= 0) {
            parts->perCommand.push_back(msBetween(c.sent, c.ended));
        }
        // Lines and commands are paired by position alone. One line too many or too few would
        // shift the pairs after it, so unless the counts agree none is used.
        if (rxSeen.size() == cs.size()) parts->sentToSimRx.push_back(msBetween(c.sent, rxSeen[i]));
    }
    if (!ends) return;
    f->startToFirstSent.push_back(msBetween(rig.startNs(), cs.front().sent));
    if (cs.back().ended >= 0) f->lastEndedToFinished.push_back(msBetween(cs.back().ended, rig.finishedNs()));
}

// Notes a transfer that did not end Done; counts its retries.
bool checkDone(Rig& rig, const QString& what, TransferFigures* f) {
    const TransferResult& r = rig.result();
    // Added before the checks, so that a transfer that finished with another status still
    // contributes its retries.
    f->retries += r.retries;
    // Asked before the status, because result_ is still the blank one from begin() until the
    // transfer finishes.
    if (!rig.finished()) {
        f->failures << QStringLiteral("%1: did not finish within %2 s").arg(what).arg(kTransferTimeoutMs / 1000);
        return false;
    }
    if (r.status != TransferResult::Status::Done) {
        f->failures << QStringLiteral("%1: %2").arg(what, resultSummary(r));
        return false;
    }
    return true;
}

// Needs a finished read or backup on the rig. Only the first project returned is compared with the
// one written.
void checkHolds(Rig& rig, const Project& written, const QString& what, TransferFigures* f) {
    const TransferResult& r = rig.result();
    if (r.projects.empty()) {
        f->failures << QStringLiteral("%1: nothing read back").arg(what);
        return;
    }
    const Project& found = r.projects.front();
    if (!found.sameSettings(written))
        f->failures << QStringLiteral("%1: project %2 read back is not the project written (%3 differences)")
                           .arg(what)
                           .arg(written.number)
                           .arg(stepper::differences(written, found).size());
}

// CPU over a figure's runs: this process and the simulators.
class CpuMeter {
public:
    explicit CpuMeter(const std::vector<std::unique_ptr<Rig>>& rigs) : rigs_(rigs) {}
    void start() {
        wall0_ = monoNs();
        self0_ = selfCpuMs();
        sims0_ = simsMs();
    }
    void stop(CpuShare* into) {
        wall_ += msBetween(wall0_, monoNs());
        self_ += selfCpuMs() - self0_;
        sims_ += simsMs() - sims0_;
        into->benchPercent = wall_ > 0 ? self_ / wall_ * 100 : 0;
        into->simsPercent = wall_ > 0 ? sims_ / wall_ * 100 : 0;
    }

private:
    double simsMs() const {
        double t = 0;
        // Covers the simulators of all rigs, idle ones too. A negative reading counts as zero
        // instead of lowering the sum.
        for (const auto& r : rigs_) t += std::max(0.0, procCpuMs(r->sim().pid()));
        return t;
    }
    const std::vector<std::unique_ptr<Rig>>& rigs_;
    std::int64_t wall0_ = 0;
    double self0_ = 0, sims0_ = 0, wall_ = 0, self_ = 0, sims_ = 0;
};

}  // namespace

TransferFigures measureTransfers(const QString& simPath, int runs) {
    TransferFigures f;
    const Project project = benchProject(1);
    const std::vector<stepper::Problem> found = stepper::problems(project);
    if (!found.empty()) {
        f.failures << QStringLiteral("the bench's project breaks its limits: %1").arg(found.front().message);
        return f;
    }
    f.commandsPerWrite = static_cast<int>(stepper::writeSteps(project).size());

    // Held by pointer so that a Rig stays at its address while the vector grows: its signal
    // handlers capture this, and `all` keeps raw pointers.
    std::vector<std::unique_ptr<Rig>> rigs;
    std::vector<Rig*> all;
    for (int i = 0; i < kControllers; ++i) {
        rigs.push_back(std::make_unique<Rig>());
        QString error;
        if (!rigs.back()->open(simPath, &error)) {
            f.failures << error;
            return f;
        }
        all.push_back(rigs.back().get());
    }
    Rig& one = *rigs.front();
    auto writeIt = [&](Rig& r) { r.write(project); };

    // Unrecorded: one write alone and one to all eight, each checked by
    // reading the project back.
    runAll({&one}, writeIt);
    checkDone(one, QStringLiteral("first write"), &f);
    runAll(all, writeIt);
    for (int i = 0; i < kControllers; ++i) checkDone(*rigs[i], QStringLiteral("first write, controller %1").arg(i + 1), &f);
    runAll(all, [](Rig& r) { r.read(1); });
    for (int i = 0; i < kControllers; ++i) {
        const QString what = QStringLiteral("read-back after the first write, controller %1").arg(i + 1);
        if (checkDone(*rigs[i], what, &f)) checkHolds(*rigs[i], project, what, &f);
    }
    // Nothing is recorded unless each controller took the project and gave it back unchanged.
    if (!f.failures.isEmpty()) return f;

    CpuMeter writeCpu(rigs), backupCpu(rigs), eightCpu(rigs);
    for (int run = 1; run <= runs; ++run) {
        idleFor(100);
        writeCpu.start();
        const double w = runAll({&one}, writeIt);
        // Stopped before collectParts, whose wait for the simulator's lines would otherwise add
        // idle time and lower the percentage.
        writeCpu.stop(&f.writeCpu);
        if (checkDone(one, QStringLiteral("write, run %1").arg(run), &f)) {
            f.writeMs.push_back(w);
            collectParts(one, &f.writeParts, &f, true);
        }

        idleFor(100);
        backupCpu.start();
        const double b = runAll({&one}, [](Rig& r) { r.backup(); });
        backupCpu.stop(&f.backupCpu);
        if (checkDone(one, QStringLiteral("backup, run %1").arg(run), &f)) {
            if (one.result().projects.size() != 15)
                f.failures << QStringLiteral("backup, run %1: %2 projects read back, not 15")
                                  .arg(run)
                                  .arg(one.result().projects.size());
            // The write just before put this project on the controller, so the backup must return
            // it. A mismatch is noted as a failure, but the time is still kept.
            checkHolds(one, project, QStringLiteral("backup, run %1").arg(run), &f);
            f.backupMs.push_back(b);
            collectParts(one, &f.backupParts, &f, true);
        }

        idleFor(100);
        eightCpu.start();
        const double e = runAll(all, writeIt);
        eightCpu.stop(&f.eightCpu);
        bool allDone = true;
        // The &= does not short-circuit, so checkDone runs for each controller and notes each
        // failure even after the first.
        for (int i = 0; i < kControllers; ++i)
            allDone &= checkDone(*rigs[i], QStringLiteral("eight at once, run %1, controller %2").arg(run).arg(i + 1), &f);
        // One failed controller drops the round's times for all eight.
        if (allDone) {
            f.eightMs.push_back(e);
            for (Rig* r : all) {
                // Counted from this rig's own start, while eightMs counts from the moment before
                // the first rig was started.
                f.eightEachMs.push_back(r->elapsedMs());
                collectParts(*r, &f.eightParts, &f, false);
            }
        }
    }
    // The write through an adapter's latency timer, each on a simulator of
    // its own that holds every reply so long.
    for (const int latencyMs : TransferFigures::kAdapterLatenciesMs) {
        AdapterWrite figure;
        figure.latencyMs = latencyMs;
        Rig adapter;
        QString error;
        if (!adapter.open(simPath, &error, {QStringLiteral("--latency"), QString::number(latencyMs)})) {
            f.failures << error;
            // Only this latency is left out; the next one still gets its own simulator.
            continue;
        }
        for (int run = 1; run <= runs; ++run) {
            idleFor(100);
            const double w = runAll({&adapter}, writeIt);
            if (checkDone(adapter, QStringLiteral("write through %1 ms latency, run %2").arg(latencyMs).arg(run), &f))
                figure.writeMs.push_back(w);
        }
        f.adapterWrites.push_back(figure);
    }

    // How close a reply time-out ends to its deadline, on a silent line.
    SimProcess silent;
    QString error;
    Session session;
    if (silent.start(simPath, {QStringLiteral("--silent"), QStringLiteral("1")}, &error) &&
        session.open(silent.device())) {
        for (int run = 0; run < runs; ++run) {
            bool ended = false;
            // Connected before sending, so the end cannot be missed. The handler writes to this
            // pass's local flag, so it is disconnected before the flag goes out of scope.
            const auto c = QObject::connect(&session, &Session::commandEnded, [&](const CommandEnd&) { ended = true; });
            const std::int64_t t0 = monoNs();
            session.send(stepper::frameRunProject(), TransferFigures::kTimeoutProbeMs);
            while (!ended) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            // The whole wait is recorded, not the excess: with a 60 ms deadline, 63 means the
            // time-out ended 3 ms late.
            f.timeoutMs.push_back(msBetween(t0, monoNs()));
            QObject::disconnect(c);
        }
    } else {
        f.failures << QStringLiteral("silent simulator for the time-outs: %1").arg(error);
    }
    return f;
}

}  // namespace bench
