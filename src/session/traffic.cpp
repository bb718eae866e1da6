#include "traffic.h"

#include <QCoreApplication>

#include "model/commands.h"
#include "protocol/catalogue.h"
#include "protocol/reception.h"
#include "session/messages.h"

namespace stepper {

namespace {

std::optional<CommandFrame> asFrame(const QByteArray& bytes) {
    if (bytes.size() != static_cast<int>(kFrameSize)) return std::nullopt;
    CommandFrame f{};
    for (std::size_t i = 0; i < kFrameSize; ++i) f[i] = static_cast<std::uint8_t>(bytes[static_cast<int>(i)]);
    return f;
}

// True when `bytes` begin with `head`.
bool startsWith(const QByteArray& bytes, const ReplyHead& head) {
    return startsWithReplyHead(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                               static_cast<std::size_t>(bytes.size()), head);
}

}  // namespace

QString trafficMeaning(Direction direction, const QByteArray& bytes, const QByteArray& expected) {
    const auto frame = asFrame(bytes);
    const bool headed = startsWith(bytes, ReplyHead{});
    if (direction == Direction::Sent) {
        if (!frame || !headed || !commandOf(*frame)) return QCoreApplication::translate("Traffic", "无法识别");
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
    if (frame && headed && commandOf(*frame)) {
        QString text = QCoreApplication::translate("Traffic", "应答：%1").arg(describeFrame(*frame));
        if (checksum(*frame) != (*frame)[10])
            text += QCoreApplication::translate("Traffic", "（校验和错误）");
        else if (expectedFrame && expected != bytes && startsWith(bytes, replyHeadOf(*expectedFrame)))
            text += QCoreApplication::translate("Traffic", "（与所发命令不符）");
        return text;
    }
    // The head of the reply awaited, without the rest of a whole echo.
    if (expectedFrame && startsWith(bytes, replyHeadOf(*expectedFrame)))
        return QCoreApplication::translate("Traffic", "应答开头（%1 字节）").arg(bytes.size());
    return QCoreApplication::translate("Traffic", "无法识别");
}

QString trafficTime(const QTime& at) { return at.toString(QStringLiteral("HH:mm:ss.zzz")); }

QString trafficLine(const QTime& at, Direction direction, const QByteArray& bytes, const QByteArray& expected) {
    return QStringLiteral("%1 %2 %3  %4")
        .arg(trafficTime(at), direction == Direction::Sent ? QStringLiteral("→") : QStringLiteral("←"),
             hexText(bytes, 300), trafficMeaning(direction, bytes, expected));
}

}  // namespace stepper
