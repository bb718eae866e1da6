// The command session without a window, against the simulated controller:
// how each command ends for each kind of reply a line can bring, the busy
// rule, and the quiet time after a clear.
#include <QSignalSpy>

#include "link/serial_link.h"
#include "protocol/frame.h"
#include "session/messages.h"
#include "session/probe.h"
#include "session/session.h"
#include "sim.h"

using namespace harness;
using namespace stepper;

Q_DECLARE_METATYPE(stepper::CommandFrame)
Q_DECLARE_METATYPE(stepper::Outcome)
Q_DECLARE_METATYPE(QList<QStringList>)

namespace {

// Sends one frame and waits for its end.
std::optional<CommandEnd> runOne(Session& s, const CommandFrame& frame, int timeoutMs) {
    std::optional<CommandEnd> end;
    auto c = QObject::connect(&s, &Session::commandEnded, [&](const CommandEnd& e) { end = e; });
    if (s.send(frame, timeoutMs) != Session::Send::Sent) return std::nullopt;
    Sim::waitFor([&] { return end.has_value(); }, timeoutMs + 3000);
    QObject::disconnect(c);
    return end;
}

}  // namespace

class TestSession : public QObject {
    Q_OBJECT
private slots:
    void outcomes_data() {
        QTest::addColumn<QStringList>("simOptions");
        QTest::addColumn<CommandFrame>("frame");
        QTest::addColumn<Outcome>("outcome");
        const CommandFrame set = frameSetRunDistance(40000, 3);
        const CommandFrame read = frameReadProject(2);
        const CommandFrame run = frameRunProject();
        const QStringList none;
        QTest::newRow("set, acknowledged") << none << set << Outcome::Acknowledged;
        QTest::newRow("read, read back") << none << read << Outcome::ReadBack;
        QTest::newRow("set, silent") << QStringList{"--silent", "1"} << set << Outcome::NoReply;
        QTest::newRow("read, silent") << QStringList{"--silent", "1"} << read << Outcome::NoReply;
        QTest::newRow("set, noise first") << QStringList{"--noise", "6"} << set << Outcome::Acknowledged;
        QTest::newRow("read, noise first") << QStringList{"--noise", "6"} << read << Outcome::ReadBack;
        QTest::newRow("set, split 2:5") << QStringList{"--split", "2:5"} << set << Outcome::Acknowledged;
        QTest::newRow("read, split 50:20") << QStringList{"--split", "50:20"} << read << Outcome::ReadBack;
        QTest::newRow("run, paced") << QStringList{"--paced", "1"} << run << Outcome::Acknowledged;
        QTest::newRow("read, paced") << QStringList{"--paced", "1"} << read << Outcome::ReadBack;
        QTest::newRow("read, short") << QStringList{"--short", "100"} << read << Outcome::ShortReadBack;
        QTest::newRow("read, wrong project") << QStringList{"--wrong-project", "1"} << read << Outcome::WrongProject;
        QTest::newRow("clear of a project it lacks") << none << frameClearProject(200) << Outcome::NoReply;
        QTest::newRow("set, echo with other values") << QStringList{"--alter-echo", "1"} << set << Outcome::Mismatch;
    }
    void outcomes() {
        QFETCH(QStringList, simOptions);
        QFETCH(CommandFrame, frame);
        QFETCH(Outcome, outcome);
        Sim sim(simOptions);
        Session session;
        QVERIFY(session.open(sim.device()));
        const auto end = runOne(session, frame, 1000);
        QVERIFY(end);
        QCOMPARE(end->outcome, outcome);
        QCOMPARE(end->frame, frame);
        QVERIFY(!session.busy());
        QCOMPARE(end->ok(), failureMessage(*end).isEmpty());
        if (outcome == Outcome::ReadBack) QCOMPARE(int(end->block[2]), 0);  // project 2 holds nothing yet
        // The session serves the next command as usual.
        QVERIFY(sim.control("set silent 0"));
        QVERIFY(sim.control("set short 0"));
        QVERIFY(sim.control("set wrong-project 0"));
        QVERIFY(sim.control("set alter-echo 0"));
        if (outcome == Outcome::Mismatch)
            QVERIFY2(failureMessage(*end).contains(QStringLiteral("发送 运行距离 = 40000（第3段），应答 运行距离 = 40001（第3段）")),
                     qPrintable(failureMessage(*end)));
        const auto next = runOne(session, frameStopProject(), 1000);
        QVERIFY(next);
        QCOMPARE(next->outcome, Outcome::Acknowledged);
    }

    // A time-out ends at its own deadline, not at the next tick of a poll:
    // the quickest of a few 10 ms time-outs on a silent line ends well before
    // a 50 ms poll could have ended any of them.
    void timeOutEndsAtItsDeadline() {
        Sim sim({"--silent", "1"});
        Session session;
        QVERIFY(session.open(sim.device()));
        constexpr int kTimeoutMs = 10;
        qint64 quickest = std::numeric_limits<qint64>::max();
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer clock;
            clock.start();
            const auto end = runOne(session, frameRunProject(), kTimeoutMs);
            QVERIFY(end);
            QCOMPARE(end->outcome, Outcome::NoReply);
            QVERIFY(clock.elapsed() >= kTimeoutMs);
            quickest = std::min(quickest, clock.elapsed());
        }
        QVERIFY2(quickest < 45, qPrintable(QString::number(quickest)));
    }

    // Abandoning the command on the line ends it at once and closes the port.
    void abandonEndsTheCommandNow() {
        Sim sim({"--silent", "1"});
        Session session;
        QVERIFY(session.open(sim.device()));
        std::optional<CommandEnd> end;
        QObject::connect(&session, &Session::commandEnded, [&](const CommandEnd& e) { end = e; });
        QCOMPARE(session.send(frameRunProject(), 60000), Session::Send::Sent);
        session.abandon();
        QVERIFY(end);
        QCOMPARE(end->outcome, Outcome::PortLost);
        QVERIFY(!session.isOpen());
        QVERIFY(!session.busy());
    }

    void portLostEndsThePendingCommand() {
        Sim sim({"--hangup-after", "1"});
        Session session;
        QSignalSpy lost(&session, &Session::portLost);
        QVERIFY(session.open(sim.device()));
        QCOMPARE(runOne(session, frameRunProject(), 1000)->outcome, Outcome::Acknowledged);
        std::optional<CommandEnd> end;
        QObject::connect(&session, &Session::commandEnded, [&](const CommandEnd& e) { end = e; });
        session.send(frameStopProject(), 3000);
        QVERIFY(lost.wait(3000));
        QVERIFY(end);
        QCOMPARE(end->outcome, Outcome::PortLost);
        QVERIFY(!session.isOpen());
        QVERIFY(!session.busy());
        QCOMPARE(session.send(frameRunProject()), Session::Send::PortClosed);
    }

    // The controller acknowledges a clear at once but erases for 1.5 s: the
    // session is busy, and ends the clear, only once that time is over.
    void busyUntilTheQuietTimeAfterAClearIsOver() {
        Sim sim;
        Session session;
        QVERIFY(session.open(sim.device()));
        QElapsedTimer clock;
        clock.start();
        std::optional<CommandEnd> end;
        qint64 endedAt = -1;
        QObject::connect(&session, &Session::commandEnded, [&](const CommandEnd& e) {
            end = e;
            endedAt = clock.elapsed();
        });
        QCOMPARE(session.send(frameClearAll(1)), Session::Send::Sent);
        QVERIFY(sim.waitForLine(QStringLiteral("tx FF AA AF 01 00 00 00 00 00 00 59")));
        QVERIFY(session.busy());  // the reply is in, the erase goes on
        QCOMPARE(session.send(frameRunProject()), Session::Send::Busy);
        QVERIFY(Sim::waitFor([&] { return end.has_value(); }, 3000));
        QVERIFY(endedAt >= 1490);
        QCOMPARE(end->outcome, Outcome::Acknowledged);
        QCOMPARE(sim.received().size(), 1);  // nothing went out during the wait
        QCOMPARE(session.send(frameRunProject()), Session::Send::Sent);
    }

    // Finding the controller: every candidate asked at once, the ones that
    // answer with a read-back of project 1 named, and no port left open.
    void probe_data() {
        QTest::addColumn<QList<QStringList>>("sims");  // the options of each simulator
        QTest::addColumn<int>("found");
        const QStringList controller;
        const QStringList silent{"--silent", "1"};
        const QStringList other{"--wrong-project", "1"};
        QTest::newRow("one among a silent line and another device")
            << QList<QStringList>{silent, controller, other} << 1;
        QTest::newRow("none") << QList<QStringList>{silent, other} << 0;
        QTest::newRow("two") << QList<QStringList>{controller, silent, controller} << 2;
    }
    void probe() {
        QFETCH(QList<QStringList>, sims);
        QFETCH(int, found);
        std::vector<std::unique_ptr<Sim>> running;
        QStringList locations;
        for (const QStringList& options : sims) {
            running.push_back(std::make_unique<Sim>(options));
            locations << running.back()->device();
        }
        Session holder;  // a port another program holds
        Sim held;
        QVERIFY(holder.open(held.device()));
        locations << held.device() << QStringLiteral("/dev/no-such-port");

        Probe probe;
        QSignalSpy done(&probe, &Probe::finished);
        probe.start(locations);
        QVERIFY(done.wait(10000));
        const auto results = done.first().first().value<std::vector<ProbeResult>>();
        QCOMPARE(int(results.size()), locations.size());
        int controllers = 0;
        for (std::size_t i = 0; i < running.size(); ++i) {
            const bool isController = sims[int(i)].isEmpty();
            QCOMPARE(results[i].verdict == ProbeResult::Verdict::Controller, isController);
            controllers += isController;
            // Reads of project 1 and nothing else; a silent line is asked once more.
            QVERIFY(running[i]->received().size() <= Probe::kAsks);
            for (const QString& frame : running[i]->received()) QVERIFY(frame.startsWith(QLatin1String("FF AA AE 01")));
        }
        QCOMPARE(controllers, found);
        QCOMPARE(results[running.size()].verdict, ProbeResult::Verdict::Busy);
        QCOMPARE(results[running.size() + 1].verdict, ProbeResult::Verdict::OpenFailed);
        // Every port it opened is free again.
        for (const auto& sim : running) {
            Session again;
            QVERIFY2(again.open(sim->device()), qPrintable(sim->device()));
        }
    }

    void refusesWhatItCanNotSend() {
        Session session;
        QCOMPARE(session.send(frameRunProject()), Session::Send::PortClosed);
        QSerialPort::SerialPortError error = QSerialPort::NoError;
        QString text;
        QVERIFY(!session.open(QStringLiteral("/dev/no-such-port"), &error, &text));
        QCOMPARE(error, QSerialPort::DeviceNotFoundError);
        QVERIFY(openFailedMessage(QStringLiteral("/dev/no-such-port"), error, text).startsWith(QStringLiteral("找不到串口")));
        QVERIFY(!SerialLink::heldByAnotherProgram(error, QStringLiteral("/dev/no-such-port")));
    }

    // A frame that carries no command of the catalogue is refused, not sent
    // as some command: the controller sees only the command sent after it.
    void refusesAFrameThatIsNoCommand() {
        Sim sim;
        Session session;
        QVERIFY(session.open(sim.device()));
        CommandFrame unknownCode = frameRunProject();
        unknownCode[2] = 0x55;
        writeChecksum(unknownCode);
        CommandFrame unknownSubCode = frameSetOutput(1, 1);
        unknownSubCode[3] = 0x0A;
        writeChecksum(unknownSubCode);
        for (const CommandFrame& f : {unknownCode, unknownSubCode}) {
            QCOMPARE(session.send(f), Session::Send::NotACommand);
            QVERIFY(!session.busy());
            QVERIFY(!session.pending());
        }
        const std::optional<CommandEnd> marker = runOne(session, frameRunProject(), 1000);
        QVERIFY(marker);
        QCOMPARE(marker->outcome, Outcome::Acknowledged);
        QCOMPARE(marker->command, Command::RunProject);
        QVERIFY(sim.waitForReceived(1));
        QCOMPARE(sim.received(), QStringList{QString::fromStdString(toHex(frameRunProject()))});
    }

    // A port another program holds is told from one that is missing, and
    // freed it opens.
    void portHeldByAnotherProgramIsRecognised() {
        Sim sim;
        auto other = std::make_unique<QSerialPort>(sim.device());
        QVERIFY2(other->open(QIODevice::ReadWrite), qPrintable(other->errorString()));
        Session session;
        QSerialPort::SerialPortError error = QSerialPort::NoError;
        QString text;
        QVERIFY(!session.open(sim.device(), &error, &text));
        QVERIFY2(SerialLink::heldByAnotherProgram(error, sim.device()), qPrintable(text));
        QVERIFY(openFailedMessage(sim.device(), error, text).contains(QStringLiteral("已被其他程序占用")));
        other.reset();
        QVERIFY(session.open(sim.device(), &error, &text));
    }
};

QTEST_GUILESS_MAIN(TestSession)
#include "test_session.moc"
