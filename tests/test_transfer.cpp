// Whole-project transfers on the in-process controller and a virtual clock:
// what each sends, in which order, how it ends when replies are lost, wrong
// or never come, and how long it takes against the time on the wire.
#include <QSignalSpy>
#include <QtTest>

#include "session/transfer_text.h"
#include "model/commands.h"
#include "model/limits.h"
#include "model/project.h"
#include "frame_oracle.h"
#include "sample_project.h"
#include "session/transfer.h"
#include "sim_line.h"

using namespace harness;
using namespace stepper;

Q_DECLARE_METATYPE(harness::Faults)

namespace {

const QString kSave = QString::fromStdString(toHex(frameSaveProject()));

bool isRead(const QString& frame) { return frame.startsWith(QLatin1String("FF AA AE")); }

// A session and a transfer on one in-process controller.
struct Rig {
    SimLine line;
    SimPort& controller = line.add();
    Session session{line.wiring()};
    Transfer transfer{session};
    std::optional<TransferResult> result;

    explicit Rig(TransferOptions options = {}) : transfer(session, options) {
        QObject::connect(&transfer, &Transfer::finished, [this](const TransferResult& r) { result = r; });
        session.open(QStringLiteral("sim1"));
    }
    bool finish() { return line.clock.advanceUntil([this] { return result.has_value(); }, 600000); }
    Project held(int number) const { return projectFromBlock(number, block(number)); }
    ParameterBlock block(int number) const {
        ParameterBlock b{};
        const auto& stored = controller.controller.project(number);
        std::copy(stored.begin(), stored.end(), b.begin());
        return b;
    }
};

// The time on the wire of a frame and its reply, in whole milliseconds as
// the in-process line delivers it, or the quiet time its command asks for
// when that is longer.
std::int64_t floorMs(const CommandFrame& frame) {
    const Command command = *commandOf(frame);
    const std::int64_t reply = command == Command::ReadProject ? kReadBackReplySize : kFrameSize;
    return std::max<std::int64_t>((wireUs(kFrameSize + reply) + 999) / 1000, commandInfo(command).waitMs);
}

}  // namespace

class TestTransfer : public QObject {
    Q_OBJECT
private slots:
    // A whole project written, saved last, read back and found as written,
    // each command sent the moment the one before has ended.
    void writeAndVerifyAtTheSpeedOfTheWire() {
        Rig rig;
        const Project project = sampleProject(3, 15);
        rig.transfer.write(project);
        QVERIFY(rig.finish());
        const TransferResult& r = *rig.result;
        QCOMPARE(r.status, TransferResult::Status::Done);
        QVERIFY(r.verified);
        QCOMPARE(r.written.front().state, ProjectOutcome::State::Verified);
        const std::vector<WriteStep> steps = writeSteps(project);
        QCOMPARE(r.commandsSent, int(steps.size()) + 1);
        QCOMPARE(r.retries, 0);
        const QStringList received = rig.controller.received();
        QCOMPARE(received.size(), r.commandsSent);
        QCOMPARE(received[received.size() - 2], kSave);
        QVERIFY(isRead(received.last()));
        QVERIFY(differences(project, rig.held(3)).empty());
        std::int64_t floor = floorMs(*buildFrame(Command::ReadProject, {3}));
        for (const WriteStep& w : steps) floor += floorMs(w.frame);
        QCOMPARE(qint64(std::llround(r.seconds * 1000)), qint64(floor));
    }

    // Lost replies: each command is sent again until acknowledged, or the
    // transfer stops at the first that never is, and nothing is saved.
    void lostReplies_data() {
        QTest::addColumn<Faults>("faults");
        QTest::addColumn<bool>("done");
        Faults everySecond;
        everySecond.answerEvery = 2;
        Faults silent;
        silent.silent = true;
        QTest::newRow("every second reply lost") << everySecond << true;
        QTest::newRow("silent") << silent << false;
    }
    void lostReplies() {
        QFETCH(Faults, faults);
        QFETCH(bool, done);
        TransferOptions options;
        Rig rig(options);
        rig.controller.faults = faults;
        const Project project = sampleProject(2, 4);
        rig.transfer.write(project);
        QVERIFY(rig.finish());
        const TransferResult& r = *rig.result;
        const QStringList received = rig.controller.received();
        QCOMPARE(received.size(), r.commandsSent);
        if (done) {
            QCOMPARE(r.status, TransferResult::Status::Done);
            QVERIFY(r.retries > 0);
            QVERIFY(r.saveSent);
            QVERIFY(differences(project, rig.held(2)).empty());
            return;
        }
        QCOMPARE(r.status, TransferResult::Status::Failed);
        QCOMPARE(r.commandsSent, 1 + options.retries);
        QVERIFY(!received.contains(kSave));
        QVERIFY(!r.saveSent);
        QCOMPARE(qint64(std::llround(r.seconds * 1000)), qint64(r.commandsSent * options.timeoutMs));
        QCOMPARE(r.written.front().state, ProjectOutcome::State::Stopped);  // its first command went out
        // Where it stopped, in the window's words: the command's fields and values.
        QVERIFY2(resultSummary(r).contains(describeFrame(writeSteps(project).front().frame)), qPrintable(resultSummary(r)));
        QVERIFY2(!resultSummary(r).contains(QLatin1String(commandInfo(Command::SetProject).name)), qPrintable(resultSummary(r)));
    }

    // An echo that carries other values is no acknowledgment: the command is
    // sent again, and the read-back decides; without one, the write is not
    // done.
    void echoWithOtherValues_data() {
        QTest::addColumn<bool>("verify");
        QTest::newRow("verified") << true;
        QTest::newRow("not verified") << false;
    }
    void echoWithOtherValues() {
        QFETCH(bool, verify);
        Rig rig;
        rig.controller.faults.alterEcho = true;
        // Once: the command sent again is echoed as sent.
        QObject::connect(&rig.transfer, &Transfer::retrying, [&] { rig.controller.faults.alterEcho = false; });
        rig.transfer.write(sampleProject(1, 2), false, verify);
        QVERIFY(rig.finish());
        QCOMPARE(rig.result->mismatches, 1);
        QCOMPARE(rig.result->status, verify ? TransferResult::Status::Done : TransferResult::Status::Failed);
        QCOMPARE(rig.result->verified, verify);
    }

    // A cancel lets the command on the line end and sends nothing after it;
    // one whose reply does not come is abandoned after the grace time, to
    // the millisecond, and the port closed.
    void cancel_data() {
        QTest::addColumn<bool>("silent");
        QTest::newRow("reply comes") << false;
        QTest::newRow("reply never comes") << true;
    }
    void cancel() {
        QFETCH(bool, silent);
        TransferOptions options;
        options.timeoutMs = 5000;
        Rig rig(options);
        rig.transfer.write(sampleProject(4, 3));
        QVERIFY(rig.line.clock.advanceUntil([&] { return rig.controller.received().size() == 4; }));
        rig.controller.faults.silent = silent;
        QVERIFY(rig.line.clock.advanceUntil([&] { return rig.controller.received().size() == 5; }));
        const std::int64_t cancelledAt = rig.line.clock.nowMs();
        rig.transfer.cancel(true);
        QVERIFY(rig.finish());
        const TransferResult& r = *rig.result;
        QCOMPARE(r.status, TransferResult::Status::Cancelled);
        QCOMPARE(int(rig.controller.received().size()), 5);
        QVERIFY(!r.saveSent);
        QCOMPARE(r.written.front().state, ProjectOutcome::State::Stopped);
        QCOMPARE(r.abandoned, silent);
        QCOMPARE(rig.session.isOpen(), !silent);
        if (silent) QCOMPARE(qint64(rig.line.clock.nowMs() - cancelledAt), qint64(TransferOptions::kCancelGraceMs));
    }

    // The line hangs up part-way: the transfer ends there, nothing saved.
    void portLostPartWay() {
        Rig rig;
        rig.controller.faults.hangupAfter = 5;
        rig.transfer.write(sampleProject(5, 3));
        QVERIFY(rig.finish());
        QCOMPARE(rig.result->status, TransferResult::Status::PortLost);
        QVERIFY(rig.result->failedCommand);
        QCOMPARE(int(rig.controller.received().size()), 6);
        QVERIFY(!rig.controller.received().contains(kSave));
    }

    // A changed-only write sends what differs and nothing else; when nothing
    // differs, it sends nothing but the read that showed it.
    void changedOnlySendsWhatDiffers() {
        Rig rig;
        Project project = sampleProject(6, 3);
        rig.transfer.write(project);
        QVERIFY(rig.finish() && rig.result->ok());
        const int before = rig.controller.received().size();
        project.segments[1].speedRpm += 5;
        rig.result.reset();
        rig.transfer.write(project, true);
        QVERIFY(rig.finish() && rig.result->ok());
        const QStringList sent = rig.controller.received().mid(before);
        // The read, the project chosen, the changed segment's command, save, the read back.
        QCOMPARE(sent.size(), 5);
        QVERIFY(isRead(sent[0]) && isRead(sent[4]));
        QCOMPARE(sent[1], QString::fromStdString(toHex(*buildFrame(Command::SetProject, {6, 3}))));
        QCOMPARE(sent[2], QString::fromStdString(toHex(frameSetAccelAndSpeed(project.segments[1].acceleration, project.segments[1].speedRpm, 2))));
        QCOMPARE(sent[3], kSave);
        QVERIFY(differences(project, rig.held(6)).empty());

        rig.result.reset();
        rig.transfer.write(project, true);
        QVERIFY(rig.finish() && rig.result->ok());
        QCOMPARE(rig.result->written.front().state, ProjectOutcome::State::Same);
        QCOMPARE(int(rig.controller.received().size()), before + int(sent.size()) + 1);
    }

    // A backup of one controller restored onto another leaves it holding
    // the same bytes, values the window would refuse included.
    void backupRestoredByteForByte() {
        Rig from;
        from.transfer.write(sampleProject(2, 5));
        QVERIFY(from.finish() && from.result->ok());
        constexpr std::size_t kFirstDirection = 11 + 6;  // after the header, in the first segment's record
        QVERIFY(from.controller.controller.poke(2, kFirstDirection, 7));
        from.result.reset();
        from.transfer.backup();
        QVERIFY(from.finish() && from.result->ok());
        QCOMPARE(int(from.result->projects.size()), int(limitOf(Param::ProjectNumber).hi));

        Rig to;
        to.transfer.restore(from.result->projects);
        QVERIFY(to.finish());
        QCOMPARE(to.result->status, TransferResult::Status::Done);
        QVERIFY(to.result->verified);
        QCOMPARE(to.block(2), from.block(2));
        QCOMPARE(int(to.block(2)[kFirstDirection]), 7);
    }
};

QTEST_GUILESS_MAIN(TestTransfer)
#include "test_transfer.moc"
