#pragma once
// The devices that --port texts name, read strictly: a path as written, a
// device's name under /dev, or a port number in decimal digits. Every text
// is checked before any port is opened, and one device named twice, by
// whatever name or symbolic link, is refused.
#include <QString>
#include <QStringList>
#include <variant>

namespace stepper::cli {

// The location each text names, in order, or the message that refuses
// them. A name that is not under /dev but is in the current folder is
// refused with the path to write for it; a name found in neither place is
// left for the port's opening to report.
std::variant<QStringList, QString> portLocations(const QStringList& texts);

}  // namespace stepper::cli
