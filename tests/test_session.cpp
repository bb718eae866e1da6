// The command session without a window. On the in-process controller and a
// virtual clock: how each command ends for each kind of reply a line can
// bring, and when, to the millisecond; the busy rule; the quiet time after a
// clear; finding the controller. Over a real pseudo-terminal with
// stepper-sim: what only a real port shows (opening, a busy or missing port,
// a hang-up).
#include <QLibraryInfo>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTranslator>
#include <unistd.h>

#include "frame_oracle.h"
#include "session/messages.h"
#include "session/probe.h"
#include "session/session.h"
#include "sim.h"
#include "sim_line.h"

using namespace harness;
using namespace stepper;

Q_DECLARE_METATYPE(stepper::CommandFrame)
Q_DECLARE_METATYPE(stepper::Outcome)
Q_DECLARE_METATYPE(harness::Faults)
Q_DECLARE_METATYPE(stepper::LinkError)

namespace {

// The time on the wire of a frame and its reply of `replyBytes`, in whole
// milliseconds as the virtual clock delivers it.
qint64 roundTripMs(qint64 replyBytes) { return (wireUs(kFrameSize + replyBytes) + 999) / 1000; }
constexpr qint64 kReadBackBytes = kReadBackReplySize;

// A session on one in-process controller.
struct Rig {
    SimLine line;
    SimPort& controller = line.add();
    Session session{line.wiring()};
    std::optional<CommandEnd> end;
    qint64 endedAt = -1;

    Rig() {
        QObject::connect(&session, &Session::commandEnded, [this](const CommandEnd& e) {
            end = e;
            endedAt = line.clock.nowMs();
        });
        session.open(QStringLiteral("sim1"));
    }
    // Sends and lets time run until the command has ended.
    std::optional<CommandEnd> run(const CommandFrame& frame, int timeoutMs = Session::kReplyTimeoutMs) {
        end.reset();
        const qint64 sentAt = line.clock.nowMs();
        if (session.send(frame, timeoutMs) != Session::Send::Sent) return std::nullopt;
        line.clock.advanceUntil([this] { return end.has_value(); });
        endedAt -= sentAt;
        return end;
    }
};

// Sends one frame over a real port and waits for its end.
std::optional<CommandEnd> runOverPort(Session& s, const CommandFrame& frame, int timeoutMs) {
    std::optional<CommandEnd> end;
    auto c = QObject::connect(&s, &Session::commandEnded, [&](const CommandEnd& e) { end = e; });
    if (s.send(frame, timeoutMs) == Session::Send::Sent) Sim::waitFor([&] { return end.has_value(); }, timeoutMs + 3000);
    QObject::disconnect(c);
    return end;
}

Faults with(const std::function<void(Faults&)>& set) {
    Faults f;
    set(f);
    return f;
}

}  // namespace

class TestSession : public QObject {
    Q_OBJECT
private slots:
    // Each outcome, and the millisecond at which the session decides it:
    // an echo once its 11th byte is in, a read-back at its 256th; a silent
    // line, and a read-back that breaks off or names another project (the
    // rest may still come), at the time-out.
    void outcomes_data() {
        QTest::addColumn<Faults>("faults");
        QTest::addColumn<CommandFrame>("frame");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<qint64>("endsAtMs");
        const CommandFrame set = frameSetRunDistance(40000, 3);
        const CommandFrame read = frameReadProject(2);
        const qint64 echo = roundTripMs(kFrameSize);
        const qint64 readBack = roundTripMs(kReadBackBytes);
        constexpr int kTimeout = 1000;
        const Faults none;
        QTest::newRow("set, acknowledged") << none << set << Outcome::Acknowledged << echo;
        QTest::newRow("read, read back") << none << read << Outcome::ReadBack << readBack;
        QTest::newRow("set, silent") << with([](Faults& f) { f.silent = true; }) << set << Outcome::NoReply << qint64(kTimeout);
        QTest::newRow("read, silent") << with([](Faults& f) { f.silent = true; }) << read << Outcome::NoReply << qint64(kTimeout);
        QTest::newRow("set, noise first") << with([](Faults& f) { f.noise = 6; }) << set << Outcome::Acknowledged
                                          << roundTripMs(kFrameSize + 6);
        QTest::newRow("read, noise first") << with([](Faults& f) { f.noise = 6; }) << read << Outcome::ReadBack
                                           << roundTripMs(kReadBackBytes + 6);
        // Two bytes a piece, 5 ms after each other: the last of six pieces
        // comes 25 ms late.
        QTest::newRow("set, split 2:5") << with([](Faults& f) { f.splitBytes = 2, f.splitGapMs = 5; }) << set
                                        << Outcome::Acknowledged << echo + 25;
        QTest::newRow("read, split 50:20") << with([](Faults& f) { f.splitBytes = 50, f.splitGapMs = 20; }) << read
                                           << Outcome::ReadBack << readBack + 100;
        QTest::newRow("read, short") << with([](Faults& f) { f.shortLength = 100; }) << read << Outcome::ShortReadBack
                                     << qint64(kTimeout);
        QTest::newRow("read, wrong project") << with([](Faults& f) { f.wrongProject = true; }) << read
                                             << Outcome::WrongProject << qint64(kTimeout);
        // No reply, and then the quiet time a clear is owed all the same.
        QTest::newRow("clear of a project it lacks")
            << none << frameClearProject(200) << Outcome::NoReply
            << qint64(std::max(kTimeout, commandInfo(Command::ClearProject).waitMs));
        QTest::newRow("set, echo with other values") << with([](Faults& f) { f.alterEcho = true; }) << set
                                                     << Outcome::Mismatch << echo;
    }
    void outcomes() {
        QFETCH(Faults, faults);
        QFETCH(CommandFrame, frame);
        QFETCH(Outcome, outcome);
        QFETCH(qint64, endsAtMs);
        Rig rig;
        rig.controller.faults = faults;
        const auto end = rig.run(frame, 1000);
        QVERIFY(end);
        QCOMPARE(end->outcome, outcome);
        QCOMPARE(end->frame, frame);
        QCOMPARE(rig.endedAt, endsAtMs);
        QVERIFY(!rig.session.busy());
        QCOMPARE(end->ok(), failureMessage(*end).isEmpty());
        if (outcome == Outcome::ReadBack) QCOMPARE(int(end->block[2]), 0);  // project 2 holds nothing yet
        if (outcome == Outcome::Mismatch)
            QVERIFY2(failureMessage(*end).contains(QStringLiteral("发送 运行距离 = 40000（第3段），应答 运行距离 = 40001（第3段）")),
                     qPrintable(failureMessage(*end)));
        // The session serves the next command as usual.
        rig.controller.faults = Faults{};
        const auto next = rig.run(frameStopProject());
        QVERIFY(next);
        QCOMPARE(next->outcome, Outcome::Acknowledged);
        QCOMPARE(rig.line.clock.armed(), 0);
    }

    // The session's one state, from sending to the end of the quiet time.
    void statesInOrder() {
        Rig rig;
        QList<Session::State> seen;
        QObject::connect(&rig.session, &Session::stateChanged, [&](Session::State s) { seen << s; });
        QVERIFY(rig.run(frameClearAll(1)));
        QCOMPARE(seen, (QList<Session::State>{Session::State::AwaitingReply, Session::State::Quiet, Session::State::Idle}));
    }

    // A time-out ends at its own deadline, not at the next tick of a poll.
    void timeOutEndsAtItsDeadline_data() {
        QTest::addColumn<int>("timeoutMs");
        for (int ms : {1, 10, 49, 51, 200}) QTest::addRow("%d ms", ms) << ms;
    }
    void timeOutEndsAtItsDeadline() {
        QFETCH(int, timeoutMs);
        Rig rig;
        rig.controller.faults.silent = true;
        const auto end = rig.run(frameRunProject(), timeoutMs);
        QVERIFY(end);
        QCOMPARE(end->outcome, Outcome::NoReply);
        QCOMPARE(rig.endedAt, qint64(timeoutMs));
    }

    // The controller acknowledges a clear at once but erases for a while:
    // the session is busy, and ends the clear, only once that time is over.
    void busyUntilTheQuietTimeAfterAClearIsOver() {
        Rig rig;
        const int quietMs = commandInfo(Command::ClearAll).waitMs;
        QVERIFY(quietMs > roundTripMs(kFrameSize));
        QCOMPARE(rig.session.send(frameClearAll(1)), Session::Send::Sent);
        rig.line.clock.advance(roundTripMs(kFrameSize));
        QCOMPARE(rig.session.state(), Session::State::Quiet);  // the echo is in, the erase goes on
        rig.line.clock.advance(quietMs - roundTripMs(kFrameSize) - 1);
        QVERIFY(!rig.end);
        QCOMPARE(rig.session.send(frameRunProject()), Session::Send::Busy);
        rig.line.clock.advance(1);
        QVERIFY(rig.end);
        QCOMPARE(rig.end->outcome, Outcome::Acknowledged);
        QCOMPARE(rig.endedAt, qint64(quietMs));
        QCOMPARE(int(rig.controller.received().size()), 1);  // nothing went out during the wait
        QCOMPARE(rig.session.send(frameRunProject()), Session::Send::Sent);
    }

    // Abandoning the command on the line ends it at once and closes the port.
    void abandonEndsTheCommandNow() {
        Rig rig;
        rig.controller.faults.silent = true;
        QCOMPARE(rig.session.send(frameRunProject(), 60000), Session::Send::Sent);
        rig.line.clock.advance(100);
        rig.session.abandon();
        QVERIFY(rig.end);
        QCOMPARE(rig.end->outcome, Outcome::PortLost);
        QVERIFY(!rig.session.isOpen());
        QVERIFY(!rig.session.busy());
        QCOMPARE(rig.line.clock.armed(), 0);
    }

    // The line hangs up with the reply to the first command: the second ends
    // as a lost port, and the session sends nothing more.
    void portLostEndsThePendingCommand() {
        Rig rig;
        QSignalSpy lost(&rig.session, &Session::portLost);
        QCOMPARE(rig.run(frameRunProject())->outcome, Outcome::Acknowledged);
        rig.controller.faults.silent = true;
        QCOMPARE(rig.session.send(frameStopProject(), 3000), Session::Send::Sent);
        rig.end.reset();
        rig.controller.hangUp();
        QVERIFY(rig.line.clock.advanceUntil([&] { return !lost.isEmpty(); }, 0));
        QVERIFY(rig.end);
        QCOMPARE(rig.end->outcome, Outcome::PortLost);
        QVERIFY(!rig.session.isOpen());
        QVERIFY(!rig.session.busy());
        QCOMPARE(rig.session.send(frameRunProject()), Session::Send::PortClosed);
    }

    // A frame that carries no command of the catalogue is refused, not sent
    // as some command: the controller sees only the command sent after it.
    void refusesAFrameThatIsNoCommand() {
        Rig rig;
        CommandFrame unknownCode = frameRunProject();
        unknownCode[2] = 0x55;
        writeChecksum(unknownCode);
        CommandFrame unknownSubCode = frameSetOutput(1, 1);
        unknownSubCode[3] = 0x0A;
        writeChecksum(unknownSubCode);
        for (const CommandFrame& f : {unknownCode, unknownSubCode}) {
            QCOMPARE(rig.session.send(f), Session::Send::NotACommand);
            QVERIFY(!rig.session.busy());
            QVERIFY(!rig.session.pending());
        }
        const auto marker = rig.run(frameRunProject());
        QVERIFY(marker);
        QCOMPARE(marker->command, Command::RunProject);
        QCOMPARE(rig.controller.received(), QStringList{QString::fromStdString(toHex(frameRunProject()))});
    }

    // Finding the controller: every candidate asked at once, the ones that
    // answer with a read-back of project 1 named, a silent line asked once
    // more, and no port left open.
    void probe() {
        SimLine line;
        line.add(QStringLiteral("controller"));
        line.add(QStringLiteral("second"));
        line.add(QStringLiteral("silent")).faults.silent = true;
        line.add(QStringLiteral("other")).faults.wrongProject = true;
        line.add(QStringLiteral("cut")).faults.shortLength = 100;
        line.add(QStringLiteral("held")).held = true;
        const QStringList locations{"controller", "silent", "other", "cut", "second", "held", "missing"};
        Probe probe(line.wiring());
        QSignalSpy done(&probe, &Probe::finished);
        const qint64 startedAt = line.clock.nowMs();
        probe.start(locations);
        QVERIFY(line.clock.advanceUntil([&] { return !done.isEmpty(); }));
        // The silent line decides the end: two waits, one after the other.
        QCOMPARE(qint64(line.clock.nowMs() - startedAt), qint64(Probe::kAsks * Probe::kWaitMs));
        const auto results = done.first().first().value<std::vector<ProbeResult>>();
        using V = ProbeResult::Verdict;
        const QList<V> expected{V::Controller, V::NoAnswer, V::Unclear, V::Unclear, V::Controller, V::Busy, V::OpenFailed};
        QCOMPARE(int(results.size()), locations.size());
        for (int i = 0; i < locations.size(); ++i) {
            QCOMPARE(results[std::size_t(i)].location, locations[i]);
            QCOMPARE(results[std::size_t(i)].verdict, expected[i]);
            const SimPort* port = line.find(locations[i]);
            if (!port) continue;
            // Reads of project 1 and nothing else; only the silent line twice.
            QCOMPARE(int(port->received().size()), locations[i] == "silent" ? Probe::kAsks : port->held ? 0 : 1);
            for (const QString& frame : port->received()) QVERIFY(frame.startsWith(QLatin1String("FF AA AE 01")));
        }
        QVERIFY(results[1].detail.contains(QString::number(Probe::kAsks)));
        // Every port it opened is free again.
        line.clock.advance(0);
        for (const QString& location : locations.mid(0, 5)) {
            Session again(line.wiring());
            QVERIFY2(again.open(location), qPrintable(location));
        }
    }

    // ---------------------------------------------------- over a real port

    // Replies as they come through a pseudo-terminal at the pace of the line.
    void overARealPort_data() {
        QTest::addColumn<QStringList>("simOptions");
        QTest::addColumn<CommandFrame>("frame");
        QTest::addColumn<Outcome>("outcome");
        QTest::newRow("set") << QStringList{} << frameSetRunDistance(40000, 3) << Outcome::Acknowledged;
        QTest::newRow("read, paced") << QStringList{"--paced", "1"} << frameReadProject(2) << Outcome::ReadBack;
        QTest::newRow("read, split 50:20") << QStringList{"--split", "50:20"} << frameReadProject(2) << Outcome::ReadBack;
    }
    void overARealPort() {
        QFETCH(QStringList, simOptions);
        QFETCH(CommandFrame, frame);
        QFETCH(Outcome, outcome);
        Sim sim(simOptions);
        Session session;
        QVERIFY(session.open(sim.device()));
        const auto end = runOverPort(session, frame, 1000);
        QVERIFY(end);
        QCOMPARE(end->outcome, outcome);
        QVERIFY(sim.waitForReceived(1));
        QCOMPARE(sim.received(), QStringList{QString::fromStdString(toHex(frame))});
    }

    void portLostOverARealPort() {
        Sim sim({"--hangup-after", "1"});
        Session session;
        QSignalSpy lost(&session, &Session::portLost);
        QVERIFY(session.open(sim.device()));
        QCOMPARE(runOverPort(session, frameRunProject(), 1000)->outcome, Outcome::Acknowledged);
        std::optional<CommandEnd> end;
        QObject::connect(&session, &Session::commandEnded, [&](const CommandEnd& e) { end = e; });
        session.send(frameStopProject(), 3000);
        QVERIFY(lost.wait(3000));
        QVERIFY(end);
        QCOMPARE(end->outcome, Outcome::PortLost);
        QVERIFY(!session.isOpen());
    }

    void refusesWhatItCanNotSend() {
        Session session;
        QCOMPARE(session.send(frameRunProject()), Session::Send::PortClosed);
    }

    // Why a port does not open is told by its kind, from the system's codes:
    // the same whatever language Qt's own words are in.
    void openFailureIsToldByItsKind_data() {
        QTest::addColumn<QString>("place");  // what is opened, see below
        QTest::addColumn<bool>("qtInChinese");
        QTest::addColumn<LinkError>("error");
        QTest::addColumn<QString>("sentence");
        const struct {
            const char* name;
            const char* place;
            LinkError error;
            const char* sentence;
        } rows[] = {
            {"missing", "missing", LinkError::NotFound, "找不到串口"},
            {"a plain file", "file", LinkError::NotSerial, "不是串口设备"},
            {"a file this user may not open", "denied", LinkError::Denied, "没有权限"},
            {"held by another program", "held elsewhere", LinkError::HeldByOther, "已被其他程序占用"},
            {"held by another link here", "held here", LinkError::HeldHere, "已在本程序中打开"},
            {"held here, named by a symbolic link", "held here by link", LinkError::HeldHere, "已在本程序中打开"},
        };
        for (const auto& r : rows)
            for (const bool chinese : {false, true})
                QTest::newRow(qPrintable(QStringLiteral("%1%2").arg(QLatin1String(r.name),
                                                                   chinese ? QStringLiteral(", Qt in Chinese") : QString())))
                    << QString::fromLatin1(r.place) << chinese << r.error << QString::fromUtf8(r.sentence);
    }
    void openFailureIsToldByItsKind() {
        QFETCH(QString, place);
        QFETCH(bool, qtInChinese);
        QFETCH(LinkError, error);
        QFETCH(QString, sentence);
        if (place == QLatin1String("denied") && ::geteuid() == 0) QSKIP("root may open any file");
        QTranslator qtSerialPort;
        if (qtInChinese) {
            QVERIFY(qtSerialPort.load(QStringLiteral("qtserialport_zh_CN"),
                                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
            QCoreApplication::installTranslator(&qtSerialPort);
        }
        QTemporaryDir dir;
        std::unique_ptr<Sim> sim;
        std::unique_ptr<QSerialPort> other;
        Session holder;
        QString location = dir.filePath(QStringLiteral("no-such-port"));
        if (place == QLatin1String("file") || place == QLatin1String("denied")) {
            location = dir.filePath(QStringLiteral("plain"));
            QFile file(location);
            QVERIFY(file.open(QIODevice::WriteOnly));
            if (place == QLatin1String("denied")) QVERIFY(file.setPermissions(QFileDevice::ReadOwner));
        } else if (place.startsWith(QLatin1String("held"))) {
            sim = std::make_unique<Sim>();
            location = sim->device();
            if (place == QLatin1String("held elsewhere")) {
                other = std::make_unique<QSerialPort>(location);
                QVERIFY2(other->open(QIODevice::ReadWrite), qPrintable(other->errorString()));
            } else {
                QVERIFY(holder.open(location));
            }
            if (place == QLatin1String("held here by link")) {
                const QString link = dir.filePath(QStringLiteral("rig"));
                QVERIFY(QFile::link(location, link));
                location = link;
            }
        }
        Session session;
        LinkError why = LinkError::Other;
        QString detail;
        QVERIFY(!session.open(location, &why, &detail));
        QCOMPARE(why, error);
        const QString message = openFailedMessage(location, why, detail);
        QVERIFY2(message.contains(sentence), qPrintable(message));
        QVERIFY(!session.isOpen());
        if (other) {
            // What follows the sentence is the system's, not Qt's own words.
            QSerialPort asQtSaysIt(location);
            QVERIFY(!asQtSaysIt.open(QIODevice::ReadWrite));
            QVERIFY2(!message.contains(asQtSaysIt.errorString()), qPrintable(message));
        }
        QCoreApplication::removeTranslator(&qtSerialPort);
        // Freed, it opens.
        if (!sim) return;
        other.reset();
        holder.close();
        QVERIFY(session.open(location, &why, &detail));
    }

    // Finding the controller skips a port another program holds.
    void probeSaysAHeldPortIsBusy() {
        Sim sim;
        auto other = std::make_unique<QSerialPort>(sim.device());
        QVERIFY2(other->open(QIODevice::ReadWrite), qPrintable(other->errorString()));
        Probe probe;
        QSignalSpy done(&probe, &Probe::finished);
        probe.start({sim.device()});
        QVERIFY(done.wait(3000));
        QCOMPARE(done.first().first().value<std::vector<ProbeResult>>().front().verdict, ProbeResult::Verdict::Busy);
    }
};

QTEST_GUILESS_MAIN(TestSession)
#include "test_session.moc"
