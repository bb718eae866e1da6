/*
 * Turns port texts into device locations. portLocation() tries one text as a path, then as a name,
 * then as a number. portLocations() applies its stricter rules to each text of a list before
 * relying on it, then compares the locations in pairs. The first fault found ends the work, and
 * its message is returned in place of the list.
 */
#include "port_names.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "link/ports.h"
#include "protocol/number_text.h"

namespace stepper {

namespace {

bool isPath(const QString& text) { return text.contains(QLatin1Char('/')) || text.startsWith(QLatin1Char('.')); }

bool isName(const QString& text) { return !isPath(text) && !text.isEmpty() && text.front().isLetter(); }

bool decimalDigits(const QString& text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

bool exists(const QString& path) {
    const QFileInfo info(path);
    // QFileInfo::exists() follows links and is false for one whose target is missing; isSymLink()
    // still counts that link as there.
    return info.exists() || info.isSymLink();
}

}  // namespace

QString badPortMessage() {
    return QCoreApplication::translate("PortNames", "串口号出错，请输入%1-%2的串口号或设备名！")
        .arg(kFirstPortNumber)
        .arg(kLastPortNumber);
}

std::optional<QString> portLocation(const QString& fieldText) {
    // Trimmed before its kind is decided, since a leading space would keep a device name from
    // being recognised.
    const QString text = QString::fromStdString(plainText(fieldText.toStdString())).trimmed();
    if (isPath(text)) return namesPath(text) ? text : QStringLiteral("./") + text;
    if (isName(text)) return text;
    const auto number = readWholeNumber(text.toStdString());
    const auto n = number ? roundInRange(*number, kFirstPortNumber, kLastPortNumber) : std::nullopt;
    if (!n) return std::nullopt;
    // Port 1 is ttyS0 and port 32767 is ttyS32766.
    return QStringLiteral("/dev/ttyS%1").arg(*n - 1);
}

std::variant<QStringList, QString> portLocations(const QStringList& texts) {
    QStringList locations;
    for (const QString& text : texts) {
        // Anything that is neither a path nor a name is a port number.
        const auto location =
            isPath(text) || isName(text) || decimalDigits(text) ? portLocation(text) : std::nullopt;
        // A text such as "3.6" ends here: portLocation() would round it, but only plain digits are
        // handed on as a number.
        if (!location) return QStringLiteral("--port %1：").arg(text) + badPortMessage();
        if (isName(text) && !exists(devicePath(*location)) && exists(text))
            return QCoreApplication::translate("PortNames", "%1 不存在；当前文件夹中的 %2 请写作 ./%2")
                .arg(devicePath(*location), text);
        locations << *location;
    }
    // Each text added exactly one location, so an index means the same entry in both lists.
    for (int i = 0; i < locations.size(); ++i)
        for (int j = 0; j < i; ++j)
            if (sameDevice(locations[i], locations[j]))
                return texts[i] == texts[j]
                           ? QCoreApplication::translate("PortNames", "--port %1 给出了两次；每个设备只能给出一次")
                                 .arg(texts[i])
                           : QCoreApplication::translate("PortNames",
                                                         "--port %1 与 --port %2 是同一个设备；每个设备只能给出一次")
                                 .arg(texts[j], texts[i]);
    return locations;
}

}  // namespace stepper
