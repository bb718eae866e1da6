// The desk without any window (this test links no widgets), against the
// simulated controller in process, on the line's virtual clock: a whole
// project written, verified and read back;
// the busy rule's refusals with their reasons; a cancel that leaves the
// save unsent; the states and ends a station would follow.
#include <QSignalSpy>
#include <QtTest>

#include "model/commands.h"
#include "frame_oracle.h"
#include "session/desk.h"

#include "sample_project.h"
#include "sim_line.h"

using namespace harness;
using namespace stepper;

namespace {

// "FF AA 0A": how the simulator's line of a frame of `command` begins.
QString headOf(Command command) {
    const std::size_t count = commandParams(command).size();
    std::vector<std::int64_t> values(count, 1);
    const auto frame = buildFrame(command, values, commandInfo(command).segmentAddressed ? 1 : 0);
    return frame ? QString::fromStdString(toHex(*frame)).left(8) : QStringLiteral("(no frame)");
}

QString hexOf(const CommandFrame& frame) { return QString::fromStdString(toHex(frame)); }

CommandFrame frameOf(Command command, const std::vector<std::int64_t>& values = {}) {
    return buildFrame(command, values).value_or(CommandFrame{});
}

// The simulated controller and a desk on it; what the desk says is recorded.
struct Bench {
    LineSim sim;
    Desk desk;
    QStringList messages;
    QList<Desk::State> states;
    bool opened = false;

    explicit Bench(const QStringList& simOptions = {}, bool open = true) : sim(simOptions), desk(sim.line.wiring()) {
        QObject::connect(&desk, &Desk::message, [this](const Wording& m) { messages << m.text(); });
        QObject::connect(&desk, &Desk::stateChanged, [this](Desk::State s) { states << s; });
        if (open) opened = !sim.device().isEmpty() && desk.open(sim.device());
    }
    bool waitTransfer(int ms = 10000) {
        return sim.waitFor([this] { return !desk.transferRunning(); }, ms);
    }
    bool waitIdle(int ms = 3000) {
        return sim.waitFor([this] { return desk.state() == Desk::State::Idle; }, ms);
    }
    // What the controller received after the first `from` frames, up to a
    // run command sent now through the desk as a marker, once time has run
    // past every deadline: all that was sent before it has arrived once the
    // marker has.
    QStringList receivedBeforeMarker(int from) {
        if (!sim.settle()) return {QStringLiteral("(the line never settled)")};
        if (!desk.isOpen() && !desk.open(sim.device())) return {QStringLiteral("(the port would not open)")};
        if (!desk.send(frameOf(Command::RunProject))) return {QStringLiteral("(the marker was refused)")};
        const QString run = headOf(Command::RunProject);
        const auto markerIn = [&] {
            const QStringList received = sim.received().mid(from);
            return std::any_of(received.begin(), received.end(), [&](const QString& f) { return f.startsWith(run); });
        };
        if (!sim.waitFor(markerIn, 3000)) return {QStringLiteral("(the marker never arrived)")};
        QStringList sent = sim.received().mid(from);
        sent.removeLast();
        return sent;
    }
};

}  // namespace

class TestDesk : public QObject {
    Q_OBJECT
private slots:
    // Written, the controller is shown to hold it; a verify then finds it
    // so, and finds the one value changed since; a read brings it back whole.
    void writeVerifyRead() {
        Bench b;
        QVERIFY(b.opened);
        QSignalSpy finished(&b.desk, &Desk::transferFinished);
        QSignalSpy setUp(&b.desk, &Desk::projectBeingSetUpChanged);
        QSignalSpy ends(&b.desk, &Desk::commandEnded);
        std::vector<Project> read;
        QObject::connect(&b.desk, &Desk::projectRead, [&](const Project& p) { read.push_back(p); });
        const Project project = sampleProject(3, 15);

        QVERIFY(b.desk.write(project));
        QCOMPARE(b.desk.state(), Desk::State::Transfer);
        QCOMPARE(b.desk.job(), Desk::Job::Write);
        QVERIFY(b.waitTransfer());
        QCOMPARE(finished.size(), 1);
        const TransferResult& written = b.desk.lastResult();
        QCOMPARE(written.status, TransferResult::Status::Done);
        QVERIFY(written.saveSent);
        QVERIFY(written.verified);
        // Every command, then the read that shows the controller holds them.
        QCOMPARE(b.sim.received().size(), written.commandsSent);
        QVERIFY(b.sim.received().last().startsWith(headOf(Command::ReadProject)));
        QCOMPARE(b.desk.projectBeingSetUp().value_or(0), 3);
        QCOMPARE(setUp.size(), 1);

        Project changed = project;
        changed.segments[4].runDistance = 123;
        QVERIFY(b.desk.verify(changed));
        QVERIFY(b.waitTransfer());
        QCOMPARE(b.desk.lastResult().status, TransferResult::Status::Differences);
        QCOMPARE(b.desk.lastResult().differences.size(), std::size_t(1));
        QCOMPARE(b.desk.lastResult().differences.front().segment, 5);
        QCOMPARE(b.desk.lastResult().differences.front().param, Param::RunDistance);

        QVERIFY(b.desk.read(3));
        QVERIFY(b.waitTransfer());
        QCOMPARE(b.desk.lastResult().status, TransferResult::Status::Done);
        QCOMPARE(read.size(), std::size_t(1));  // the read only: a write's or a verify's read-back is theirs
        QVERIFY(differences(project, read.front()).empty());

        // A transfer's commands are its own; how it went is its result, not a message.
        QCOMPARE(ends.size(), 0);
        QVERIFY2(b.messages.isEmpty(), qPrintable(b.messages.join('|')));
        QCOMPARE(b.desk.state(), Desk::State::Idle);
        QCOMPARE(b.states.last(), Desk::State::Idle);
        QVERIFY(b.states.contains(Desk::State::Transfer));
    }

    // Nothing starts while the port is closed, a command is on the line or
    // a transfer runs: every action is refused with the same reason, said
    // once for each, and nothing of them reaches the controller.
    void busyRuleRefusesWithItsReason_data() {
        QTest::addColumn<QString>("blocker");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QStringList>("sentBefore");
        const CommandFrame read2 = frameOf(Command::ReadProject, {2});
        const CommandFrame read1 = frameOf(Command::ReadProject, {1});
        QTest::newRow("port closed") << "closed" << Desk::portClosedMessage() << QStringList();
        QTest::newRow("a command on the line") << "command" << Desk::busyMessage() << QStringList{hexOf(read2)};
        QTest::newRow("a transfer running") << "transfer" << Desk::busyMessage() << QStringList{hexOf(read1)};
    }
    void busyRuleRefusesWithItsReason() {
        QFETCH(QString, blocker);
        QFETCH(QString, reason);
        QFETCH(QStringList, sentBefore);
        Bench b({}, blocker != QLatin1String("closed"));
        QVERIFY(!b.sim.device().isEmpty());
        if (blocker == QLatin1String("command")) QVERIFY(b.desk.send(frameOf(Command::ReadProject, {2})));
        if (blocker == QLatin1String("transfer")) QVERIFY(b.desk.read(1));
        QVERIFY(b.messages.isEmpty());

        QCOMPARE(b.desk.refusal(), reason);
        const Project project = sampleProject(4, 2);
        QVERIFY(!b.desk.send(frameOf(Command::StopProject)));
        QVERIFY(!b.desk.read(5));
        QVERIFY(!b.desk.write(project));
        QVERIFY(!b.desk.write(project, true));
        QVERIFY(!b.desk.verify(project));
        QVERIFY(!b.desk.backup());
        QVERIFY(!b.desk.restore({project}));
        QCOMPARE(b.messages, QStringList(7, reason));
        // A refused write sets nothing up.
        QVERIFY(!b.desk.projectBeingSetUp());

        // Once what blocked is over, only the closed port still refuses.
        QVERIFY(b.waitTransfer());
        QVERIFY(b.sim.waitFor([&] { return !b.desk.pending(); }, 3000));
        QCOMPARE(b.desk.refusal(), blocker == QLatin1String("closed") ? reason : QString());
        QCOMPARE(b.receivedBeforeMarker(0), sentBefore);
        QCOMPARE(b.messages.size(), 7);
    }

    // A cancel stops after the command on the line: the save never goes out,
    // and the desk is free again at once.
    void cancelLeavesTheSaveUnsent() {
        Bench b({"--paced", "1"});
        QVERIFY(b.opened);
        QVERIFY(b.desk.write(sampleProject(3, 15)));
        QVERIFY(b.sim.waitForReceived(10, 5000));
        b.desk.cancel();
        QVERIFY(b.waitTransfer());
        const TransferResult& r = b.desk.lastResult();
        QCOMPARE(r.status, TransferResult::Status::Cancelled);
        QVERIFY(!r.saveSent);
        QVERIFY(r.unsavedWrites);
        QCOMPARE(b.desk.state(), Desk::State::Idle);
        const QStringList sent = b.receivedBeforeMarker(0);
        QCOMPARE(sent.size(), r.commandsSent);
        QVERIFY(sent.size() >= 10);
        const QString save = headOf(Command::SaveProject);
        QVERIFY(std::none_of(sent.begin(), sent.end(), [&](const QString& f) { return f.startsWith(save); }));
        QVERIFY2(b.messages.isEmpty(), qPrintable(b.messages.join('|')));
    }

    // One command of our own: the states it passes, its end, and a SetProject
    // acknowledged naming the project being set up. A command that fails is
    // said; the port going away is said once and closes the desk.
    void oneCommandStatesAndEnds() {
        Bench b({"--hangup-after", "2"}, false);
        QVERIFY(!b.sim.device().isEmpty());
        QCOMPARE(b.desk.state(), Desk::State::PortClosed);
        QSignalSpy opened(&b.desk, &Desk::portOpened);
        QSignalSpy closed(&b.desk, &Desk::portClosed);
        QSignalSpy ends(&b.desk, &Desk::commandEnded);
        QSignalSpy setUp(&b.desk, &Desk::projectBeingSetUpChanged);
        QVERIFY(b.desk.open(b.sim.device()));
        QCOMPARE(opened.size(), 1);

        QVERIFY(b.desk.send(frameOf(Command::SetProject, {7, 3})));
        QCOMPARE(b.desk.state(), Desk::State::Command);
        QCOMPARE(b.desk.pending(), std::optional<Command>(Command::SetProject));
        QVERIFY(b.waitIdle());
        QCOMPARE(ends.size(), 1);
        QCOMPARE(ends.first().first().value<CommandEnd>().outcome, Outcome::Acknowledged);
        QCOMPARE(setUp.size(), 1);
        QCOMPARE(b.desk.projectBeingSetUp().value_or(0), 7);
        const QList<Desk::State> expected{Desk::State::Idle, Desk::State::Command, Desk::State::Idle};
        QCOMPARE(b.states, expected);

        // The second command is answered, then the line hangs up.
        QVERIFY(b.desk.send(frameOf(Command::SaveProject)));
        QVERIFY(b.sim.waitFor([&] { return !b.desk.isOpen(); }, 3000));
        QCOMPARE(closed.size(), 1);
        QCOMPARE(b.desk.state(), Desk::State::PortClosed);
        QCOMPARE(b.messages.size(), 1);
        QVERIFY2(b.messages.first().contains(QStringLiteral("串口连接已断开")), qPrintable(b.messages.first()));
        QCOMPARE(b.desk.refusal(), Desk::portClosedMessage());
    }
};

QTEST_GUILESS_MAIN(TestDesk)
#include "test_desk.moc"
