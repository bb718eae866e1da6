#pragma once
// The simulated controller in process: SimController behind the link
// interface, on a virtual clock. A session wired to it runs as over a real
// 9600-baud line (a frame and its echo take 22.92 ms, a read-back 278.1 ms),
// but time moves only when a test moves it, so every deadline can be checked
// to the millisecond and nothing waits. The fault modes are those of
// stepper-sim: silence, noise, split and short replies, a read-back of
// another project, an echo with other values, a hang-up.
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "link/wiring.h"
#include "sim_controller.h"

namespace harness {

// Time that moves only when told. Alarms due at the same millisecond fire in
// the order they were armed; what they post to the event loop is delivered
// before time moves on.
class VirtualClock final : public stepper::Clock {
public:
    ~VirtualClock() override;
    std::int64_t nowMs() const override { return now_; }
    std::unique_ptr<stepper::Alarm> alarm(std::function<void()> fire) override;

    // Moves time forward by `ms`, firing every alarm due on the way.
    void advance(std::int64_t ms);
    // Moves time forward, alarm by alarm, until `done` holds; false when it
    // still does not after `limitMs` (time then stands at the limit), or
    // when nothing is left that could make it hold.
    bool advanceUntil(const std::function<bool()>& done, std::int64_t limitMs = 60000);
    // The alarms armed, for a check that nothing is left waiting.
    int armed() const;

private:
    class VirtualAlarm;
    friend class VirtualAlarm;
    void deliverEvents();
    VirtualAlarm* nextDue() const;

    std::int64_t now_ = 0;
    std::uint64_t armings_ = 0;
    std::vector<VirtualAlarm*> alarms_;
};

// How a controller misbehaves, as stepper-sim's options of the same names.
struct Faults {
    bool silent = false;
    int answerEvery = 1;   // only every n-th reply is sent
    int noise = 0;         // stray bytes (never FF) before each reply
    int splitBytes = 0;    // the reply in pieces of this many bytes...
    int splitGapMs = 0;    // ...each this long after the one before
    int shortLength = 0;   // a read-back cut to this many bytes
    bool wrongProject = false;  // a read-back names the next project
    bool alterEcho = false;     // a set command's echo carries another value
    bool silentReads = false;   // read-backs are never answered
    int hangupAfter = 0;        // the line hangs up once this many replies are out
};

class SimLine;

// One controller on the line, at one location.
class SimPort {
public:
    stepper::sim::SimController controller;
    Faults faults;

    // Frames that arrived whole with a good checksum, as "FF AA ..." texts.
    const QStringList& received() const { return received_; }
    // Replies that are wholly through the line, as texts.
    const QStringList& sent() const { return sent_; }
    // Hangs the line up now: a link open on it loses its port.
    void hangUp();
    // How often the line has hung up, by hangUp() or by the fault.
    int hangUps() const { return hangUps_; }
    // While held by another program, opening it fails as a busy port does.
    bool held = false;
    // Taken off the line: frames are lost, nothing is answered, nothing changes.
    bool unplugged = false;

private:
    friend class SimLink;
    struct Piece {
        std::int64_t atUs;
        std::vector<std::uint8_t> bytes;
        QString reply;         // with the reply's last piece: the whole reply, as text
        bool hangsUp = false;  // the line hangs up once this piece is through
    };
    // The controller's side of a frame written at `nowUs`: the pieces of
    // its reply with the time each is through the line.
    std::vector<Piece> take(const stepper::CommandFrame& frame, std::int64_t nowUs);

    stepper::sim::FrameReader reader_;
    QStringList received_;
    QStringList sent_;
    std::int64_t rxFreeUs_ = 0;  // the line towards the controller is free from then
    std::int64_t txFreeUs_ = 0;  // the line back is free from then
    std::uint64_t answerable_ = 0;
    int answered_ = 0;
    int hangUps_ = 0;
    std::function<void()> onHangUp_;
};

// Controllers by location, the clock they run on, and the wiring that gives
// sessions links to them.
class SimLine {
public:
    SimLine();
    ~SimLine();
    VirtualClock clock;

    // A controller at `location` ("sim1" by default).
    SimPort& add(const QString& location = QStringLiteral("sim1"));
    SimPort* find(const QString& location);
    stepper::Wiring wiring();

private:
    std::map<QString, std::unique_ptr<SimPort>> ports_;
};

// The in-process controller with the interface of Sim (sim.h), so that a
// test written for the simulator process runs on it: the same options and
// control lines ("set silent 1", "hangup"), the same "rx"/"tx" lines, and
// waits that move the virtual clock instead of the wall clock.
class LineSim {
public:
    explicit LineSim(const QStringList& options = {});
    SimLine line;
    SimPort& port;

    QString device() const { return QStringLiteral("sim1"); }
    QStringList received() const { return port.received(); }
    QStringList linesStarting(const QString& prefix) const;
    bool hasLine(const QString& text) const;
    // A setting by its option name ("silent", "1"); false when unknown.
    bool set(const QString& name, const QString& value);
    // "set NAME VALUE" or "hangup".
    bool control(const QString& text);

    bool waitFor(const std::function<bool()>& done, int ms) { return line.clock.advanceUntil(done, ms); }
    bool waitForReceived(int count, int ms = 3000) {
        return waitFor([&] { return received().size() >= count; }, ms);
    }
    bool waitForLine(const QString& text, int ms = 3000) {
        return waitFor([&] { return hasLine(text); }, ms);
    }
    // Lets time run past every deadline, until no alarm is left armed: all
    // that will ever be sent or answered without another action has been.
    // False when something is still armed after `ms`.
    bool settle(int ms = 60000) {
        return line.clock.advanceUntil([this] { return line.clock.armed() == 0; }, ms);
    }
};

// The time `bytes` bytes take on a 9600-baud 8N1 line, in microseconds.
constexpr std::int64_t wireUs(std::int64_t bytes) { return bytes * 10'000'000 / 9600; }

}  // namespace harness
