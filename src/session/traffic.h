#pragma once
// One line of traffic for a monitor or a trace: the time, the direction, the
// bytes in hex and what they mean.
#include <QByteArray>
#include <QString>
#include <QTime>

namespace stepper {

enum class Direction { Sent, Received };

// "12:00:01.234 → FF AA 0A 00 00 00 00 00 00 00 B3  启动本工程运行"
// `expected` is the frame a reception answers, when one was on the line.
QString trafficLine(const QTime& at, Direction direction, const QByteArray& bytes,
                    const QByteArray& expected = QByteArray());
// The time stamp of a traffic line: "12:00:01.234".
QString trafficTime(const QTime& at);
// What the bytes mean, without time and hex.
QString trafficMeaning(Direction direction, const QByteArray& bytes, const QByteArray& expected = QByteArray());

}  // namespace stepper
