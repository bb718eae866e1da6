// A station's channel on the in-process line and a virtual clock: a unit
// written and verified once for each time a controller is plugged in, a
// failing unit, a port that goes away and comes back, a stop in the middle
// of a unit, and a record that cannot be kept.
#include <QSignalSpy>
#include <QtTest>

#include "model/commands.h"
#include "frame_oracle.h"
#include "model/project.h"
#include "sample_project.h"
#include "sim_line.h"
#include "station/channel.h"

using namespace harness;
using namespace stepper;

namespace {

QString hexOf(Command command, const std::vector<std::int64_t>& values) {
    return QString::fromStdString(toHex(*buildFrame(command, values)));
}
const QString kSave = hexOf(Command::SaveProject, {});

// One channel on one controller, its units as recorded.
struct Rig {
    SimLine line;
    SimPort& port = line.add();
    StationFile file;
    std::unique_ptr<Channel> channel;
    std::vector<Channel::Unit> units;
    QString recordError;  // what the recorder answers
    std::vector<Channel::State> states;

    explicit Rig(bool serials = false) {
        file.name = QStringLiteral("line.json");
        file.projects = {sampleProject(3, 15)};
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
