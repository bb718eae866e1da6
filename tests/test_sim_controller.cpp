// The simulated controller: where each set command lands in the stored
// project, the read-back reply, which frames it refuses, and the frame reader.
#include "sim_controller.h"

#include <QtTest>

using namespace stepper::sim;

namespace {

// A frame from bytes 2..9; head and checksum are filled in.
Frame frame(std::initializer_list<int> body)
{
    // Zeroed first, so a short body such as {0x0A} leaves the bytes after it 0. A body may hold at
    // most 8 values: a ninth would be overwritten by the checksum, and a tenth would fall outside
    // the 11-byte frame.
    Frame f{};
    f[0] = 0xFF;
    f[1] = 0xAA;
    int i = 2;
    for (int b : body)
        f[static_cast<std::size_t>(i++)] = static_cast<std::uint8_t>(b);
    // The checksum goes in last, since it depends on every byte set above.
    f[10] = frameChecksum(f);
    return f;
}

// For bodies written as hex in the data rows. Unlike frame(), it needs exactly 8 bytes, because
// the loop reads body.at(0) to body.at(7) whatever the size.
Frame frameFrom(const QByteArray& body) // 8 bytes: 2..9
{
    Frame f{};
    f[0] = 0xFF;
    f[1] = 0xAA;
    for (int i = 0; i < 8; ++i)
        f[static_cast<std::size_t>(i + 2)] = static_cast<std::uint8_t>(body.at(i));
    f[10] = frameChecksum(f);
    return f;
}

// The overloads of bytes() turn replies, frames and project blocks into one type, so that they
// compare with each other and a failed QCOMPARE can print them. The bytes are copied, so the
// result may outlive its argument.
QByteArray bytes(const std::vector<std::uint8_t>& v)
{
    return QByteArray(reinterpret_cast<const char*>(v.data()), static_cast<int>(v.size()));
}

QByteArray bytes(const Frame& f)
{
    return QByteArray(reinterpret_cast<const char*>(f.data()), static_cast<int>(f.size()));
}

QByteArray bytes(const ProjectBlock& b)
{
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<int>(b.size()));
}

// Offset of a segment's 16-byte record in the project block, for segments from 1. The first 11
// bytes are project-wide; record(1) is 11 and record(15) is 235, whose record ends at 251, the
// size of the block. In a read-back reply, add 4 for the reply's head.
int record(int segment) { return 11 + 16 * (segment - 1); }

}  // namespace

// Qt Test runs a slot once for each row of the slot with the same name and _data. The slots build
// their own controller or reader, so no state passes from one row or test to the next.
class TestSimController : public QObject {
    Q_OBJECT

private slots:
    void checksumOfKnownFrames();
    void setCommandLandsAtItsOffset_data();
    void setCommandLandsAtItsOffset();
    void refusedFramesGetNoReplyAndChangeNothing_data();
    void refusedFramesGetNoReplyAndChangeNothing();
    void clearProjectAndClearAll();
    void runStopAndSave();
    void resetIsANewController();
    void readerSplitsStream_data();
    void readerSplitsStream();
    void readerMemoryStaysBounded();
};

void TestSimController::checksumOfKnownFrames()
{
    // The sum takes in the two head bytes and keeps its low 8 bits: FF + AA + 0A = 1B3, so B3. In
    // the third frame, FF + AA + 01 + 01 + 10 + 00 + B4 = 26F, so 6F.
    QCOMPARE(frameChecksum(frame({0x0A})), std::uint8_t(0xB3));
    QCOMPARE(frameChecksum(frame({0x0B})), std::uint8_t(0xB4));
    QCOMPARE(frameChecksum(frame({0x01, 0x01, 0x10, 0x00, 0xB4})), std::uint8_t(0x6F));
}

// Each row selects a project, sends one set command, and names the bytes the
// block must then hold from a given offset. The whole read-back reply is
// compared, so a value that also lands anywhere else fails the row.
void TestSimController::setCommandLandsAtItsOffset_data()
{
    QTest::addColumn<int>("project");
    QTest::addColumn<QByteArray>("body");      // frame bytes 2..9
    QTest::addColumn<int>("offset");           // in the block
    QTest::addColumn<QByteArray>("expected");  // block bytes from offset

    // Byte 9 carries the segment in the commands that set a segment's value. This one is
    // project-wide, so FF there must not get the frame refused.
    QTest::newRow("step angle and microsteps, byte 9 ignored")
        << 1 << QByteArray::fromHex("0101100bb40000ff") << 0 << QByteArray::fromHex("100bb4");
    // Values of several bytes travel and are stored low byte first: 70000 is 0x011170, hence 70 11
    // 01.
    QTest::newRow("distance per rev 70000")
        << 15 << QByteArray::fromHex("0102701101000000") << 4 << QByteArray::fromHex("701101");
    QTest::newRow("run distance 40000, segment 15")
        << 2 << QByteArray::fromHex("0103409c0000000f") << record(15) + 7 << QByteArray::fromHex("409c00");
    // The record does not follow the frame's order: the frequency 2C 01 (300) goes to +0 and +1,
    // the direction 02 to +6. The zeros between are compared too.
    QTest::newRow("direction and start frequency, project 3 segment 2")
        << 3 << QByteArray::fromHex("0104022c01000002") << record(2)
        << QByteArray::fromHex("2c010000000002");
    QTest::newRow("accel and rpm, segment 1")
        << 4 << QByteArray::fromHex("0105341210a40001") << record(1) + 2 << QByteArray::fromHex("341210a4");
    QTest::newRow("delay, segment 7")
        << 5 << QByteArray::fromHex("0106010203000007") << record(7) + 11 << QByteArray::fromHex("010203");
    QTest::newRow("start port, segment 3")
        << 6 << QByteArray::fromHex("0107050000000003") << record(3) + 14 << QByteArray::fromHex("05");
    QTest::newRow("stop port, segment 3")
        << 7 << QByteArray::fromHex("0108060000000003") << record(3) + 15 << QByteArray::fromHex("06");
    QTest::newRow("output, segment 3")
        << 8 << QByteArray::fromHex("0109070000000003") << record(3) + 10 << QByteArray::fromHex("07");
    // The two loop commands have codes of their own instead of 01 and a sub-code, and name no
    // segment. They fill offsets 7 to 10, the last project-wide bytes before record(1).
    QTest::newRow("segment loop")
        << 9 << QByteArray::fromHex("ba01050200000000") << 7 << QByteArray::fromHex("010502");
    QTest::newRow("project loops")
        << 10 << QByteArray::fromHex("bd03000000000000") << 10 << QByteArray::fromHex("03");
}

void TestSimController::setCommandLandsAtItsOffset()
{
    QFETCH(int, project);
    QFETCH(QByteArray, body);
    QFETCH(int, offset);
    QFETCH(QByteArray, expected);

    // A set command carries no project number, so the project must be selected first. The count of
    // 9 is below the 15 that some rows write to: a segment beyond the count is still stored.
    SimController c;
    const int segmentCount = 9;
    const Frame select = frame({0xBE, project, segmentCount});
    QCOMPARE(bytes(c.onFrame(select)), bytes(select));
    const Frame set = frameFrom(body);
    QCOMPARE(bytes(c.onFrame(set)), bytes(set));

    // The expected reply: FF AA AE and the project number, the 251 bytes of the block, then one
    // last byte that stays 0. Each replace swaps equal lengths, so the size remains 256.
    QByteArray want(256, '\0');
    want.replace(0, 4, QByteArray::fromHex("ffaaae") + char(project));
    // Selecting a project also stores its segment count, at offset 3 of the block.
    want[4 + 3] = char(segmentCount);
    want.replace(4 + offset, expected.size(), expected);
    const QByteArray reply = bytes(c.onFrame(frame({0xAE, project})));
    QCOMPARE(reply.size(), 256);
    QCOMPARE(reply.toHex(' '), want.toHex(' '));

    // Another project is untouched.
    const int other = project % 15 + 1;
    // The other project is the next one, with 15 wrapping to 1, so it is in range and never the
    // selected one.
    QCOMPARE(bytes(c.project(other)), QByteArray(251, '\0'));
}

void TestSimController::refusedFramesGetNoReplyAndChangeNothing_data()
{
    QTest::addColumn<QByteArray>("raw");  // all 11 bytes

    auto raw = [](const Frame& f) { return bytes(f); };
    // The right sum for this frame is B3. Both bad frames carry the run command, so one wrongly
    // accepted would also show in running().
    QByteArray badSum = raw(frame({0x0A}));
    badSum[10] = char(0xB4);
    QByteArray badHead = raw(frame({0x0A}));
    badHead[1] = char(0xAB);
    // The head byte went up by 1, so the sum does too. The checksum is then right, and only the
    // head can be the reason for refusal.
    badHead[10] = char(badHead[10] + 1);

    QTest::newRow("bad checksum") << badSum;
    QTest::newRow("bad head") << badHead;
    QTest::newRow("set project 0") << raw(frame({0xBE, 0, 5}));
    QTest::newRow("set project 16") << raw(frame({0xBE, 16, 5}));
    QTest::newRow("read project 0") << raw(frame({0xAE, 0}));
    QTest::newRow("read project 16") << raw(frame({0xAE, 16}));
    QTest::newRow("clear project 0") << raw(frame({0xAC, 0}));
    QTest::newRow("clear project 16") << raw(frame({0xAC, 16}));
    // Without a range check these two would write outside the records: run distance for segment 0
    // would land at -5 + 7 = 2, among the project-wide bytes, and output for segment 16 at 251 +
    // 10, past the end of the block.
    QTest::newRow("run distance segment 0") << raw(frame({0x01, 0x03, 1, 2, 3, 0, 0, 0}));
    QTest::newRow("output segment 16") << raw(frame({0x01, 0x09, 7, 0, 0, 0, 0, 16}));
    QTest::newRow("unknown sub-code") << raw(frame({0x01, 0x0A, 1, 0, 0, 0, 0, 1}));
    QTest::newRow("sub-code 0") << raw(frame({0x01, 0x00, 1, 0, 0, 0, 0, 1}));
    QTest::newRow("unknown code") << raw(frame({0x55, 1, 1, 1, 1, 1, 1, 1}));
}

void TestSimController::refusedFramesGetNoReplyAndChangeNothing()
{
    QFETCH(QByteArray, raw);

    SimController c;
    // Projects 2 and 15 get contents, so that a stray clear or write shows. Project 2 is selected
    // again at the end, so a changed current project shows as well.
    c.onFrame(frame({0xBE, 2, 4}));
    c.onFrame(frame({0x01, 0x03, 9, 9, 9, 0, 0, 1}));
    c.onFrame(frame({0xBE, 15, 1}));
    c.onFrame(frame({0x01, 0x09, 7, 0, 0, 0, 0, 15}));
    c.onFrame(frame({0xBE, 2, 4}));
    // A copy of the whole controller, taken before the frame under test, to compare with
    // afterwards.
    SimController before = c;

    Frame f{};
    std::copy(raw.begin(), raw.end(), f.begin());
    QVERIFY(c.onFrame(f).empty());
    QCOMPARE(c.currentProject(), before.currentProject());
    QCOMPARE(c.running(), before.running());
    for (int p = 1; p <= 15; ++p)
        QCOMPARE(bytes(c.project(p)), bytes(before.project(p)));
}

void TestSimController::clearProjectAndClearAll()
{
    SimController c;
    // Both projects get a segment count and a delay in segment 15, so the checks below cover both
    // ends of the block. Project 3 is left as the current one.
    for (int p : {2, 3}) {
        c.onFrame(frame({0xBE, p, 5}));
        c.onFrame(frame({0x01, 0x06, 1, 2, 3, 0, 0, 15}));
    }
    // Clearing acts on the project in byte 3, not on the current one (3).
    const Frame clear2 = frame({0xAC, 2});
    QCOMPARE(bytes(c.onFrame(clear2)), bytes(clear2));
    QCOMPARE(bytes(c.project(2)), QByteArray(251, '\0'));
    QCOMPARE(c.project(3)[3], std::uint8_t(5));
    QCOMPARE(c.project(3)[record(15) + 11], std::uint8_t(1));

    // ClearAll ignores its byte 3, even out of range.
    const Frame clearAll = frame({0xAF, 0});
    QCOMPARE(bytes(c.onFrame(clearAll)), bytes(clearAll));
    for (int p = 1; p <= 15; ++p)
        QCOMPARE(bytes(c.project(p)), QByteArray(251, '\0'));
}

// After a reset the controller is as one from the factory: it holds and
// answers exactly what a new one does.
void TestSimController::resetIsANewController()
{
    SimController c;
    // Leaves project 15 selected and contents in three projects, so that a reset which missed any
    // of this would differ from a new controller.
    for (int p : {1, 7, 15}) {
        c.onFrame(frame({0xBE, p, 5}));
        c.onFrame(frame({0x01, 0x03, 0x40, 0x9C, 0, 0, 0, 2}));
        c.onFrame(frame({0xBD, 3}));
    }
    QVERIFY(c.poke(4, 0, 0x20));
    c.onFrame(frame({0x0A}));
    c.onFrame(frame({0xBC}));

    c.reset();
    const SimController fresh;
    QCOMPARE(c.currentProject(), fresh.currentProject());
    QCOMPARE(c.running(), fresh.running());
    QCOMPARE(c.saveCount(), 0);
    // The read-back replies are compared rather than the blocks alone, which covers what the
    // controller answers as well as what it holds.
    for (int p = 1; p <= 15; ++p)
        QCOMPARE(bytes(c.readBackReply(p)), bytes(fresh.readBackReply(p)));
    // A set command now lands in project 1, the current one of a new controller.
    c.onFrame(frame({0x01, 0x03, 0x10, 0, 0, 0, 0, 1}));
    QCOMPARE(c.project(1)[record(1) + 7], std::uint8_t(0x10));
    QCOMPARE(bytes(c.project(15)), QByteArray(251, '\0'));
}

void TestSimController::runStopAndSave()
{
    SimController c;
    // Run, save and stop are each answered with the same frame. Stop comes last, so the controller
    // must end up not running.
    for (const Frame& f : {frame({0x0A}), frame({0xBC}), frame({0x0B})})
        QCOMPARE(bytes(c.onFrame(f)), bytes(f));
    QVERIFY(!c.running());
    QCOMPARE(c.saveCount(), 1);
    // A new controller may not be running either, so this second run shows that running() does
    // change.
    c.onFrame(frame({0x0A}));
    QVERIFY(c.running());
}

// The stream is fed in pieces of the given size; the reader reports good
// frames as "+HEX" and bad ones as "-HEX", in order.
void TestSimController::readerSplitsStream_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("piece");
    QTest::addColumn<QStringList>("expected");

    const QByteArray run = bytes(frame({0x0A}));
    const QByteArray stop = bytes(frame({0x0B}));
    const QString runHex = "+" + run.toHex();
    const QString stopHex = "+" + stop.toHex();

    QTest::newRow("two frames at once") << run + stop << 64 << QStringList{runHex, stopHex};
    QTest::newRow("byte by byte") << run + stop << 1 << QStringList{runHex, stopHex};
    // The run of FFs ends in the real head: in FF FF FF AA only the last FF counts, so the search
    // must step one byte at a time. The garbage is skipped without a "-" entry.
    QTest::newRow("garbage with FF and AA before a head")
        << QByteArray::fromHex("00aaff01ffff") + run << 3 << QStringList{runHex};
    // The first piece ends in FF and the next begins with AA, so the reader must keep a lone last
    // FF.
    QTest::newRow("head split across pieces") << QByteArray::fromHex("1234ff") + run.mid(1) << 3
                                              << QStringList{runHex};
    QTest::newRow("unfinished frame waits") << run.left(10) << 1 << QStringList{};

    // 11 bytes from a head with a wrong sum, and a real frame starting inside
    // them: the search resumes right after the bad head.
    const QByteArray hidden = QByteArray::fromHex("ffaa01") + stop;
    // The hidden stop frame starts at byte 3 and ends at byte 13. Dropping all 11 bytes of the bad
    // frame would lose it.
    QTest::newRow("frame hidden in a bad one")
        << hidden << 64 << QStringList{"-" + hidden.left(11).toHex(), stopHex};

    // Byte 5 changes while the checksum stays B3, though the sum is now C4.
    QByteArray corrupt = run;
    corrupt[5] = char(0x11);
    QTest::newRow("bad frame then good one")
        << corrupt + stop << 4 << QStringList{"-" + corrupt.toHex(), stopHex};
}

void TestSimController::readerSplitsStream()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, piece);
    QFETCH(QStringList, expected);

    // One reader takes all the pieces, because an unfinished frame has to survive from one feed to
    // the next.
    FrameReader reader;
    QStringList got;
    for (int at = 0; at < stream.size(); at += piece) {
        const QByteArray part = stream.mid(at, piece);
        for (const FrameReader::Item& item :
             reader.feed(reinterpret_cast<const std::uint8_t*>(part.constData()), static_cast<std::size_t>(part.size())))
            got << (item.good ? "+" : "-") + bytes(item.frame).toHex();
    }
    QCOMPARE(got, expected);
}

void TestSimController::readerMemoryStaysBounded()
{
    FrameReader reader;
    std::vector<std::uint8_t> noise(100000);
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<std::uint8_t>((i * 7 + 3) % 0xFF);  // no FF
    // The last FF may be the first half of a head, so it is the one byte the reader may keep out
    // of the 100000.
    noise.back() = 0xFF;
    QVERIFY(reader.feed(noise.data(), noise.size()).empty());
    QVERIFY(reader.buffered() <= 1);

    // Heads that never complete a frame: only the last unfinished one is kept.
    std::vector<std::uint8_t> heads;
    for (int i = 0; i < 1000; ++i)
        heads.insert(heads.end(), {0xFF, 0xAA, 0x00});
    reader.feed(heads.data(), heads.size());
    // The heads come to 3000 bytes, one every 3. The last with 11 bytes behind it starts at 2988
    // and has a wrong sum, which leaves the 9 bytes from 2991.
    QVERIFY(reader.buffered() < kFrameSize);

    // And the reader still finds the next real frame behind them.
    const Frame run = frame({0x0A});
    const auto items = reader.feed(run.data(), run.size());
    // The kept heads are completed by the bytes of this frame and reported as bad first, so only
    // the last item is checked to be good.
    QVERIFY(!items.empty());
    QVERIFY(items.back().good);
    QCOMPARE(bytes(items.back().frame), bytes(run));
    QCOMPARE(reader.buffered(), std::size_t(0));
}

// No application object is created: the controller and the reader are called directly and need no
// event loop.
QTEST_APPLESS_MAIN(TestSimController)
#include "test_sim_controller.moc"
