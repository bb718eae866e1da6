// A station's channel on the in-process line and a virtual clock: a unit
// written and verified once for each time a controller is plugged in, also
// when one is swapped for another faster than two asks, a failing unit and
// its reason, a unit taken off before its serial number came, a port that
// goes away and comes back, a stop in the middle of a unit, and a record
// that cannot be kept; eight channels over a thousand pluggings.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <map>
#include <random>

#include "session/transfer_text.h"
#include "model/commands.h"
#include "frame_oracle.h"
#include "model/project.h"
#include "sample_project.h"
#include "sim_line.h"
#include "station/channel.h"
#include "station/station.h"

using namespace harness;
using namespace stepper;

namespace {

QString hexOf(Command command, const std::vector<std::int64_t>& values) {
    return QString::fromStdString(toHex(*buildFrame(command, values)));
}
const QString kSave = hexOf(Command::SaveProject, {});

// What a controller holds as project `number`, as its read-back carries it.
Project heldBy(const sim::SimController& controller, int number) {
    const std::vector<std::uint8_t> reply = controller.readBackReply(number);
    ParameterBlock block{};
    std::copy(reply.begin() + kReadBackHead, reply.begin() + kReadBackHead + block.size(), block.begin());
    return projectFromBlock(number, block);
}
bool holdsFile(const sim::SimController& controller, const StationFile& file) {
    const Bounds bounds = file.isBackup ? Bounds::Wire : Bounds::Limits;
    for (const Project& p : file.projects)
        if (!differences(p, heldBy(controller, p.number), bounds).empty()) return false;
    return true;
}

// One channel on one controller, its units as recorded.
struct Rig {
    SimLine line;
    SimPort& port = line.add();
    StationFile file;
    std::unique_ptr<Channel> channel;
    std::vector<Channel::Unit> units;
    QString recordError;  // what the recorder answers
    std::vector<Channel::State> states;

    explicit Rig(bool serials = false, bool backup = false) {
        file.name = QStringLiteral("line.json");
        file.projects = {sampleProject(3, 15)};
        if (backup) {
            file.projects.push_back(sampleProject(5, 4));
            file.isBackup = true;
        }
        channel = std::make_unique<Channel>(QStringLiteral("sim1"), file, line.wiring());
        channel->setSerialsAsked(serials);
        channel->setRecorder([this](const Channel::Unit& unit) {
            if (recordError.isEmpty()) units.push_back(unit);
            return recordError;
        });
        QObject::connect(channel.get(), &Channel::stateChanged,
                         [this](Channel::State s, const QString&) { states.push_back(s); });
    }
    bool until(Channel::State state, std::int64_t ms = 60000) {
        return line.clock.advanceUntil([&] { return channel->state() == state; }, ms);
    }
    int saves() const { return port.received().count(kSave); }
    // Until an ask has been sent and has ended.
    bool afterAnAsk() {
        const int sent = port.received().size();
        return line.clock.advanceUntil([&] {
            return port.received().size() > sent && channel->desk().state() == Desk::State::Idle;
        });
    }
    // Until an ask is on the line.
    bool duringAnAsk() {
        return line.clock.advanceUntil([&] { return channel->desk().state() == Desk::State::Command; });
    }
    void unplug() { port.unplugged = true; }
    // A new controller, as from the factory.
    void plugNew() {
        port.controller = sim::SimController{};
        port.unplugged = false;
    }
};

}  // namespace

class TestChannel : public QObject {
    Q_OBJECT
private slots:
    // Plugged in: written and verified once, however long it stays; taken
    // off after two asks without a reply; the next one is written too.
    void oneUnitForEachPlugging() {
        Rig rig;
        rig.channel->start();
        QVERIFY(rig.until(Channel::State::TakeOff));
        QCOMPARE(int(rig.units.size()), 1);
        QVERIFY(rig.units[0].passed());
        QVERIFY(rig.units[0].result.verified);
        QCOMPARE(rig.saves(), 1);
        // What the verify read back is the file's project.
        QCOMPARE(int(rig.units[0].result.verifiedAs.size()), 1);
        QVERIFY(differences(rig.file.projects[0], rig.units[0].result.verifiedAs[0]).empty());

        // Left attached for a minute: asked, never written again.
        const int before = rig.port.received().size();
        rig.line.clock.advance(60000);
        QCOMPARE(rig.channel->state(), Channel::State::TakeOff);
        QCOMPARE(rig.saves(), 1);
        QVERIFY(rig.port.received().size() > before);
        for (const QString& f : rig.port.received().mid(before)) QVERIFY(f.startsWith(QLatin1String("FF AA AE")));

        rig.unplug();
        QVERIFY(rig.until(Channel::State::WaitingForController, 2 * Channel::kAskEveryMs + 1000));
        rig.plugNew();
        QVERIFY(rig.until(Channel::State::TakeOff));
        QCOMPARE(int(rig.units.size()), 2);
        QVERIFY(rig.units[1].passed());
        QCOMPARE(rig.saves(), 2);
    }

    // A controller taken off and another put on faster than two asks: a
    // blank one is a unit of its own, written at once, and the last unit's
    // result leaves the channel as soon as an ask finds the blank one; the
    // same controller put back, holding the file, is the same unit and is
    // never written again. A backup file is told by its first project.
    void swapWithinTwoAsks_data() {
        QTest::addColumn<bool>("backup");
        QTest::addColumn<int>("offMs");
        QTest::addColumn<bool>("blank");
        for (const bool backup : {false, true}) {
            const char* file = backup ? "backup" : "project";
            // Off between two asks, and over one ask that goes unanswered.
            for (const int offMs : {100, Channel::kAskEveryMs + 100}) {
                QTest::addRow("%s, off %d ms, a blank one", file, offMs) << backup << offMs << true;
                QTest::addRow("%s, off %d ms, the same one", file, offMs) << backup << offMs << false;
            }
        }
    }
    void swapWithinTwoAsks() {
        QFETCH(bool, backup);
        QFETCH(int, offMs);
        QFETCH(bool, blank);
        Rig rig(false, backup);
        const int savesEach = int(rig.file.projects.size());
        rig.channel->start();
        QVERIFY(rig.until(Channel::State::TakeOff));
        QVERIFY(rig.channel->lastPassed());
        QVERIFY(rig.afterAnAsk());
        const std::size_t statesBefore = rig.states.size();

        rig.unplug();
        rig.line.clock.advance(offMs);
        if (blank)
            rig.plugNew();
        else
            rig.port.unplugged = false;

        if (blank) {
            // The next ask reaches the blank one: written from then on.
            QVERIFY(rig.until(Channel::State::Writing, Channel::kAskEveryMs + Channel::kAskTimeoutMs));
            QVERIFY(rig.until(Channel::State::TakeOff));
            QCOMPARE(int(rig.units.size()), 2);
            QVERIFY(rig.units[1].passed());
            QVERIFY(holdsFile(rig.port.controller, rig.file));
            QCOMPARE(rig.saves(), 2 * savesEach);
            // Straight from the last unit's end to this one's write.
            QCOMPARE(rig.states[statesBefore], Channel::State::Writing);
        }
        // Left attached: never written again, still the unit taken off.
        const int saves = rig.saves();
        rig.line.clock.advance(60000);
        QCOMPARE(rig.channel->state(), Channel::State::TakeOff);
        QCOMPARE(rig.saves(), saves);
        QCOMPARE(int(rig.units.size()), blank ? 2 : 1);
        QCOMPARE(rig.states.size(), statesBefore + (blank ? 2 : 0));
    }

    // A failed unit stays one unit while it is attached, red with its
    // reason: whether what it holds is known from its read-back or only
    // from its first answer, it is never taken for another controller.
    void failedUnitKeepsItsReason_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("an echo with other values") << QStringLiteral("alterEcho");
        QTest::newRow("pulled in the middle of the write") << QStringLiteral("pulled");
    }
    void failedUnitKeepsItsReason() {
        QFETCH(QString, fault);
        Rig rig;
        const bool pulled = fault == QLatin1String("pulled");
        rig.port.faults.alterEcho = !pulled;
        rig.channel->start();
        if (pulled) {
            QVERIFY(rig.line.clock.advanceUntil([&] { return rig.port.received().size() > 20; }));
            rig.unplug();
        }
        QVERIFY(rig.until(Channel::State::TakeOff));
        QCOMPARE(int(rig.units.size()), 1);
        const QString reason = resultSummary(rig.units[0].result);
        QVERIFY(!reason.isEmpty());
        QVERIFY(rig.channel->detail().contains(reason));
        if (pulled) {
            // Taken off: waiting again, and a new one is written.
            QVERIFY(rig.until(Channel::State::WaitingForController, Channel::kSilentAsksForGone * Channel::kAskEveryMs + Channel::kAskTimeoutMs));
            rig.plugNew();
            QVERIFY(rig.until(Channel::State::TakeOff));
            QCOMPARE(int(rig.units.size()), 2);
            QVERIFY(rig.units[1].passed());
            return;
        }
        const std::size_t states = rig.states.size();
        rig.line.clock.advance(60000);
        QCOMPARE(rig.states.size(), states);
        QCOMPARE(rig.channel->state(), Channel::State::TakeOff);
        QVERIFY(rig.channel->detail().contains(reason));
        QCOMPARE(int(rig.units.size()), 1);
    }

    // A unit taken off before its serial number came is forgotten: the
    // channel waits again, a number given now is not taken, and the next
    // unit to arrive carries the next number.
    void takenOffBeforeItsSerial() {
        Rig rig(true);
        QSignalSpy forgotten(rig.channel.get(), &Channel::unitForgotten);
        rig.channel->start();
        QVERIFY(rig.until(Channel::State::WaitingForSerial));
        rig.unplug();
        QVERIFY(rig.until(Channel::State::WaitingForController,
                          Channel::kSilentAsksForGone * Channel::kAskEveryMs + Channel::kAskTimeoutMs));
        QCOMPARE(forgotten.count(), 1);
        rig.channel->giveSerial(QStringLiteral("A1"));
        QCOMPARE(rig.channel->state(), Channel::State::WaitingForController);
        rig.plugNew();
        QVERIFY(rig.until(Channel::State::WaitingForSerial));
        rig.channel->giveSerial(QStringLiteral("B2"));
        QVERIFY(rig.until(Channel::State::TakeOff));
        QCOMPARE(int(rig.units.size()), 1);
        QCOMPARE(rig.units[0].serial, QStringLiteral("B2"));
        QVERIFY(rig.units[0].passed());
        QCOMPARE(rig.saves(), 1);
        QCOMPARE(forgotten.count(), 1);
    }

    // Another controller put on while a unit waits for its number, faster
    // than two asks: the first is forgotten, the second has arrived and
    // waits for the number, which it carries.
    void swappedWhileWaitingForItsSerial() {
        Rig rig(true);
        QSignalSpy forgotten(rig.channel.get(), &Channel::unitForgotten);
        rig.channel->start();
        QVERIFY(rig.until(Channel::State::WaitingForSerial));
        QVERIFY(rig.afterAnAsk());
        const std::size_t states = rig.states.size();
        rig.port.controller = sim::SimController{};
        rig.port.controller.holdHalfWritten(rig.file.projects[0].number);
        QVERIFY(rig.line.clock.advanceUntil([&] { return forgotten.count() == 1; }, Channel::kAskEveryMs + Channel::kAskTimeoutMs));
        QCOMPARE(rig.states.size(), states + 1);
        QCOMPARE(rig.channel->state(), Channel::State::WaitingForSerial);
        rig.channel->giveSerial(QStringLiteral("C3"));
        QVERIFY(rig.until(Channel::State::TakeOff));
        QCOMPARE(int(rig.units.size()), 1);
        QCOMPARE(rig.units[0].serial, QStringLiteral("C3"));
        QVERIFY(rig.units[0].passed());
    }

    // A serial number given while an ask is on the line: the unit is
    // written once that ask has ended, and carries it.
    void serialDuringAnAsk() {
        Rig rig(true);
        rig.channel->start();
        QVERIFY(rig.until(Channel::State::WaitingForSerial));
        QVERIFY(rig.duringAnAsk());
        rig.channel->giveSerial(QStringLiteral("A1234"));
        QCOMPARE(rig.channel->state(), Channel::State::Writing);
        QVERIFY(rig.until(Channel::State::TakeOff));
        QCOMPARE(int(rig.units.size()), 1);
        QCOMPARE(rig.units[0].serial, QStringLiteral("A1234"));
        QVERIFY(rig.units[0].passed());
    }

    // On a station of two channels asked for two units, both waiting for
    // their numbers, the one that waited longest taken off: the number
    // scanned goes to the unit still on the line, and the unit forgotten
    // leaves its place to the next one plugged in.
    void serialGoesToAUnitOnTheLine() {
        QTemporaryDir dir;
        SimLine line;
        SimPort& one = line.add(QStringLiteral("sim1"));
        SimPort& two = line.add(QStringLiteral("sim2"));
        one.unplugged = two.unplugged = true;
        StationFile file;
        file.name = QStringLiteral("line.json");
        file.projects = {sampleProject(3, 6)};
        StationSettings settings;
        settings.ports = {QStringLiteral("sim1"), QStringLiteral("sim2")};
        settings.serials = true;
        settings.units = 2;
        records::RecordStore store;
        QVERIFY(store.open(dir.filePath(QStringLiteral("records.sqlite")), records::RecordStore::Mode::Write));
        Station station(settings, file, store, line.wiring());
        QSignalSpy finished(&station, &Station::finished);
        std::vector<records::Record> recorded;
        QObject::connect(&station, &Station::unitRecorded,
                         [&](const Channel::Unit&, const records::Record& r) { recorded.push_back(r); });
        Channel& first = *station.channels()[0];
        Channel& second = *station.channels()[1];
        const auto until = [&](Channel& c, Channel::State s) {
            return line.clock.advanceUntil([&] { return c.state() == s; });
        };
        station.start();
        one.unplugged = false;
        QVERIFY(until(first, Channel::State::WaitingForSerial));
        two.unplugged = false;
        QVERIFY(until(second, Channel::State::WaitingForSerial));
        one.unplugged = true;
        QVERIFY(until(first, Channel::State::WaitingForController));
        station.addSerial(QStringLiteral("S2"));
        QVERIFY(line.clock.advanceUntil([&] { return recorded.size() == 1; }));
        QCOMPARE(recorded[0].port, QStringLiteral("sim2"));
        QCOMPARE(recorded[0].serial, QStringLiteral("S2"));
        QCOMPARE(recorded[0].outcome, records::Outcome::Pass);
        QCOMPARE(one.received().count(kSave), 0);

        one.controller = sim::SimController{};
        one.unplugged = false;
        QVERIFY(until(first, Channel::State::WaitingForSerial));
        station.addSerial(QStringLiteral("S3"));
        QVERIFY(line.clock.advanceUntil([&] { return finished.count() == 1; }));
        QCOMPARE(int(recorded.size()), 2);
        QCOMPARE(recorded[1].port, QStringLiteral("sim1"));
        QCOMPARE(recorded[1].serial, QStringLiteral("S3"));
        QCOMPARE(one.received().count(kSave), 1);
    }

    // Eight channels, a thousand pluggings: each unit taken off once its
    // channel asks for it, off the line for 0.1 s to 3 s (seeded), and a
    // blank controller put on. Every plugging is exactly one record, every
    // passing unit holds the file, and no channel shows 合格 for a
    // controller that was not written once an ask has reached it.
    void thousandPluggingsOnEightChannels() {
        constexpr int kChannels = 8;
        constexpr int kPluggingsEach = 125;
        constexpr int kLeastOffMs = 100;
        constexpr int kMostOffMs = 3000;
        constexpr int kMostDwellMs = 700;  // the operator's reaching for it
        // From a plug until an ask sent after it has had its whole read-back.
        constexpr std::int64_t kNoticedWithinMs = Channel::kAskEveryMs + Channel::kAskTimeoutMs;

        SimLine line;
        StationFile file;
        file.name = QStringLiteral("line.json");
        file.projects = {sampleProject(3, 6)};
        std::mt19937 random(20240611);
        std::uniform_int_distribution<int> offMs(kLeastOffMs, kMostOffMs);
        std::uniform_int_distribution<int> dwellMs(0, kMostDwellMs);

        // One operator's hands on one port.
        struct Place {
            SimPort* port = nullptr;
            std::unique_ptr<Channel> channel;
            std::unique_ptr<Alarm> hands;
            int plugging = 0;            // this port's pluggings so far
            std::int64_t pluggedAt = 0;  // the last one's
            std::map<int, int> records;  // by plugging
            std::map<int, bool> written;  // by plugging: a passing unit of it ended
        };
        std::vector<Place> places(kChannels);
        QStringList faults;
        const auto check = [&](Place& p, const char* when) {
            const bool showsPassed = p.channel->state() == Channel::State::TakeOff && p.channel->lastPassed();
            if (!showsPassed || p.port->unplugged || p.written[p.plugging]) return;
            if (line.clock.nowMs() - p.pluggedAt <= kNoticedWithinMs) return;
            faults << QStringLiteral("%1 %2 at %3 ms: 合格 shown, plugging %4 not written")
                          .arg(p.channel->location(), QLatin1String(when))
                          .arg(line.clock.nowMs())
                          .arg(p.plugging);
        };
        for (int i = 0; i < kChannels; ++i) {
            Place& p = places[std::size_t(i)];
            const QString location = QStringLiteral("sim%1").arg(i + 1);
            p.port = &line.add(location);
            p.plugging = 1;
            p.channel = std::make_unique<Channel>(location, file, line.wiring());
            p.channel->setRecorder([&p, &file, &faults](const Channel::Unit& unit) {
                ++p.records[p.plugging];
                if (unit.passed()) {
                    p.written[p.plugging] = true;
                    if (!holdsFile(p.port->controller, file))
                        faults << QStringLiteral("%1: passed, plugging %2 does not hold the file").arg(unit.port).arg(p.plugging);
                }
                return QString();
            });
            p.hands = line.clock.alarm([&p, &line, &random, &offMs] {
                if (!p.port->unplugged) {  // taken off, a blank one ready
                    p.port->unplugged = true;
                    p.hands->start(offMs(random));
                    return;
                }
                p.port->controller = sim::SimController{};
                p.port->unplugged = false;
                ++p.plugging;
                p.pluggedAt = line.clock.nowMs();
            });
            QObject::connect(p.channel.get(), &Channel::stateChanged, [&p, &check, &random, &dwellMs](Channel::State s) {
                check(p, "on a change");
                if (s == Channel::State::TakeOff && p.plugging < kPluggingsEach) p.hands->start(dwellMs(random));
            });
        }
        for (Place& p : places) p.channel->start();
        // Every plugging has ended, or something was found wrong.
        const auto over = [&] {
            for (Place& p : places) check(p, "at a step");
            if (!faults.isEmpty()) return true;
            for (const Place& p : places)
                if (p.plugging < kPluggingsEach || p.records.size() < std::size_t(kPluggingsEach)) return false;
            return true;
        };
        QVERIFY(line.clock.advanceUntil(over, std::int64_t(kPluggingsEach) * 20000));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.mid(0, 10).join(QLatin1Char('\n'))));
        int total = 0;
        for (const Place& p : places) {
            QCOMPARE(p.plugging, kPluggingsEach);
            QCOMPARE(int(p.records.size()), kPluggingsEach);
            for (const auto& [plugging, count] : p.records) {
                QVERIFY2(count == 1, qPrintable(QStringLiteral("%1 plugging %2: %3 records")
                                                    .arg(p.channel->location()).arg(plugging).arg(count)));
                QVERIFY(p.written.at(plugging));
            }
            total += int(p.records.size());
        }
        QVERIFY(total >= 1000);
    }

    // Nothing attached: only asks, one every half second, and nothing written.
    void waitingOnlyAsks() {
        Rig rig;
        rig.unplug();
        rig.channel->start();
        rig.line.clock.advance(10 * Channel::kAskEveryMs);
        QCOMPARE(rig.channel->state(), Channel::State::WaitingForController);
        QVERIFY(rig.units.empty());
        QCOMPARE(rig.port.received().size(), 0);  // unplugged: nothing arrives at all
        // Plugged in just after an ask went out: the next ask finds it.
        rig.port.unplugged = false;
        QVERIFY(rig.until(Channel::State::Writing, Channel::kAskEveryMs + Channel::kAskTimeoutMs));
    }

    // A controller that answers a set with other values fails; nothing is
    // saved on it, the failure is recorded and shown with its reason.
    void failingUnit() {
        Rig rig;
        rig.port.faults.alterEcho = true;
        rig.channel->start();
        QVERIFY(rig.until(Channel::State::TakeOff));
        QCOMPARE(int(rig.units.size()), 1);
        QVERIFY(!rig.units[0].passed());
        QVERIFY(!rig.units[0].cancelled());
        QCOMPARE(rig.saves(), 0);
        QVERIFY(!rig.channel->lastPassed());
        QVERIFY(rig.channel->detail().startsWith(QStringLiteral("不合格")));
    }

    // The adapter pulled out and put back: the port is tried every two
    // seconds and the channel carries on where it was.
    void portLostAndBack() {
        Rig rig;
        rig.unplug();
        rig.channel->start();
        rig.line.clock.advance(Channel::kAskEveryMs);
        rig.port.held = true;  // gone: opening it fails
        rig.port.hangUp();
        QVERIFY(rig.until(Channel::State::PortLost, 1));
        rig.line.clock.advance(3 * Channel::kReopenEveryMs);
        QCOMPARE(rig.channel->state(), Channel::State::PortLost);
        rig.port.held = false;
        rig.port.unplugged = false;
        QVERIFY(rig.until(Channel::State::WaitingForController, Channel::kReopenEveryMs));
        QVERIFY(rig.until(Channel::State::TakeOff));
        QCOMPARE(rig.saves(), 1);
        QVERIFY(rig.units[0].passed());
    }

    // Stopped in the middle of a unit: it ends as a cancelled transfer,
    // recorded so, and SaveProject is never sent.
    void stopMidUnit() {
        Rig rig;
        QSignalSpy stopped(rig.channel.get(), &Channel::stopped);
        rig.channel->start();
        QVERIFY(rig.line.clock.advanceUntil([&] { return rig.port.received().size() > 20; }));
        QCOMPARE(rig.channel->state(), Channel::State::Writing);
        rig.channel->stop();
        QVERIFY(rig.line.clock.advanceUntil([&] { return stopped.count() == 1; }));
        QCOMPARE(int(rig.units.size()), 1);
        QVERIFY(rig.units[0].cancelled());
        QCOMPARE(rig.saves(), 0);
        QCOMPARE(rig.channel->state(), Channel::State::Stopped);
        const int sent = rig.port.received().size();
        QVERIFY(!rig.line.clock.advanceUntil([&] { return rig.port.received().size() > sent; }));
    }

    // A unit that cannot be recorded stops the channel, which says why.
    void unrecordedStopsTheChannel() {
        Rig rig;
        rig.recordError = QStringLiteral("无法写入生产记录");
        QSignalSpy stopped(rig.channel.get(), &Channel::stopped);
        rig.channel->start();
        QVERIFY(rig.until(Channel::State::Stopped));
        QCOMPARE(stopped.count(), 1);
        QCOMPARE(rig.channel->detail(), rig.recordError);
        rig.plugNew();
        const int sent = rig.port.received().size();
        QVERIFY(!rig.line.clock.advanceUntil([&] { return rig.port.received().size() > sent; }));
    }

    // With serial numbers asked for, an arrived unit waits for its number
    // and carries it.
    void serialNumberGiven() {
        Rig rig(true);
        rig.channel->start();
        QVERIFY(rig.until(Channel::State::WaitingForSerial));
        rig.line.clock.advance(10000);
        QCOMPARE(rig.channel->state(), Channel::State::WaitingForSerial);
        QCOMPARE(rig.saves(), 0);
        rig.channel->giveSerial(QStringLiteral("A1234"));
        QVERIFY(rig.until(Channel::State::TakeOff));
        QCOMPARE(rig.units[0].serial, QStringLiteral("A1234"));
        QVERIFY(rig.units[0].passed());
    }
};

QTEST_GUILESS_MAIN(TestChannel)
#include "test_channel.moc"
