#pragma once
// The controllers of the whole program: every desk of it, each under the
// name of the one who uses it ("主窗口", "生产记录", "工位 通道 3"), and
// which device each has open. Two desks of one program never open one
// device: whatever name or symbolic link leads to it (a /dev/serial/by-id/
// name, a link to a pseudo-terminal), a device is known by its canonical
// path, and a desk asked to open a device another desk holds is refused with
// the holder's name, never as if another program had it. It may take the
// device over while that holder is idle; otherwise it waits.
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

#include "link/wiring.h"

namespace stepper {

class Desk;

class Controllers : public QObject {
    Q_OBJECT
public:
    // On serial ports and the system clock, unless wired otherwise.
    explicit Controllers(const Wiring& wiring = Wiring::system(), QObject* parent = nullptr);
    ~Controllers() override;

    const Wiring& wiring() const { return wiring_; }

    // A new desk for `holder`, closed; it is one of the program's until it goes.
    std::unique_ptr<Desk> newDesk(const QString& holder);

    // The device a location names: its canonical path, once symbolic links
    // are followed ("ttyUSB0" is /dev/ttyUSB0); a location that names no
    // file is taken as written.
    static QString deviceOf(const QString& location);
    // The desk that has the device of `location` open, other than `asker`;
    // none when no other desk of this program holds it.
    Desk* holderOf(const QString& location, const Desk* asker = nullptr) const;

    // "主窗口正在使用 /dev/ttyUSB0"
    static QString inUseMessage(const QString& holder, const QString& location);
    // The holder is busy: the asker is to wait until it has finished.
    static QString waitMessage(const QString& holder, const QString& location);
    // Asked of the user while the holder is idle.
    static QString takeOverQuestion(const QString& holder, const QString& location);
    // Said to the holder whose device was taken over.
    static QString handedOverMessage(const QString& location, const QString& taker);

private:
    friend class Desk;
    void enrol(Desk* desk);
    void leave(Desk* desk);

    Wiring wiring_;
    std::vector<Desk*> desks_;
};

}  // namespace stepper
