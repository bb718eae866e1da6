// Recognising the reply to the command on the line as its bytes arrive, with
// the clock passed in: which reply ends which command, stray bytes in front,
// replies in pieces, short acknowledgments, and the verdict at the time-out.
#include <QtTest>
#include <vector>

#include "frame_oracle.h"
#include "protocol/reception.h"

using namespace stepper;

Q_DECLARE_METATYPE(stepper::ReplyOutcome)
Q_DECLARE_METATYPE(stepper::CommandFrame)

namespace {

using Bytes = std::vector<std::uint8_t>;

// What a controller answers: the echo, or the whole read-back of the project asked for.
Bytes replyTo(const CommandFrame& f, int project = -1) {
    if (f[2] != CodeReadProject) return {f.begin(), f.end()};
    Bytes reply(kReadBackReplySize);
    for (std::size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<std::uint8_t>(i * 7);
    reply[0] = 0xFF;
    reply[1] = 0xAA;
    reply[2] = 0xAE;
    reply[3] = static_cast<std::uint8_t>(project < 0 ? f[3] : project);
    return reply;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

constexpr std::int64_t kTimeout = 200;

}  // namespace

class TestReplyWait : public QObject {
    Q_OBJECT
private slots:
    void eachCommandEndsOnlyOnItsOwnReply() {
        for (const CommandFrame& asked : everyCommand()) {
            for (const CommandFrame& answered : everyCommand()) {
                ReplyWait w;
                w.start(asked, 0, kTimeout);
                const Bytes reply = replyTo(answered);
                const ReplyOutcome r = w.feed(reply.data(), reply.size(), 5);
                const bool own = asked == answered;
                const ReplyOutcome expected =
                    !own ? ReplyOutcome::Waiting
                         : (asked[2] == CodeReadProject ? ReplyOutcome::ReadBack : ReplyOutcome::Acknowledged);
                QVERIFY2(r == expected, qPrintable(QStringLiteral("asked %1, answered %2")
                                                       .arg(QString::fromStdString(toHex(asked)),
                                                            QString::fromStdString(toHex(answered)))));
                QCOMPARE(w.waiting(), !own);
            }
        }
    }

    // A frame that carries no command of the catalogue is awaited as an
    // echo, and is not taken for any command.
    void frameThatIsNoCommandAwaitsItsEcho() {
        CommandFrame unknown = frameRunProject();
        unknown[2] = 0x55;
        writeChecksum(unknown);
        ReplyWait w;
        w.start(unknown, 0, kTimeout);
        QVERIFY(!w.command());
        QCOMPARE(w.feed(unknown.data(), unknown.size(), 5), ReplyOutcome::Acknowledged);
        w.start(frameReadProject(3), 10, kTimeout);
        QVERIFY(w.command() == Command::ReadProject);
    }

    // Stray bytes in front of the reply (a cable being plugged in, a
    // controller booting), and replies that come a byte at a time.
    void replyFoundWhereverItStarts_data() {
        QTest::addColumn<CommandFrame>("frame");
        QTest::addColumn<int>("noise");
        QTest::addColumn<int>("piece");
        QTest::addColumn<ReplyOutcome>("outcome");
        QTest::newRow("echo, noise first") << frameRunProject() << 5 << 64 << ReplyOutcome::Acknowledged;
        QTest::newRow("echo, noise with FF AA inside") << frameSetRunDistance(7, 2) << 9 << 64 << ReplyOutcome::Acknowledged;
        QTest::newRow("echo a byte at a time") << frameSetRunDistance(7, 2) << 0 << 1 << ReplyOutcome::Acknowledged;
        QTest::newRow("read-back, noise first") << frameReadProject(3) << 7 << 512 << ReplyOutcome::ReadBack;
        QTest::newRow("read-back in pieces of 3") << frameReadProject(3) << 2 << 3 << ReplyOutcome::ReadBack;
    }
    void replyFoundWhereverItStarts() {
        QFETCH(CommandFrame, frame);
        QFETCH(int, noise);
        QFETCH(int, piece);
        QFETCH(ReplyOutcome, outcome);
        // Noise that even holds a false head: FF AA and another code.
        Bytes stray = {0x13, 0xFF, 0xAA, 0x0B, 0x00, 0x7E, 0x55, 0xFF, 0xAA};
        stray.resize(static_cast<std::size_t>(noise), 0x42);
        const Bytes reply = replyTo(frame);
        const Bytes line = stray + reply;
        ReplyWait w;
        w.start(frame, 0, kTimeout);
        ReplyOutcome r = ReplyOutcome::Waiting;
        std::size_t at = 0;
        for (; at < line.size() && r == ReplyOutcome::Waiting; at += static_cast<std::size_t>(piece)) {
            const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(piece), line.size() - at);
            r = w.feed(line.data() + at, n, 1);
        }
        QCOMPARE(r, outcome);
        QCOMPARE(at >= line.size(), true);  // not before the reply's last byte
        if (outcome == ReplyOutcome::ReadBack)
            for (std::size_t k = 0; k + kReadBackHead < reply.size(); ++k) QCOMPARE(w.block()[k], reply[k + kReadBackHead]);
    }

    // The one head matcher, shared with the traffic lines and the messages:
    // FF AA, then the code and byte 3 where the head names them, four bytes
    // in all.
    void headMatcher_data() {
        QTest::addColumn<CommandFrame>("frame");  // whose reply head is looked for; all zero for any
        QTest::addColumn<bool>("anyReadBack");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("at");  // -1: nowhere
        const CommandFrame any{};
        QTest::newRow("FF AA alone, any head") << any << false << QByteArray::fromHex("00FFAA0000") << 1;
        QTest::newRow("three bytes are no head yet") << any << false << QByteArray::fromHex("00FFAA") << -1;
        QTest::newRow("any read-back after noise") << any << true << QByteArray::fromHex("FF13FFAAAE04") << 2;
        QTest::newRow("a read-back head cut short") << any << true << QByteArray::fromHex("13FFAAAE") << -1;
        QTest::newRow("another command is no read-back") << any << true << QByteArray::fromHex("FFAA0A03") << -1;
        QTest::newRow("read-back of 3 passes over 4's") << frameReadProject(3) << false
                                                       << QByteArray::fromHex("FFAAAE04FFAAAE03") << 4;
        QTest::newRow("set command needs its sub-code") << frameSetRunDistance(1, 1) << false
                                                       << QByteArray::fromHex("FFAA0104FFAA0103") << 4;
        QTest::newRow("run: byte 3 is anything") << frameRunProject() << false << QByteArray::fromHex("FFAA0A55") << 0;
        QTest::newRow("run: another code") << frameRunProject() << false << QByteArray::fromHex("FFAA0B00") << -1;
    }
    void headMatcher() {
        QFETCH(CommandFrame, frame);
        QFETCH(bool, anyReadBack);
        QFETCH(QByteArray, line);
        QFETCH(int, at);
        const ReplyHead head = anyReadBack ? kAnyReadBack : frame == CommandFrame{} ? ReplyHead{} : replyHeadOf(frame);
        const auto* data = reinterpret_cast<const std::uint8_t*>(line.constData());
        const auto size = static_cast<std::size_t>(line.size());
        const std::size_t found = findReplyHead(data, size, head);
        QCOMPARE(found == size ? -1 : int(found), at);
        for (std::size_t i = 0; i < size; ++i)
            QCOMPARE(startsWithReplyHead(data + i, size - i, head), at >= 0 && i == std::size_t(at));
    }

    // A whole echo that is an intact frame but carries other values is no
    // acknowledgment; one whose checksum is off is still recognised by its
    // head, as the controller's protocol defines an acknowledgment.
    void echoWithOtherValues_data() {
        QTest::addColumn<CommandFrame>("frame");
        QTest::addColumn<int>("changedByte");
        QTest::addColumn<bool>("fixChecksum");
        QTest::addColumn<ReplyOutcome>("outcome");
        QTest::newRow("value, checksum valid") << frameSetRunDistance(40000, 3) << 4 << true << ReplyOutcome::Mismatch;
        QTest::newRow("segment, checksum valid") << frameSetRunDistance(40000, 3) << 9 << true << ReplyOutcome::Mismatch;
        QTest::newRow("save's payload, checksum valid") << frameSaveProject() << 5 << true << ReplyOutcome::Mismatch;
        QTest::newRow("value, checksum off") << frameSetRunDistance(40000, 3) << 4 << false << ReplyOutcome::Acknowledged;
        QTest::newRow("only the checksum off") << frameSetOutput(5, 2) << 10 << false << ReplyOutcome::Acknowledged;
    }
    void echoWithOtherValues() {
        QFETCH(CommandFrame, frame);
        QFETCH(int, changedByte);
        QFETCH(bool, fixChecksum);
        QFETCH(ReplyOutcome, outcome);
        CommandFrame echo = frame;
        echo[static_cast<std::size_t>(changedByte)] ^= 0x01;
        if (fixChecksum) writeChecksum(echo);
        ReplyWait w;
        w.start(frame, 0, kTimeout);
        QCOMPARE(w.feed(echo.data(), echo.size(), 3), outcome);
        QCOMPARE(w.reply(), Bytes(echo.begin(), echo.end()));
    }

    // A reply shorter than the frame counts once six bytes of it are in and
    // the line has been quiet; fewer than six never do.
    void shortAcknowledgments() {
        const CommandFrame save = frameSaveProject();
        ReplyWait w;
        w.start(save, 0, kTimeout);
        QCOMPARE(w.feed(save.data(), 6, 10), ReplyOutcome::Waiting);
        QCOMPARE(w.tick(10 + ReplyWait::kQuietMs - 1), ReplyOutcome::Waiting);
        QCOMPARE(w.msUntilDecision(11), ReplyWait::kQuietMs - 1);
        QCOMPARE(w.tick(10 + ReplyWait::kQuietMs), ReplyOutcome::Acknowledged);

        w.start(save, 0, kTimeout);
        QCOMPARE(w.feed(save.data(), 5, 10), ReplyOutcome::Waiting);
        QCOMPARE(w.tick(100), ReplyOutcome::Waiting);
        QCOMPARE(w.tick(kTimeout), ReplyOutcome::Unrecognised);
    }

    // What the time-out says depends on what came back.
    void verdictAtTheTimeOut_data() {
        QTest::addColumn<CommandFrame>("frame");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<ReplyOutcome>("outcome");
        const Bytes readBack = replyTo(frameReadProject(3));
        const Bytes other = replyTo(frameReadProject(3), 4);
        QTest::newRow("silence") << frameStopProject() << QByteArray() << ReplyOutcome::NoReply;
        QTest::newRow("another command's echo") << frameStopProject() << QByteArray::fromHex("FFAA0A0000000000000000B3")
                                               << ReplyOutcome::Unrecognised;
        QTest::newRow("wrong sub-code") << frameSetRunDistance(1, 1) << QByteArray::fromHex("FFAA0104000000000000B0")
                                       << ReplyOutcome::Unrecognised;
        QTest::newRow("read-back broken off") << frameReadProject(3)
                                             << QByteArray(reinterpret_cast<const char*>(readBack.data()), 100)
                                             << ReplyOutcome::ShortReadBack;
        QTest::newRow("read-back of another project")
            << frameReadProject(3) << QByteArray(reinterpret_cast<const char*>(other.data()), 256) << ReplyOutcome::WrongProject;
    }
    void verdictAtTheTimeOut() {
        QFETCH(CommandFrame, frame);
        QFETCH(QByteArray, line);
        QFETCH(ReplyOutcome, outcome);
        ReplyWait w;
        w.start(frame, 1000, kTimeout);
        QCOMPARE(w.feed(reinterpret_cast<const std::uint8_t*>(line.constData()), std::size_t(line.size()), 1010),
                 ReplyOutcome::Waiting);
        QCOMPARE(w.tick(1000 + kTimeout - 1), ReplyOutcome::Waiting);
        QCOMPARE(w.tick(1000 + kTimeout), outcome);
        QVERIFY(!w.waiting());
        QCOMPARE(w.tick(99999), ReplyOutcome::Waiting);  // ended once
    }

    // A line that never stops talking costs bounded memory.
    void floodIsBounded() {
        ReplyWait w;
        w.start(frameRunProject(), 0, kTimeout);
        const Bytes block(4096, 0x55);
        for (int i = 0; i < 300; ++i) QCOMPARE(w.feed(block.data(), block.size(), i), ReplyOutcome::Waiting);
        QVERIFY(w.received().size() <= ReplyWait::kMaxKept);
        const Bytes echo = replyTo(frameRunProject());
        QCOMPARE(w.feed(echo.data(), echo.size(), 400), ReplyOutcome::Acknowledged);
        // One long read that brings a whole reply and more than is kept
        // behind it still ends the command.
        for (const CommandFrame& f : {frameRunProject(), frameReadProject(3)}) {
            w.start(f, 0, kTimeout);
            const Bytes longRead = replyTo(f) + Bytes(5000, 0x02);
            QVERIFY(w.feed(longRead.data(), longRead.size(), 1) != ReplyOutcome::Waiting);
        }
    }
};

QTEST_APPLESS_MAIN(TestReplyWait)
#include "test_reply_wait.moc"
