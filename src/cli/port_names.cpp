/*
 * Turns every text into a location, then compares the locations in pairs, so the caller gets the
 * whole list or the first refusal, never a partial list. Locations are appended in step with the
 * texts, which lets the second pass quote texts[i] for locations[i].
 */
#include "port_names.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "cli/command_line.h"
#include "link/serial_link.h"

namespace stepper::cli {

namespace {

bool isPath(const QString& text) { return text.contains(QLatin1Char('/')) || text.startsWith(QLatin1Char('.')); }

// QFileInfo::exists() follows links and is false for a dangling one; the link test still counts it
// as present.
bool exists(const QString& path) {
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

}  // namespace

std::variant<QStringList, QString> portLocations(const QStringList& texts) {
    QStringList locations;
    for (const QString& text : texts) {
        const bool name = !isPath(text) && !text.isEmpty() && text.front().isLetter();
        // Anything that is neither a path nor a name is a port number.
        const auto location = isPath(text) || name || wholeNumber(text) ? SerialLink::portLocation(text) : std::nullopt;
        // Empty for a text of no accepted form and for a number outside 1 to 32767; 3 gives
        // /dev/ttyS2.
        if (!location)
            return QStringLiteral("--port %1：").arg(text) +
                   QCoreApplication::translate("Cli", "串口号出错，请输入1-32767的串口号或设备名！");
        if (name && !exists(SerialLink::devicePath(*location)) && exists(text))
            return QCoreApplication::translate("Cli", "%1 不存在；当前文件夹中的 %2 请写作 ./%2")
                .arg(SerialLink::devicePath(*location), text);
        locations << *location;
    }
    // Each pair is compared once. Different texts can meet here: 1 and ttyS0 both lead to
    // /dev/ttyS0.
    for (int i = 0; i < locations.size(); ++i)
        for (int j = 0; j < i; ++j)
            if (SerialLink::sameDevice(locations[i], locations[j]))
                return texts[i] == texts[j]
                           ? QCoreApplication::translate("Cli", "--port %1 给出了两次；每个设备只能给出一次")
                                 .arg(texts[i])
                           : QCoreApplication::translate("Cli",
                                                         "--port %1 与 --port %2 是同一个设备；每个设备只能给出一次")
                                 .arg(texts[j], texts[i]);
    return locations;
}

}  // namespace stepper::cli
