/*
 * Lists the serial ports Qt reports, adds the links that lead to them, and decides whether two
 * spellings mean one device. The listing uses that comparison to give each link its device's
 * description. The comparison turns both locations into paths, asks the file system, and falls
 * back on the path text.
 */
#include "ports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace stepper {

std::vector<PortName> portNames(const QString& byIdFolder) {
    std::vector<PortName> out;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        out.push_back({info.systemLocation(), info.systemLocation(), info.description()});
    // Counted before links are appended, so the search below covers only the devices Qt listed.
    const std::size_t devices = out.size();
    const QDir byId(byIdFolder);
    // QDir::System is needed because these links lead to device nodes, which QDir does not count
    // as plain files.
    for (const QFileInfo& link : byId.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString device = link.canonicalFilePath();
        if (device.isEmpty()) continue;  // a name left behind by an adapter that is gone
        QString description;
        for (std::size_t i = 0; i < devices; ++i)
            if (sameDevice(out[i].device, device)) description = out[i].description;
        out.push_back({link.absoluteFilePath(), device, description});
    }
    return out;
}

QStringList portDevices() {
    QStringList out;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) out << info.systemLocation();
    return out;
}

QStringList portChoices(const QString& byIdFolder) {
    QStringList out;
    for (const PortName& name : portNames(byIdFolder)) out << name.location;
    return out;
}

// As Qt takes a port name: one that begins with "/", "./" or "../" is a
// path, any other is looked up under /dev.
bool namesPath(const QString& location) {
    return location.startsWith(QLatin1Char('/')) || location.startsWith(QLatin1String("./")) ||
           location.startsWith(QLatin1String("../"));
}

QString devicePath(const QString& location) {
#ifdef Q_OS_UNIX
    // A slash further in does not make a path: "serial/by-id/x" becomes "/dev/serial/by-id/x".
    if (!namesPath(location)) return QStringLiteral("/dev/") + location;
#endif
    return location;
}

bool sameDevice(const QString& a, const QString& b) {
    const QString pathA = devicePath(a);
    const QString pathB = devicePath(b);
#ifdef Q_OS_UNIX
    struct stat statA {};
    struct stat statB {};
    // stat follows symbolic links, so a link and its target give the same inode.
    if (::stat(QFile::encodeName(pathA).constData(), &statA) == 0 &&
        ::stat(QFile::encodeName(pathB).constData(), &statB) == 0) {
        if (statA.st_dev == statB.st_dev && statA.st_ino == statB.st_ino) return true;
        // Two device nodes of one device.
        return S_ISCHR(statA.st_mode) && S_ISCHR(statB.st_mode) && statA.st_rdev == statB.st_rdev;
    }
#endif
    // Compares text only, resolving no links: "/dev/../dev/ttyS0" equals "/dev/ttyS0".
    return QDir::cleanPath(QFileInfo(pathA).absoluteFilePath()) == QDir::cleanPath(QFileInfo(pathB).absoluteFilePath());
}

}  // namespace stepper
