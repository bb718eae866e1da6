#include "traffic.h"

#include <QCoreApplication>
#include <algorithm>

#include "model/commands.h"
#include "model/project.h"
#include "protocol/catalogue.h"
#include "protocol/reception.h"
#include "session/messages.h"
#include "session/session.h"

namespace stepper {

namespace {

std::optional<CommandFrame> asFrame(const QByteArray& bytes) {
    // The length must match exactly: a longer array is not cut down to a frame, so callers slice
    // the bytes first.
    if (bytes.size() != static_cast<int>(kFrameSize)) return std::nullopt;
    CommandFrame f{};
    for (std::size_t i = 0; i < kFrameSize; ++i) f[i] = static_cast<std::uint8_t>(bytes[static_cast<int>(i)]);
    return f;
}

QByteArray bytesOf(const CommandFrame& frame) {
    return QByteArray(reinterpret_cast<const char*>(frame.data()), static_cast<qsizetype>(frame.size()));
}

// The pointer is good only while the array lives and is not changed.
const std::uint8_t* dataOf(const QByteArray& bytes) { return reinterpret_cast<const std::uint8_t*>(bytes.constData()); }

// True when `bytes` begin with `head`.
bool startsWith(const QByteArray& bytes, const ReplyHead& head) {
    return startsWithReplyHead(dataOf(bytes), static_cast<std::size_t>(bytes.size()), head);
}

// Where `head` first begins in `bytes`; -1 when nowhere.
qsizetype find(const QByteArray& bytes, const ReplyHead& head) {
    const auto size = static_cast<std::size_t>(bytes.size());
    const std::size_t at = findReplyHead(dataOf(bytes), size, head);
    // findReplyHead reports no match as size, which is turned into -1 here. Empty input gives 0
    // for both and so also ends as -1, not as a match at 0.
    return at == size ? -1 : static_cast<qsizetype>(at);
}

QString unrecognised() { return QCoreApplication::translate("Traffic", "无法识别"); }

// What a command frame asks for, as the window says it.
QString frameWords(const CommandFrame& frame) {
    const QString words = describeFrame(frame);
    // The limit is the whole frame, so the hex text is never cut with an ellipsis.
    return words.isEmpty() ? hexText(bytesOf(frame), static_cast<int>(kFrameSize)) : words;
}

// A read-back, read from its own bytes: the project it names and, when it
// came whole, how many segments that project has.
QString readBackMeaning(const QByteArray& bytes) {
    // The cast keeps a byte such as 0xC8 at 200; where char is signed it would read as -56.
    const int project = static_cast<unsigned char>(bytes[3]);
    if (bytes.size() < static_cast<int>(kReadBackReplySize))
        return QCoreApplication::translate("Traffic", "读回不完整：工程 %1（%2 字节，应为 %3 字节）").arg(project).arg(bytes.size()).arg(kReadBackReplySize);
    ParameterBlock block{};
    // Relies on the length check above: a shorter reply would be read past its end.
    std::copy_n(dataOf(bytes) + kReadBackHead, block.size(), block.begin());
    // The segment count is not read from one place but found by decoding the whole block as a
    // project; translate then uses it for %n.
    const int segments = static_cast<int>(projectFromBlock(project, block).segmentCount());
    return QCoreApplication::translate("Traffic", "读回：工程 %1，共 %n 段（%2 字节）", nullptr, segments)
        .arg(project)
        .arg(bytes.size());
}

// An echo, read from its own bytes, never from the frame it answers: what
// the controller says it did is what it sent back.
// `taken` when the session took it for the reply (a short acknowledgment
// is one), not when it broke off.
QString echoMeaning(const QByteArray& echo, const CommandFrame& sent, bool taken) {
    const auto frame = asFrame(echo);
    // Without a whole frame carrying a known command there is nothing to describe, so the byte
    // count is given instead.
    if (!frame || !commandOf(*frame))
        return taken ? QCoreApplication::translate("Traffic", "应答（%1 字节）").arg(echo.size())
                     : QCoreApplication::translate("Traffic", "应答不完整（%1 字节）").arg(echo.size());
    QString text = QCoreApplication::translate("Traffic", "应答：%1").arg(describeFrame(*frame));
    // The checksum is tested first: a damaged echo also differs from the frame sent, and the
    // damage is the more exact thing to report.
    if (checksum(*frame) != (*frame)[kFrameSize - 1])
        text += QCoreApplication::translate("Traffic", "（校验和错误）");
    else if (*frame != sent)
        text += QCoreApplication::translate("Traffic", "（与所发命令不符）");
    return text;
}

// `words` says what the line means when it is shown; it keeps copies of
// what it needs.
template <typename Words>
TrafficLine line(TrafficLine::Kind kind, const QTime& at, const QByteArray& bytes, Words words) {
    TrafficLine l;
    l.kind = kind;
    l.at = at;
    l.bytes = bytes;
    l.meaning = Wording(std::move(words));
    return l;
}

QString mark(TrafficLine::Kind kind) {
    switch (kind) {
    case TrafficLine::Kind::Sent: return QStringLiteral("→");
    case TrafficLine::Kind::Reply:
    // A stray line has the same arrow as a reply, since both came from the port; its meaning tells
    // them apart.
    case TrafficLine::Kind::Stray: return QStringLiteral("←");
    case TrafficLine::Kind::Fault: return QStringLiteral("!");
    case TrafficLine::Kind::Note: break;
    }
    return QStringLiteral("·");
}

// The hex column is as wide as a frame's hex, so that the meanings line up.
constexpr int kHexColumn = static_cast<int>(kFrameSize) * 3 - 1;

QString withColumns(const TrafficLine& line, const QString& hex) {
    return QStringLiteral("%1 %2 %3  %4")
        .arg(trafficTime(line.at), mark(line.kind), hex.leftJustified(kHexColumn), line.meaning.text());
}

bool cutWhenListed(const TrafficLine& line) { return line.bytes.size() > static_cast<int>(kFrameSize); }

}  // namespace

QString trafficMeaning(Direction direction, const QByteArray& bytes, const QByteArray& expected) {
    const auto frame = asFrame(bytes);
    const bool headed = startsWith(bytes, ReplyHead{});
    if (direction == Direction::Sent) {
        // Three tests must hold: the length of a frame, the common head, and a command in the
        // catalogue. The first guards the two dereferences that follow.
        if (!frame || !headed || !commandOf(*frame)) return unrecognised();
        QString text = describeFrame(*frame);
        if (checksum(*frame) != (*frame)[10]) text += QCoreApplication::translate("Traffic", "（校验和错误）");
        return text;
    }
    // A read-back: FF AA AE and the project.
    if (startsWith(bytes, kAnyReadBack))
        return QCoreApplication::translate("Traffic", "读回：工程 %1（%2 字节）").arg(static_cast<unsigned char>(bytes[3])).arg(bytes.size());
    // An echo is read from its own bytes, never from the frame it answers:
    // what the controller says it did is what it sent back.
    const auto expectedFrame = asFrame(expected);
    // Reached after the read-back test, so a piece of a read-back that happens to be as long as a
    // frame is not described as an echo. When expected is not a whole frame, the comparison with
    // it is skipped.
    if (frame && headed && commandOf(*frame)) {
        QString text = QCoreApplication::translate("Traffic", "应答：%1").arg(describeFrame(*frame));
        // A difference from the expected frame is noted only if the checksum holds and the echo
        // begins with the head awaited.
        if (checksum(*frame) != (*frame)[10])
            text += QCoreApplication::translate("Traffic", "（校验和错误）");
        else if (expectedFrame && expected != bytes && startsWith(bytes, replyHeadOf(*expectedFrame)))
            text += QCoreApplication::translate("Traffic", "（与所发命令不符）");
        return text;
    }
    // The head of the reply awaited, without the rest of a whole echo.
    if (expectedFrame && startsWith(bytes, replyHeadOf(*expectedFrame)))
        return QCoreApplication::translate("Traffic", "应答开头（%1 字节）").arg(bytes.size());
    return unrecognised();
}

QString trafficTime(const QTime& at) { return at.toString(QStringLiteral("HH:mm:ss.zzz")); }

// The limit of 300 is above the 256 bytes of a read-back, so that is written out whole. The hex is
// not padded here, unlike in the monitor's lines.
QString trafficLine(const QTime& at, Direction direction, const QByteArray& bytes, const QByteArray& expected) {
    return QStringLiteral("%1 %2 %3  %4")
        .arg(trafficTime(at), direction == Direction::Sent ? QStringLiteral("→") : QStringLiteral("←"),
             hexText(bytes, 300), trafficMeaning(direction, bytes, expected));
}

// ---- The monitor's lines --------------------------------------------------------

QString fullText(const TrafficLine& line) { return withColumns(line, hexText(line.bytes, line.bytes.size())); }

QString listedText(const TrafficLine& line) {
    // Up to one frame is shown whole; beyond that the list shows the first kListedBytes, and
    // bytesTip supplies the full bytes.
    return withColumns(line, cutWhenListed(line) ? hexText(line.bytes, kListedBytes) : hexText(line.bytes, line.bytes.size()));
}

QString bytesTip(const TrafficLine& line) {
    // An empty tip means the list already shows every byte.
    if (!cutWhenListed(line)) return {};
    constexpr int kRow = 16;
    QStringList rows;
    // mid stops at the end of the array, so the last row may be short: 40 bytes give rows of 16,
    // 16 and 8.
    for (qsizetype at = 0; at < line.bytes.size(); at += kRow) rows << hexText(line.bytes.mid(at, kRow), kRow);
    return rows.join(QLatin1Char('\n'));
}

TrafficLine sentLine(const QTime& at, const CommandFrame& frame) {
    const QByteArray bytes = bytesOf(frame);
    return line(TrafficLine::Kind::Sent, at, bytes, [bytes] { return trafficMeaning(Direction::Sent, bytes); });
}

TrafficLine strayLine(const QTime& at, const QByteArray& bytes) {
    return line(TrafficLine::Kind::Stray, at, bytes, unrecognised);
}

TrafficLine unlistedLine(const QTime& at, qint64 bytes) {
    return line(TrafficLine::Kind::Note, at, {},
                [bytes] { return QCoreApplication::translate("Traffic", "另有 %1 字节无法识别，未列出").arg(bytes); });
}

std::vector<TrafficLine> endLines(const CommandEnd& end, const ReplyTimes& times) {
    std::vector<TrafficLine> lines;
    const QByteArray& received = end.received;
    // The reply begins at the first head of the reply awaited; for a read,
    // a read-back of another project is read as what it is.
    const bool reading = end.command == Command::ReadProject;
    qsizetype head = find(received, replyHeadOf(end.frame));
    if (head < 0 && reading) head = find(received, kAnyReadBack);
    if (head < 0) {
        if (!received.isEmpty()) lines.push_back(strayLine(times.firstByte, received));
    } else {
        if (head > 0) lines.push_back(strayLine(times.firstByte, received.left(head)));
        const qsizetype length = reading ? kReadBackReplySize : kFrameSize;
        const QByteArray reply = received.mid(head, length);
        if (reading) {
            lines.push_back(line(TrafficLine::Kind::Reply, times.lastByte, reply, [reply] { return readBackMeaning(reply); }));
        } else {
            const bool taken = end.ok() || end.outcome == Outcome::Mismatch;
            lines.push_back(line(TrafficLine::Kind::Reply, times.lastByte, reply,
                                 [reply, sent = end.frame, taken] { return echoMeaning(reply, sent, taken); }));
        }
        if (const QByteArray behind = received.mid(head + reply.size()); !behind.isEmpty())
            lines.push_back(strayLine(times.lastByte, behind));
    }
    switch (end.outcome) {
    case Outcome::Acknowledged:
    case Outcome::ReadBack:
    case Outcome::Mismatch:
        break;
    case Outcome::NoReply:
    case Outcome::Unrecognised:
    case Outcome::ShortReadBack:
    case Outcome::WrongProject:
        lines.push_back(line(TrafficLine::Kind::Fault, times.ended, {}, [frame = end.frame] {
            return QCoreApplication::translate("Traffic", "超时，未等到应答：%1").arg(frameWords(frame));
        }));
        break;
    case Outcome::PortLost:
        lines.push_back(line(TrafficLine::Kind::Fault, times.ended, {}, [frame = end.frame] {
            return QCoreApplication::translate("Traffic", "串口已关闭，不再等待应答：%1").arg(frameWords(frame));
        }));
        break;
    }
    return lines;
}

TrafficLine retryLine(const QTime& at, const CommandFrame& frame, int attempt) {
    return line(TrafficLine::Kind::Note, at, {}, [frame, attempt] {
        return QCoreApplication::translate("Traffic", "重发，第 %1 次：%2").arg(attempt).arg(frameWords(frame));
    });
}

TrafficLine portOpenedLine(const QTime& at, const QString& location) {
    return line(TrafficLine::Kind::Note, at, {}, [location = elideMiddle(location)] {
        return QCoreApplication::translate("Traffic", "已打开串口 %1").arg(location);
    });
}

TrafficLine portClosedLine(const QTime& at) {
    return line(TrafficLine::Kind::Note, at, {}, [] { return QCoreApplication::translate("Traffic", "已关闭串口"); });
}

TrafficLine portLostLine(const QTime& at, const QString& reason) {
    // The reason is the system's, in its own words: it goes in as given.
    constexpr int kReasonChars = 120;
    return line(TrafficLine::Kind::Fault, at, {}, [reason = elideMiddle(reason.trimmed(), kReasonChars)] {
        return reason.isEmpty() ? QCoreApplication::translate("Traffic", "串口连接已断开")
                                : QCoreApplication::translate("Traffic", "串口连接已断开（%1）").arg(reason);
    });
}

}  // namespace stepper
