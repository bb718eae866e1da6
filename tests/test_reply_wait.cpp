#include <QtTest>

#include "protocol/frame.h"
#include "protocol/reception.h"
#include "tracking/pending.h"

using namespace stepper;

namespace {

// The frame that enters each state; its echo is what a controller answers.
CommandFrame requestFor(PendingState s) {
    switch (s) {
    case AwaitRun: return frameRunProject();
    case AwaitStop: return frameStopProject();
    case AwaitSave: return frameSaveProject();
    case AwaitProjectLoops: return frameSetProjectLoops(2);
    case AwaitSegmentLoop: return frameSetSegmentLoop(1, 2, 3);
    case AwaitStartPort: return frameSetStartPort(1, 1);
    case AwaitStopPort: return frameSetStopPort(1, 1);
    case AwaitDelay: return frameSetDelay(10, 1);
    case AwaitOutput: return frameSetOutput(1, 1);
    case AwaitAccelAndSpeed: return frameSetAccelAndSpeed(1, 1, 1);
    case AwaitStartFrequency: return frameSetStartFrequency(0, 1, 1);
    case AwaitRunDistance: return frameSetRunDistance(1, 1);
    case AwaitDistancePerRev: return frameSetDistancePerRev(1);
    case AwaitStepAngle: return frameSetStepAngle(16, 180);
    case AwaitReadBack: return frameReadProject(3);
    case AwaitSetProject: return frameSetProject(3, 5);
    case AwaitClearProject: return frameClearProject(3);
    case AwaitClearAll: return frameClearAll(3);
    case Idle: break;
    }
    return {};
}

// What the controller answers to the frame: the echo, or the whole read-back.
std::vector<std::uint8_t> replyTo(const CommandFrame& f) {
    if (f[2] != CodeReadProject) return {f.begin(), f.end()};
    std::vector<std::uint8_t> reply(kReadBackReplySize, 0);
    reply[0] = 0xFF; reply[1] = 0xAA; reply[2] = 0xAE; reply[3] = f[3];
    return reply;
}

constexpr double kShownProject = 3;

}  // namespace

class TestPending : public QObject {
    Q_OBJECT
private slots:
    void eachStateCompletesOnlyOnItsOwnReply() {
        for (const AckRow& pending : kAckTable) {
            for (const AckRow& answered : kAckTable) {
                PendingCommand pc;
                pc.enter(pending.state, 0);
                Reception rx;
                const auto reply = replyTo(requestFor(answered.state));
                rx.receive(reply.data(), reply.size(), kShownProject);
                const auto tick = pc.poll(rx, kShownProject, 10);
                const bool own = pending.state == answered.state;
                QVERIFY2((tick.outcome == PendingCommand::Outcome::Acknowledged) == own,
                         qPrintable(QStringLiteral("pending %1, reply for %2").arg(pending.state).arg(answered.state)));
                QCOMPARE(pc.state(), own ? Idle : pending.state);
                if (own) QCOMPARE(tick.state, pending.state);
            }
        }
    }

    void eachFrameEntersTheStateItsReplyCompletes() {
        for (const AckRow& row : kAckTable) QCOMPARE(stateForFrame(requestFor(row.state)).value_or(Idle), row.state);
    }

    void anAcknowledgmentIsUsedOnce() {
        PendingCommand pc;
        Reception rx;
        const CommandFrame save = frameSaveProject();
        rx.receive(save.data(), save.size(), 1);
        pc.enter(AwaitSave, 0);
        QCOMPARE(pc.poll(rx, 1, 50).outcome, PendingCommand::Outcome::Acknowledged);
        // The same command again waits for its own reply.
        pc.enter(AwaitSave, 100);
        QCOMPARE(pc.poll(rx, 1, 150).outcome, PendingCommand::Outcome::Nothing);
        QCOMPARE(pc.state(), AwaitSave);
    }

    void wrongSubCodeLeavesStateUnchanged() {
        PendingCommand pc;
        Reception rx;
        const CommandFrame startFreq = frameSetStartFrequency(0, 100, 3);  // FF AA 01 04
        rx.receive(startFreq.data(), startFreq.size(), 1);
        pc.enter(AwaitRunDistance, 0);
        QCOMPARE(pc.poll(rx, 1, 50).outcome, PendingCommand::Outcome::Nothing);
        QCOMPARE(pc.state(), AwaitRunDistance);
    }

    void readBackNeedsCaptureForTheShownProject() {
        PendingCommand pc;
        Reception rx;
        const auto reply = replyTo(frameReadProject(3));
        pc.enter(AwaitReadBack, 0);
        // Received while the window shows project 4: not captured, never completes.
        rx.receive(reply.data(), reply.size(), 4);
        QCOMPARE(rx.readBackReady, 0);
        QCOMPARE(pc.poll(rx, 4, 50).outcome, PendingCommand::Outcome::Nothing);
        // The head alone, without a capture, does not complete it either.
        QCOMPARE(pc.poll(rx, 3, 100).outcome, PendingCommand::Outcome::Nothing);
        rx.receive(reply.data(), reply.size(), 3);
        QCOMPARE(rx.readBackReady, 1);
        QCOMPARE(pc.poll(rx, 3, 150).outcome, PendingCommand::Outcome::Acknowledged);
        QCOMPARE(rx.readBackReady, 0);
    }

    void noReplyEndsByTimeOut() {
        PendingCommand pc;
        Reception rx;
        pc.enter(AwaitStop, 1000);
        QCOMPARE(pc.poll(rx, 1, 1000 + PendingCommand::kReplyTimeoutMs - 1).outcome, PendingCommand::Outcome::Nothing);
        const auto tick = pc.poll(rx, 1, 1000 + PendingCommand::kReplyTimeoutMs);
        QCOMPARE(tick.outcome, PendingCommand::Outcome::TimedOut);
        QCOMPARE(tick.state, AwaitStop);
        QVERIFY(pc.idle());
        QCOMPARE(pc.poll(rx, 1, 99999).outcome, PendingCommand::Outcome::Nothing);
    }
};

class TestReception : public QObject {
    Q_OBJECT
private slots:
    void receptionLandsFromIndexZero() {
        Reception rx;
        std::vector<std::uint8_t> longOne(200, 0x55);
        rx.receive(longOne.data(), longOne.size(), 1);
        const std::uint8_t nine[] = {0xFF, 0xAA, 0x01, 0x03, 1, 2, 3, 4, 5};
        QVERIFY(!rx.receive(nine, sizeof nine, 1));
        for (int i = 0; i < 9; ++i) QCOMPARE(rx.receiveBuffer[i], nine[i]);
        for (int i = 9; i <= 100; ++i) QCOMPARE(int(rx.receiveBuffer[i]), 0);
        // Beyond the cleared head, an earlier longer reception is left as it was.
        QCOMPARE(int(rx.receiveBuffer[150]), 0x55);
    }

    void captureOnlyForTheShownProject_data() {
        QTest::addColumn<double>("shown");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("captured");
        QTest::newRow("project 3 shown as 3") << 3.0 << 256 << true;
        QTest::newRow("shown as 3.0 matches too") << 3.0 << 256 << true;
        QTest::newRow("shown as 4") << 4.0 << 256 << false;
        QTest::newRow("shown as 3.5") << 3.5 << 256 << false;
        QTest::newRow("broken-off reply") << 3.0 << 100 << false;
        QTest::newRow("longer than the buffer") << 3.0 << 5000 << true;
    }
    void captureOnlyForTheShownProject() {
        QFETCH(double, shown);
        QFETCH(int, length);
        QFETCH(bool, captured);
        std::vector<std::uint8_t> reply(length);
        for (int i = 0; i < length; ++i) reply[i] = std::uint8_t(i * 7);
        reply[0] = 0xFF; reply[1] = 0xAA; reply[2] = 0xAE; reply[3] = 3;
        Reception rx;
        rx.parameterBlock.fill(0xEE);
        QCOMPARE(rx.receive(reply.data(), reply.size(), shown), captured);
        QCOMPARE(rx.readBackReady, captured ? 1 : 0);
        const int copied = std::min<int>(length, kReceiveBufferSize) - 4;
        if (captured) {
            for (int k = 0; k < copied; ++k) QCOMPARE(rx.parameterBlock[k], reply[k + 4]);
        } else {
            QCOMPARE(int(rx.parameterBlock[0]), 0xEE);  // an earlier capture is kept
        }
    }

    void anyReceptionClearsReadBackReady() {
        Reception rx;
        std::vector<std::uint8_t> reply(256, 0);
        reply[0] = 0xFF; reply[1] = 0xAA; reply[2] = 0xAE; reply[3] = 1;
        rx.receive(reply.data(), reply.size(), 1);
        QCOMPARE(rx.readBackReady, 1);
        const CommandFrame run = frameRunProject();
        rx.receive(run.data(), run.size(), 1);
        QCOMPARE(rx.readBackReady, 0);
    }
};

int main(int argc, char** argv) {
    TestPending pending;
    TestReception reception;
    return QTest::qExec(&pending, argc, argv) | QTest::qExec(&reception, argc, argv);
}
#include "test_pending.moc"
