// The traffic monitor's and the trace's lines: what each frame sent and each
// reception means, with its time, direction and bytes; how a command's end
// is cut into the monitor's lines, and how they are listed.
#include <QtTest>

#include "model/commands.h"
#include "model/project.h"
#include "frame_oracle.h"
#include "sample_project.h"
#include "session/messages.h"
#include "session/session.h"
#include "session/traffic.h"

using namespace stepper;

namespace {

// The length is passed explicitly because frames contain zero bytes, at which a plain C string
// would end. The result is a copy, so it outlives the frame it was made from.
QByteArray bytesOf(const CommandFrame& f) { return QByteArray(reinterpret_cast<const char*>(f.data()), int(f.size())); }

// Copies a whole frame's length whatever the array holds, so `bytes` must be at least that long.
// The rows of endLines_data meet this by making their frame column with bytesOf.
CommandFrame frameOf(const QByteArray& bytes) {
    CommandFrame f{};
    std::copy_n(bytes.constData(), f.size(), reinterpret_cast<char*>(f.data()));
    return f;
}

// The read-back reply carrying `project` as the controller holds it.
QByteArray readBackOf(const Project& project) {
    // Three fixed bytes, the project number as one byte, then the parameter block. The block fills
    // the remaining 252 of the 256 bytes that the read-back rows expect.
    const ParameterBlock block = blockFromProject(project);
    return QByteArray::fromHex("FFAAAE") + char(project.number) +
           QByteArray(reinterpret_cast<const char*>(block.data()), int(block.size()));
}

QString hex(const QByteArray& bytes) { return hexText(bytes, int(bytes.size())); }

// A line without its time: "reply FF AA … | 应答：…".
QString summary(const TrafficLine& line) {
    // Indexed by the numeric value of the line's kind, so the words must stand in the order of
    // that enum and cover each of its values. A kind added or moved there needs the same change
    // here.
    static const char* const kinds[] = {"sent", "reply", "stray", "fault", "note"};
    QString text = QString::fromLatin1(kinds[int(line.kind)]);
    // Time-outs, closed ports and retries carry no bytes. Their summary goes straight from the
    // kind to the bar, as in "fault | …".
    if (!line.bytes.isEmpty()) text += QLatin1Char(' ') + hex(line.bytes);
    return text + QStringLiteral(" | ") + line.meaning.text();
}

// Builds by hand the end of a command that endLines takes apart, so a row can pair any outcome
// with any received bytes without a port. The frame must be one that commandOf recognises, because
// its result is dereferenced directly.
CommandEnd endOf(const CommandFrame& frame, Outcome outcome, const QByteArray& received) {
    CommandEnd end;
    end.frame = frame;
    end.command = *commandOf(frame);
    end.outcome = outcome;
    end.received = received;
    return end;
}

// The times of the first byte, the last byte and the decision, handed to endLines in that order.
// They differ by 50 ms so that endLinesTimes can tell which of them a line was stamped with.
const QTime kFirst(12, 0, 1, 100);
const QTime kLast(12, 0, 1, 150);
const QTime kEnded(12, 0, 1, 200);

}  // namespace

// Lets QtTest keep an Outcome in a data column and fetch it again. The macro has to stand outside
// any namespace, hence the qualified name.
Q_DECLARE_METATYPE(stepper::Outcome)

class TestTraffic : public QObject {
    Q_OBJECT
private slots:
    void lines_data() {
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("expected");  // the frame on the line, for a reception
        QTest::addColumn<QString>("line");
        // Adds a row for a sent frame. The hex part of the expected line comes from toHex, so
        // these rows chiefly pin the meaning; the rows further down spell their bytes out. The
        // third column stays empty, since it matters only for a reception.
        const auto out = [](const char* name, const CommandFrame& f, const char* meaning) {
            QTest::newRow(name) << true << bytesOf(f) << QByteArray()
                                << QStringLiteral("12:00:01.234 → %1  %2")
                                       .arg(QString::fromStdString(toHex(f)), QString::fromUtf8(meaning));
        };
        // The angle is passed in hundredths and shown as a decimal: 180 reads 1.8.
        out("step angle", frameSetStepAngle(16, 180), "驱动对应细分数 = 16，电机步进角 = 1.8");
        out("distance per rev", frameSetDistancePerRev(1000), "单圈距离 = 1000");
        // 40000 is above 32767, so a distance read as a signed 16-bit number would come out
        // negative here.
        out("run distance", frameSetRunDistance(40000, 3), "运行距离 = 40000（第3段）");
        out("start frequency", frameSetStartFrequency(0, 300, 3), "运行方向选择 = 正向，电机启动速度（频率） = 300（第3段）");
        out("accel and speed", frameSetAccelAndSpeed(1000, 600, 3), "加减速（频率） = 1000，电机运行速度（RPM） = 600（第3段）");
        out("delay", frameSetDelay(1500, 3), "本步延时 = 1500（第3段）");
        out("start port", frameSetStartPort(1, 3), "启动口 = 1（第3段）");
        out("stop port", frameSetStopPort(2, 3), "停止口 = 2（第3段）");
        out("output", frameSetOutput(5, 3), "输出 = 5（第3段）");
        out("run", frameRunProject(), "启动本工程运行");
        out("stop", frameStopProject(), "停止本工程运行");
        out("clear project", frameClearProject(3), "工程 3 参数清零");
        out("read", frameReadProject(3), "读取工程 3");
        out("clear all", frameClearAll(1), "所有参数清零");
        out("segment loop", frameSetSegmentLoop(1, 2, 2), "起始段 = 1，结束段 = 2，段循环次数 = 2");
        out("save", frameSaveProject(), "工程参数保存");
        out("project loops", frameSetProjectLoops(3), "工程循环次数 = 3");
        out("set project", frameSetProject(3, 2), "工程号 = 3，工程段数（步数） = 2");

        // The last byte is the low byte of the sum of the ten before it: FF + AA + 0A = 1B3, so B3
        // belongs here. With 00 in its place the command is still named, and the checksum remark
        // follows it.
        CommandFrame bad = frameRunProject();
        bad[10] = 0x00;
        QTest::newRow("bad checksum") << true << bytesOf(bad) << QByteArray()
                                      << QStringLiteral("12:00:01.234 → FF AA 0A 00 00 00 00 00 00 00 00  启动本工程运行（校验和错误）");
        // 40000 is 9C40 in hex and travels low byte first, as 40 9C. The closing 8C is the low
        // byte of the sum 28C.
        QTest::newRow("acknowledgment") << false << bytesOf(frameSetRunDistance(40000, 3))
                                        << bytesOf(frameSetRunDistance(40000, 3))
                                        << QStringLiteral("12:00:01.234 ← FF AA 01 03 40 9C 00 00 00 03 8C  应答：运行距离 = 40000（第3段）");
        // Four header bytes and 252 zeros make the 256 of a full read-back. The trace line lists
        // all of them, unlike the shortened text that listedText gives.
        QByteArray readBack(256, '\0');
        readBack[0] = char(0xFF);
        readBack[1] = char(0xAA);
        readBack[2] = char(0xAE);
        readBack[3] = 3;
        QTest::newRow("read-back") << false << readBack << bytesOf(frameReadProject(3))
                                   << QStringLiteral("12:00:01.234 ← FF AA AE 03") + QStringLiteral(" 00").repeated(252) +
                                          QStringLiteral("  读回：工程 3（256 字节）");
        QTest::newRow("noise") << false << QByteArray::fromHex("13570042") << bytesOf(frameRunProject())
                               << QStringLiteral("12:00:01.234 ← 13 57 00 42  无法识别");
        // trafficLine names whatever valid frame came in, even when a different one was awaited.
        // endLines judges the same bytes against its command and calls them stray, as its row of
        // the same kind shows.
        QTest::newRow("another command's echo while waiting") << false << bytesOf(frameStopProject())
                                                              << bytesOf(frameRunProject())
                                                              << QStringLiteral("12:00:01.234 ← FF AA 0B 00 00 00 00 00 00 00 B4  应答：停止本工程运行");
    }
    void lines() {
        QFETCH(bool, sent);
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, expected);
        QFETCH(QString, line);
        QCOMPARE(trafficLine(QTime(12, 0, 1, 234), sent ? Direction::Sent : Direction::Received, bytes, expected), line);
    }

    // What one command's end lists, however its bytes came: each reply once,
    // read from its own bytes, with the bytes around it on lines of their
    // own, and a line for a time-out or a closed port.
    void endLines_data() {
        // The rows give the command sent, how it ended and all that was received. The expected
        // lines are in the form summary makes, so times are left to endLinesTimes.
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<QStringList>("lines");
        const QByteArray distance = bytesOf(frameSetRunDistance(40000, 3));
        const QString distanceReply = QStringLiteral("reply %1 | 应答：运行距离 = 40000（第3段）").arg(hex(distance));
        const QString distanceTimeOut = QStringLiteral("fault | 超时，未等到应答：运行距离 = 40000（第3段）");
        const QByteArray noise = QByteArray::fromHex("135700");
        const QByteArray read = bytesOf(frameReadProject(3));
        const QString readTimeOut = QStringLiteral("fault | 超时，未等到应答：读取工程 3");
        const QByteArray readBack = readBackOf(harness::sampleProject(3, 2));

        QTest::newRow("echo") << distance << Outcome::Acknowledged << distance << QStringList{distanceReply};
        // The reply is found behind three foreign bytes, which get a line of their own ahead of
        // it, in order of arrival.
        QTest::newRow("noise in front") << distance << Outcome::Acknowledged << noise + distance
                                        << QStringList{QStringLiteral("stray 13 57 00 | 无法识别"), distanceReply};
        QTest::newRow("bytes behind") << distance << Outcome::Acknowledged << distance + noise
                                      << QStringList{distanceReply, QStringLiteral("stray 13 57 00 | 无法识别")};
        // Same command and segment, with 9C41 in place of 9C40. It still counts as the reply, read
        // with its own value and marked as differing from what was sent.
        const QByteArray other = bytesOf(frameSetRunDistance(40001, 3));
        QTest::newRow("another value echoed")
            << distance << Outcome::Mismatch << other
            << QStringList{QStringLiteral("reply %1 | 应答：运行距离 = 40001（第3段）（与所发命令不符）").arg(hex(other))};
        // Index 10 is the checksum, rightly 8C. The outcome passed is still Acknowledged, so the
        // remark on the line has to come from the bytes themselves.
        QByteArray corrupt = distance;
        corrupt[10] = char(0x00);
        QTest::newRow("echo with a bad checksum")
            << distance << Outcome::Acknowledged << corrupt
            << QStringList{QStringLiteral("reply %1 | 应答：运行距离 = 40000（第3段）（校验和错误）").arg(hex(corrupt))};
        // Six of the frame's eleven bytes. As the end counts as acknowledged, no time-out line
        // follows, and the values are not read from the partial frame.
        QTest::newRow("short acknowledgment") << distance << Outcome::Acknowledged << distance.left(6)
                                              << QStringList{QStringLiteral("reply FF AA 01 03 40 9C | 应答（6 字节）")};
        QTest::newRow("silence") << distance << Outcome::NoReply << QByteArray() << QStringList{distanceTimeOut};
        QTest::newRow("noise only") << distance << Outcome::Unrecognised << noise
                                    << QStringList{QStringLiteral("stray 13 57 00 | 无法识别"), distanceTimeOut};
        // Another command's echo is no reply to this one, whatever it says.
        const QByteArray stop = bytesOf(frameStopProject());
        QTest::newRow("another command's echo")
            << bytesOf(frameRunProject()) << Outcome::Unrecognised << stop
            << QStringList{QStringLiteral("stray %1 | 无法识别").arg(hex(stop)),
                           QStringLiteral("fault | 超时，未等到应答：启动本工程运行")};
        // The bytes that did arrive are listed first as an incomplete reply, then the fault says
        // why waiting ended.
        QTest::newRow("port closed half-way")
            << distance << Outcome::PortLost << distance.left(4)
            << QStringList{QStringLiteral("reply FF AA 01 03 | 应答不完整（4 字节）"),
                           QStringLiteral("fault | 串口已关闭，不再等待应答：运行距离 = 40000（第3段）")};

        QTest::newRow("read-back") << read << Outcome::ReadBack << readBack
                                   << QStringList{QStringLiteral("reply %1 | 读回：工程 3，共 2 段（256 字节）").arg(hex(readBack))};
        // A read-back has a fixed length of 256 bytes, so whatever follows that many is cut off as
        // stray.
        QTest::newRow("read-back between noise")
            << read << Outcome::ReadBack << noise + readBack + noise
            << QStringList{QStringLiteral("stray 13 57 00 | 无法识别"),
                           QStringLiteral("reply %1 | 读回：工程 3，共 2 段（256 字节）").arg(hex(readBack)),
                           QStringLiteral("stray 13 57 00 | 无法识别")};
        // The project number is the fourth byte, so 120 bytes are enough to name the project. The
        // segment count is left out, and the time-out line still follows.
        QTest::newRow("read-back cut short")
            << read << Outcome::ShortReadBack << readBack.left(120)
            << QStringList{QStringLiteral("reply %1 | 读回不完整：工程 3（120 字节，应为 256 字节）").arg(hex(readBack.left(120))),
                           readTimeOut};
        // The reply is complete and is described by its own content, project 4 with 15 segments.
        // The read of project 3 nevertheless ends in a time-out line.
        const QByteArray fourth = readBackOf(harness::sampleProject(4, 15));
        QTest::newRow("another project read back")
            << read << Outcome::WrongProject << fourth
            << QStringList{QStringLiteral("reply %1 | 读回：工程 4，共 15 段（256 字节）").arg(hex(fourth)), readTimeOut};
    }
    void endLines() {
        QFETCH(QByteArray, frame);
        QFETCH(Outcome, outcome);
        QFETCH(QByteArray, received);
        QFETCH(QStringList, lines);
        QStringList made;
        // The namespace is spelled out because this slot has the same name and would hide the
        // function inside the class.
        for (const TrafficLine& l : stepper::endLines(endOf(frameOf(frame), outcome, received), {kFirst, kLast, kEnded}))
            made << summary(l);
        QCOMPARE(made, lines);
    }

    // Bytes in front of a reply are stamped when the first byte came, the
    // reply when its last did, a time-out when it was decided.
    void endLinesTimes() {
        const CommandFrame read = frameReadProject(3);
        // Two stray bytes and 100 of a read-back's 256 give one line of each kind: stray,
        // incomplete reply and time-out.
        const QByteArray noisy = QByteArray::fromHex("1357") + readBackOf(harness::sampleProject(3, 2)).left(100);
        const std::vector<TrafficLine> lines = stepper::endLines(endOf(read, Outcome::ShortReadBack, noisy), {kFirst, kLast, kEnded});
        QCOMPARE(lines.size(), std::size_t(3));
        QCOMPARE(lines[0].at, kFirst);
        QCOMPARE(lines[1].at, kLast);
        QCOMPARE(lines[2].at, kEnded);
        QVERIFY(fullText(lines[2]).startsWith(QStringLiteral("12:00:01.200 ! ")));
    }

    // A frame's line reads as the trace writes it; a read-back lists its
    // first bytes in the width of a frame, so that every meaning starts in
    // the same column, and keeps all of them for the saved text and the
    // tooltip.
    void listedAndFull() {
        const QTime at(12, 0, 1, 234);
        const CommandFrame run = frameRunProject();
        const TrafficLine sent = sentLine(at, run);
        QCOMPARE(fullText(sent), trafficLine(at, Direction::Sent, bytesOf(run)));
        // A frame fits the listed width, so nothing is shortened and there is no need for a
        // tooltip.
        QCOMPARE(listedText(sent), fullText(sent));
        QCOMPARE(bytesTip(sent), QString());

        const QByteArray readBack = readBackOf(harness::sampleProject(3, 2));
        const TrafficLine reply =
            stepper::endLines(endOf(frameReadProject(3), Outcome::ReadBack, readBack), {at, at, at}).front();
        const QString listed = listedText(reply);
        QVERIFY2(listed.startsWith(QStringLiteral("12:00:01.234 ← %1 …").arg(hex(readBack.left(kListedBytes)))), qPrintable(listed));
        // With the check above, this pins the cut: exactly kListedBytes bytes are listed, and one
        // more would fail.
        QVERIFY2(!listed.contains(hex(readBack.left(kListedBytes + 1))), qPrintable(listed));
        QCOMPARE(fullText(reply), QStringLiteral("12:00:01.234 ← %1  %2").arg(hex(readBack), reply.meaning.text()));
        // The tooltip: every byte, sixteen to a row.
        const QStringList rows = bytesTip(reply).split(QLatin1Char('\n'));
        QCOMPARE(rows.size(), 16);
        // Sixteen two-digit bytes with fifteen spaces between them make 47 characters, and 256
        // bytes fill sixteen such rows exactly.
        for (const QString& row : rows) QCOMPARE(row.size(), 16 * 3 - 1);
        QCOMPARE(rows.join(QLatin1Char(' ')), hex(readBack));

        // With nothing received the time-out is the first line, so front() is the one wanted.
        const TrafficLine timeOut = stepper::endLines(endOf(run, Outcome::NoReply, {}), {at, at, at}).front();
        const TrafficLine retry = retryLine(at, run, 2);
        const TrafficLine stray = strayLine(at, QByteArray::fromHex("1357"));
        // Covers lines with a whole frame, a shortened read-back, two bytes and none at all. The
        // short ones must be padded for their meaning to start where the sent frame's does.
        for (const TrafficLine& l : {sent, reply, timeOut, retry, stray})
            QCOMPARE(listedText(l).indexOf(l.meaning.text()), listedText(sent).indexOf(sent.meaning.text()));
        QCOMPARE(summary(retry), QStringLiteral("note | 重发，第 2 次：启动本工程运行"));
    }

    // The lines speak the window's words: no command goes by the name it
    // has inside the program.
    void noInternalNames() {
        const QTime at(12, 0, 1, 234);
        for (const CommandFrame& f : everyCommand()) {
            const char* name = commandInfo(*commandOf(f)).name;
            std::vector<TrafficLine> lines = {sentLine(at, f), retryLine(at, f, 2)};
            // The echo is supplied only for the acknowledged end; the other two are given no bytes
            // and so yield fault lines. Together with the sent and retry lines, this covers
            // several wordings for each command.
            for (Outcome o : {Outcome::Acknowledged, Outcome::NoReply, Outcome::PortLost})
                for (const TrafficLine& l : stepper::endLines(endOf(f, o, o == Outcome::Acknowledged ? bytesOf(f) : QByteArray()), {at, at, at}))
                    lines.push_back(l);
            for (const TrafficLine& l : lines) {
                QVERIFY2(!l.meaning.text().isEmpty(), name);
                // The whole text is searched, and the command's name must not occur anywhere in
                // it.
                QVERIFY2(!fullText(l).contains(QLatin1String(name)), qPrintable(fullText(l)));
            }
        }
    }
};

// No application object is created: the slots call plain functions on values and need no event
// loop.
QTEST_APPLESS_MAIN(TestTraffic)
#include "test_traffic.moc"
