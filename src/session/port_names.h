#pragma once
// The devices that port texts name, for the window's port field and the
// command line's --port alike: a path as written, a device's name under
// /dev, or a port number.
#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace stepper {

// The port numbers a text may give: port n is /dev/ttyS(n-1).
constexpr int kFirstPortNumber = 1;
constexpr int kLastPortNumber = 32767;

// What is said of a text that names no port.
QString badPortMessage();

// The device a port text names: a number n is /dev/ttyS(n-1); a text with a
// '/' or that begins with '.' is a path as written, relative to the current
// folder unless it begins with '/' ("/dev/pts/3", "./ttyX", "../rig/tty",
// "rig/tty" as "./rig/tty"); a text that begins with a letter ("ttyUSB0") is
// a device's name, looked up under /dev. A number is read as the window's
// fields read one (full-width digits, rounded to whole); nothing when it is
// no port number.
std::optional<QString> portLocation(const QString& text);

// The location each --port text names, in order, or the message that
// refuses them, read strictly: a port number in decimal digits only. Every
// text is checked before any port is opened, and one device named twice, by
// whatever name or symbolic link, is refused. A name that is not under /dev
// but is in the current folder is refused with the path to write for it; a
// name found in neither place is left for the port's opening to report.
std::variant<QStringList, QString> portLocations(const QStringList& texts);

}  // namespace stepper
