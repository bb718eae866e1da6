/*
 * Keeps the list of the program's desks and answers which of them has a given device open. Desks
 * enter through newDesk() and take themselves out in their destructor. holderOf() compares devices
 * after deviceOf() has resolved both names, and Desk::open() and Desk::takeOver() ask it before
 * they touch a port.
 */
#include "controllers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "session/desk.h"
#include "session/messages.h"

namespace stepper {

Controllers::Controllers(const Wiring& wiring, QObject* parent) : QObject(parent), wiring_(wiring) {}

Controllers::~Controllers() {
    // A desk that outlives the registry is on its own from now on.
    for (Desk* desk : desks_) desk->controllers_ = nullptr;
}

// The caller owns the desk; the list keeps a bare pointer, which ~Desk() takes out again through
// leave().
std::unique_ptr<Desk> Controllers::newDesk(const QString& holder) {
    auto desk = std::make_unique<Desk>(wiring_);
    desk->setHolder(holder);
    enrol(desk.get());
    return desk;
}

void Controllers::enrol(Desk* desk) {
    desk->controllers_ = this;
    desks_.push_back(desk);
}

void Controllers::leave(Desk* desk) { desks_.erase(std::remove(desks_.begin(), desks_.end(), desk), desks_.end()); }

QString Controllers::deviceOf(const QString& location) {
    QString path = location.trimmed();
    // A device's name alone is looked up under /dev.
    if (!path.contains(QLatin1Char('/')) && !path.startsWith(QLatin1Char('.'))) {
        const QString underDev = QStringLiteral("/dev/") + path;
        if (QFileInfo::exists(underDev)) path = underDev;
    }
    const QFileInfo file(path);
    const QString canonical = file.canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist, such as a dangling link. A path
    // with a slash is then made absolute and tidied, so /dev/./ttyX and /dev/ttyX still compare
    // equal; a bare name stays as typed.
    if (!canonical.isEmpty()) return canonical;
    return file.exists() || path.contains(QLatin1Char('/')) ? QDir::cleanPath(file.absoluteFilePath()) : path;
}

// Links are resolved afresh on each call. Closed desks do not count, and the asker is passed over
// so that it may reopen its own port.
Desk* Controllers::holderOf(const QString& location, const Desk* asker) const {
    const QString device = deviceOf(location);
    for (Desk* desk : desks_)
        if (desk != asker && desk->isOpen() && deviceOf(desk->location()) == device) return desk;
    return nullptr;
}

QString Controllers::inUseMessage(const QString& holder, const QString& location) {
    return QCoreApplication::translate("Controllers", "%1正在使用 %2").arg(holder, elideMiddle(location));
}

QString Controllers::waitMessage(const QString& holder, const QString& location) {
    return QCoreApplication::translate("Controllers", "%1正在使用 %2，请等它完成后再试").arg(holder, elideMiddle(location));
}

QString Controllers::takeOverQuestion(const QString& holder, const QString& location) {
    return QCoreApplication::translate("Controllers", "%1正在使用 %2，它现在空闲。要接管这个串口吗？")
        .arg(holder, elideMiddle(location));
}

QString Controllers::handedOverMessage(const QString& location, const QString& taker) {
    return QCoreApplication::translate("Controllers", "串口 %1 已交给%2").arg(elideMiddle(location), taker);
}

}  // namespace stepper
