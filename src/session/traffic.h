#pragma once
// Lines of traffic for a monitor or a trace: the time, the direction, the
// bytes in hex and what they mean.
//
// The monitor lists one line per frame sent and one per reply, as the
// session recognised it (however the bytes were cut on their way in), with
// the lines around it: stray bytes in front of a reply or behind it, a
// time-out, a command sent again, the port opened, closed or lost. Those
// lines are made here from what the session reports (the history that keeps
// them is traffic_log.h); the command-line tool's trace writes the same
// lines, with its port's name in front.
#include <QByteArray>
#include <QString>
#include <QTime>
#include <vector>

#include "protocol/frame.h"
#include "session/wording.h"

namespace stepper {

struct CommandEnd;

enum class Direction { Sent, Received };

// "12:00:01.234 → FF AA 0A 00 00 00 00 00 00 00 B3  启动本工程运行": bytes
// read on their own, not as the session recognised them. `expected` is the
// frame a reception answers, when one was on the line.
QString trafficLine(const QTime& at, Direction direction, const QByteArray& bytes,
                    const QByteArray& expected = QByteArray());
// The time stamp of a traffic line: "12:00:01.234".
QString trafficTime(const QTime& at);
// What the bytes mean, without time and hex.
QString trafficMeaning(Direction direction, const QByteArray& bytes, const QByteArray& expected = QByteArray());

// One line of the monitor.
struct TrafficLine {
    enum class Kind {
        Sent,   // a frame written:                  →
        Reply,  // a reply, whole or broken off:     ←
        Stray,  // bytes that are no reply:          ←
        Fault,  // a time-out, the port lost:        !
        Note,   // a retry, the port opened, closed: ·
    };
    Kind kind = Kind::Note;
    QTime at;
    QByteArray bytes;  // what went over the line, if anything
    // What the bytes mean, worded each time the line is shown, in the
    // language of that moment, from the data it tells of.
    Wording meaning;
    // Numbered by the history that keeps it, so that a window that follows
    // the history knows which lines it has listed.
    quint64 serial = 0;
};

// The hex column of a listed line shows at most this many bytes, then "…",
// so that a read-back takes no more room than a frame; the saved text and
// the line's tooltip carry all of them.
constexpr int kListedBytes = kFrameSize - 1;

// The line with every byte: what a saved file holds. Like the two below,
// worded in the language of the moment.
QString fullText(const TrafficLine& line);
// The line as listed, its hex column cut to kListedBytes bytes when longer
// than a frame.
QString listedText(const TrafficLine& line);
// Every byte of a line the list shows cut, sixteen to a row; empty for a
// line shown whole.
QString bytesTip(const TrafficLine& line);

// Times the bytes of one reply came: the first of them, the last, and when
// the session decided about it.
struct ReplyTimes {
    QTime firstByte;
    QTime lastByte;
    QTime ended;
};

// The frame written.
TrafficLine sentLine(const QTime& at, const CommandFrame& frame);
// What a command's end adds after its frame: what came back, cut as the
// session reads it (stray bytes, the reply, stray bytes behind it), then
// the time-out or the closed port when no reply was taken.
std::vector<TrafficLine> endLines(const CommandEnd& end, const ReplyTimes& times);
// The command goes out again: `attempt` is its try (2, 3, …).
TrafficLine retryLine(const QTime& at, const CommandFrame& frame, int attempt);
// Bytes that came with nothing awaited.
TrafficLine strayLine(const QTime& at, const QByteArray& bytes);
// The rest of a burst of stray bytes, counted, not listed.
TrafficLine unlistedLine(const QTime& at, qint64 bytes);
TrafficLine portOpenedLine(const QTime& at, const QString& location);
TrafficLine portClosedLine(const QTime& at);
TrafficLine portLostLine(const QTime& at, const QString& reason);

}  // namespace stepper
