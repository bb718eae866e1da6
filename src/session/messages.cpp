/*
 * Builds the sentences for port errors and failed commands, keeping no state between calls. A
 * LinkError or an Outcome picks the translated sentence, and the port messages then add the
 * system's own words through withSystemText(). Command messages describe a frame in words where
 * describeFrame() gives any, and otherwise fall back on the command's name or on hex.
 * elideMiddle() and hexText() keep long paths, system texts and replies to a bounded length.
 */
#include "messages.h"

#include <QCoreApplication>

#include "model/commands.h"
#include "protocol/reception.h"

namespace stepper {

namespace {

// What the system said, after the sentence: "（…）".
QString withSystemText(const QString& sentence, const QString& systemText) {
    // Blank system text would otherwise leave an empty pair of parentheses.
    if (systemText.trimmed().isEmpty()) return sentence;
    // arg() works on the parenthesis alone, so a percent sign in the finished sentence is left as
    // it is.
    return sentence + QCoreApplication::translate("Messages", "（%1）").arg(elideMiddle(systemText.trimmed(), 120));
}

QString commandName(const CommandEnd& end) {
    const QString described = describeFrame(end.frame);
    return described.isEmpty() ? QString::fromLatin1(commandInfo(end.command).name) : described;
}

// What an echo says, decoded from its own bytes.
QString replyText(const CommandEnd& end) {
    // The copy below fills a CommandFrame of fixed size, so a reply of another length is shown as
    // hex instead of being decoded.
    if (end.reply.size() != static_cast<int>(kFrameSize)) return hexText(end.reply);
    CommandFrame f{};
    std::copy(end.reply.begin(), end.reply.end(), f.begin());
    const QString described = describeFrame(f);
    return described.isEmpty() ? hexText(end.reply) : described;
}

}  // namespace

QString elideMiddle(const QString& text, int maxChars) {
    // Below 3 there is no room for a character on each side of the ellipsis, so the text stays
    // whole.
    if (text.size() <= maxChars || maxChars < 3) return text;
    const int keep = maxChars - 1;
    // The head gets the odd character: for 60, keep is 59, split into 30 in front and 29 behind,
    // and the ellipsis makes 60 again.
    return text.left(keep - keep / 2) + QChar(0x2026) + text.right(keep / 2);
}

QString hexText(const QByteArray& bytes, int maxBytes) {
    QString out = QString::fromLatin1(bytes.left(maxBytes).toHex(' ').toUpper());
    // The ellipsis marks bytes left out: of 20 bytes with the default limit, 16 are shown.
    if (bytes.size() > maxBytes) out += QStringLiteral(" …");
    return out;
}

QString openFailedMessage(const QString& location, LinkError error, const QString& detail) {
    QString sentence;
    switch (error) {
    case LinkError::NotFound:
        sentence = QCoreApplication::translate("Messages", "找不到串口 %1，请检查设备名和连线");
        break;
    case LinkError::Denied:
        sentence = QCoreApplication::translate("Messages", "没有权限打开串口 %1，请将用户加入 dialout 组");
        break;
    case LinkError::HeldByOther:
        sentence = QCoreApplication::translate("Messages", "串口 %1 已被其他程序占用");
        break;
    case LinkError::HeldHere:
        sentence = QCoreApplication::translate("Messages", "串口 %1 已在本程序中打开");
        break;
    case LinkError::NotSerial:
        sentence = QCoreApplication::translate("Messages", "%1 不是串口设备，无法设定 9600 波特率");
        break;
    case LinkError::Lost:
        sentence = QCoreApplication::translate("Messages", "串口 %1 已不可用，请检查连线");
        break;
    case LinkError::Other:
        sentence = QCoreApplication::translate("Messages", "串口 %1 打开失败");
        break;
    }
    return withSystemText(sentence.arg(elideMiddle(location)), detail);
}

QString portLostMessage(const QString& reason) {
    return withSystemText(QCoreApplication::translate("Messages", "串口连接已断开，请检查连线后重新打开串口！"), reason);
}

QString failureMessage(const CommandEnd& end) {
    switch (end.outcome) {
    case Outcome::Acknowledged:
    case Outcome::ReadBack:
        return {};
    case Outcome::NoReply:
        return QCoreApplication::translate("Messages", "控制器无应答，命令已取消，请检查连线后重试！");
    case Outcome::Unrecognised:
        // One arg() call fills both markers in a single pass, so a percent sign in the command's
        // text is not taken for the second marker.
        return QCoreApplication::translate("Messages", "控制器的应答无法识别（命令：%1；收到：%2），命令已取消！")
            .arg(commandName(end), hexText(end.received));
    case Outcome::ShortReadBack:
        return QCoreApplication::translate("Messages", "读回的工程参数不完整（收到 %1 字节，应为 256 字节），命令已取消！").arg(end.received.size());
    case Outcome::WrongProject: {
        const auto* received = reinterpret_cast<const std::uint8_t*>(end.received.constData());
        const auto size = static_cast<std::size_t>(end.received.size());
        const std::size_t at = findReplyHead(received, size, kAnyReadBack);
        // The project number is the fourth byte of the reply's head, as it is in the request's
        // frame[3]; -1 is shown when no head was found within the bytes.
        const int other = at < size ? received[at + 3] : -1;
        return QCoreApplication::translate("Messages", "控制器送回的是工程 %1 的参数，而不是工程 %2，命令已取消！").arg(other).arg(end.frame[3]);
    }
    case Outcome::Mismatch:
        // The reply appears twice, decoded and as raw bytes, so a difference the description does
        // not show can still be seen.
        return QCoreApplication::translate("Messages", "应答与所发命令不符：发送 %1，应答 %2（%3）")
            .arg(commandName(end), replyText(end), hexText(end.reply));
    case Outcome::PortLost:
        return QCoreApplication::translate("Messages", "串口已关闭，命令已取消：%1").arg(commandName(end));
    }
    return {};
}

}  // namespace stepper
