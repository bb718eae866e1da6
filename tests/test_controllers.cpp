// The program's controllers without any window: one desk on a device, the
// holder named to a second desk that asks for it, taken over while idle,
// waited for while busy, freed by a close; and what the controller holds as
// the desk mirrors it, field by field beside the controller itself, after a
// read, a set and a verify. On the in-process line and its virtual clock,
// and on stepper-sim's pseudo-terminal for names that lead to one device.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "model/commands.h"
#include "model/parameter_block.h"
#include "session/controllers.h"
#include "session/desk.h"

#include "sample_project.h"
#include "sim.h"
#include "sim_line.h"

using namespace harness;
using namespace stepper;

namespace {

CommandFrame frameOf(Command command, const std::vector<std::int64_t>& values, int segment = 0) {
    return buildFrame(command, values, segment).value_or(CommandFrame{});
}

// Two desks of one program on the in-process line, what each says recorded.
struct Program {
    LineSim sim;
    Controllers controllers{sim.line.wiring()};
    std::unique_ptr<Desk> window = controllers.newDesk(QStringLiteral("主窗口"));
    std::unique_ptr<Desk> records = controllers.newDesk(QStringLiteral("生产记录"));
    QStringList windowSaid;
    QStringList recordsSaid;
    Program() {
        QObject::connect(window.get(), &Desk::message, [this](const Wording& m) { windowSaid << m.text(); });
        QObject::connect(records.get(), &Desk::message, [this](const Wording& m) { recordsSaid << m.text(); });
    }
    bool idle(Desk& desk) {
        return sim.waitFor([&] { return desk.state() == Desk::State::Idle; }, 10000);
    }
};

// Every field the controller holds of `number` beside the desk's mirror of
// it: one line for each that differs or is not known.
QStringList unlike(const Held& held, int number, const sim::ProjectBlock& controller) {
    ParameterBlock block{};
    std::copy(controller.begin(), controller.end(), block.begin());
    QStringList out;
    for (int segment = 0; segment <= kMaxSegments; ++segment) {
        const std::size_t base = segment == 0 ? 0 : segmentOffset(segment);
        for (const BlockField& f : segment == 0 ? kHeaderFields : kSegmentFields) {
            const auto mirrored = held.value(number, segment, f.param);
            const std::int64_t holds = blockValue(block, base + f.offset, f.kind);
            if (mirrored != holds)
                out << QStringLiteral("segment %1 param %2: mirrored %3, holds %4")
                           .arg(segment)
                           .arg(int(f.param))
                           .arg(mirrored ? QString::number(*mirrored) : QStringLiteral("unknown"))
                           .arg(holds);
        }
    }
    return out;
}

// Puts a project straight into the controller, as if set up long before.
void putIntoController(sim::SimController& controller, const Project& project) {
    for (const WriteStep& step : writeSteps(project)) controller.onFrame(step.frame);
}

}  // namespace

class TestControllers : public QObject {
    Q_OBJECT
private slots:
    // ---- One desk on a device ------------------------------------------------

    // A second desk of the program is told which of its holders has the
    // port; the port the holder has open stays open and its own.
    void aHeldPortIsNamedByItsHolder() {
        Program p;
        QVERIFY(p.window->open(p.sim.device()));
        QVERIFY(!p.records->open(p.sim.device()));
        QCOMPARE(p.recordsSaid, QStringList{QStringLiteral("主窗口正在使用 sim1")});
        QVERIFY(!p.records->isOpen());
        QVERIFY(p.window->isOpen());
        QCOMPARE(p.controllers.holderOf(p.sim.device()), p.window.get());
        QVERIFY(p.windowSaid.isEmpty());
    }

    // Closed by its holder, the port is free: a second desk's request opens it.
    void aClosedPortOpensForTheNextDesk() {
        Program p;
        QVERIFY(p.window->open(p.sim.device()));
        p.window->close();
        QCOMPARE(p.controllers.holderOf(p.sim.device()), nullptr);
        QVERIFY(p.records->open(p.sim.device()));
        QVERIFY(p.recordsSaid.isEmpty());
        QVERIFY(!p.window->open(p.sim.device()));
        QCOMPARE(p.windowSaid, QStringList{QStringLiteral("生产记录正在使用 sim1")});
    }

    // While the holder is idle its port may be taken over: the holder is
    // closed and told who has it. While a command of its own is on the
    // line, the asker waits.
    void takenOverWhileIdleWaitedForWhileBusy() {
        Program p;
        QVERIFY(p.window->open(p.sim.device()));
        QVERIFY(p.window->send(frameOf(Command::RunProject, {})));
        QVERIFY(!p.records->takeOver(p.sim.device()));
        QCOMPARE(p.recordsSaid, QStringList{QStringLiteral("主窗口正在使用 sim1，请等它完成后再试")});
        QVERIFY(p.window->isOpen());

        QVERIFY(p.idle(*p.window));
        QSignalSpy handed(p.window.get(), &Desk::handedOver);
        QVERIFY(p.records->takeOver(p.sim.device()));
        QVERIFY(p.records->isOpen());
        QVERIFY(!p.window->isOpen());
        QCOMPARE(handed.size(), 1);
        QCOMPARE(handed.first().at(0).toString(), QStringLiteral("sim1"));
        QCOMPARE(handed.first().at(1).toString(), QStringLiteral("生产记录"));
        // The records' desk now drives the line.
        const int before = p.sim.received().size();
        QVERIFY(p.records->send(frameOf(Command::RunProject, {})));
        QVERIFY(p.sim.waitForReceived(before + 1));
    }

    // Names that lead to one device are one device: a symbolic link to the
    // pseudo-terminal a desk has open is refused as this program's, where
    // Qt's lock file, keyed by the name, would let it open a second time.
    void aLinkToAHeldDeviceIsTheSameDevice() {
        QTemporaryDir dir;
        const QString link = dir.filePath(QStringLiteral("controller"));
        Sim sim({"--link", link});
        QVERIFY(!sim.device().isEmpty());
        Controllers controllers;
        auto window = controllers.newDesk(QStringLiteral("主窗口"));
        auto channel = controllers.newDesk(QStringLiteral("工位 通道 1"));
        QStringList said;
        QObject::connect(channel.get(), &Desk::message, [&](const Wording& m) { said << m.text(); });
        QVERIFY(window->open(sim.device()));
        QVERIFY(!channel->open(link));
        QCOMPARE(said, QStringList{QStringLiteral("主窗口正在使用 %1").arg(link)});
        QCOMPARE(Controllers::deviceOf(link), Controllers::deviceOf(sim.device()));
    }

    // ---- What the controller holds ------------------------------------------------

    // Nothing is known before the first read; a read brings every field; an
    // acknowledged set changes its own; a verify brings what the controller
    // holds, also a value changed behind the desk's back.
    void theMirrorFollowsReadSetAndVerify() {
        Program p;
        const Project project = sampleProject(3, 6);
        putIntoController(p.sim.port.controller, project);
        Desk& desk = *p.window;
        QVERIFY(desk.open(p.sim.device()));
        QVERIFY(!desk.held().project(3));
        QVERIFY(!desk.held().value(3, 0, Param::Microsteps));

        QSignalSpy changed(&desk.held(), &Held::changed);
        QVERIFY(desk.read(3));
        QVERIFY(p.idle(desk));
        QCOMPARE(unlike(desk.held(), 3, p.sim.port.controller.project(3)), QStringList());
        QVERIFY(desk.held().project(3));
        QVERIFY(differences(project, *desk.held().project(3)).empty());
        QVERIFY(changed.contains(QVariantList{3}));

        // A set goes to the project being set up, known once its SetProject
        // was acknowledged.
        QVERIFY(desk.send(frameOf(Command::SetProject, {3, 6})));
        QVERIFY(p.idle(desk));
        QVERIFY(desk.send(frameOf(Command::SetAccelAndSpeed, {1200, 460}, 2)));
        QVERIFY(p.idle(desk));
        QCOMPARE(desk.held().value(3, 2, Param::RunSpeedRpm), std::optional<std::int64_t>(460));
        QCOMPARE(unlike(desk.held(), 3, p.sim.port.controller.project(3)), QStringList());

        // Changed behind the desk's back, then verified: the mirror holds
        // what the controller does.
        p.sim.port.controller.onFrame(frameOf(Command::SetRunDistance, {777}, 5));
        QVERIFY(!unlike(desk.held(), 3, p.sim.port.controller.project(3)).isEmpty());
        QVERIFY(desk.verify(project));
        QVERIFY(p.idle(desk));
        QCOMPARE(desk.lastResult().status, TransferResult::Status::Differences);
        QCOMPARE(unlike(desk.held(), 3, p.sim.port.controller.project(3)), QStringList());
        QCOMPARE(desk.held().value(3, 5, Param::RunDistance), std::optional<std::int64_t>(777));
    }

    // What no acknowledgment tells stays unknown: a set before any
    // SetProject (the controller's project is not known), a set that got no
    // reply, everything once the port closes; a clear makes its project
    // known as zero.
    void whatNoAcknowledgmentTellsStaysUnknown() {
        Program p;
        Desk& desk = *p.window;
        QVERIFY(desk.open(p.sim.device()));
        QVERIFY(desk.send(frameOf(Command::SetRunDistance, {500}, 1)));
        QVERIFY(p.idle(desk));
        for (int n = 1; n <= 15; ++n) QVERIFY(!desk.held().value(n, 1, Param::RunDistance));

        QVERIFY(desk.send(frameOf(Command::ClearProject, {4})));
        QVERIFY(p.idle(desk));
        QCOMPARE(unlike(desk.held(), 4, p.sim.port.controller.project(4)), QStringList());

        QVERIFY(desk.send(frameOf(Command::SetProject, {4, 2})));
        QVERIFY(p.idle(desk));
        QCOMPARE(desk.held().value(4, 0, Param::SegmentCount), std::optional<std::int64_t>(2));
        QVERIFY(p.sim.control(QStringLiteral("set silent 1")));
        QVERIFY(desk.send(frameOf(Command::SetDelay, {900}, 2)));
        QVERIFY(p.idle(desk));
        QVERIFY(!desk.held().value(4, 2, Param::DelayMs));
        QCOMPARE(desk.held().value(4, 2, Param::StopPort), std::optional<std::int64_t>(0));

        desk.close();
        QVERIFY(!desk.held().value(4, 0, Param::SegmentCount));
    }
};

QTEST_MAIN(TestControllers)
#include "test_controllers.moc"
