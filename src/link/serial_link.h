#pragma once
// The only code that touches the serial port: opens it at 9600 baud 8N1,
// writes command frames, and hands on every byte that arrives.
#include <QSerialPort>
#include <QString>
#include <optional>

#include "link/link.h"

class QSocketNotifier;

namespace stepper {

class SerialLink final : public Link {
    Q_OBJECT
public:
    // What tells the link that its line is gone (the other end hung up, a
    // USB adapter was pulled): Qt's errors on the port, or the line's own
    // descriptor polling hung up, whichever comes first. Qt SerialPort 6.4
    // raises an error; from 6.8 (and the later 6.5 to 6.7 releases) it reads
    // the hang-up as no data and says nothing. A test hears the descriptor
    // only, to show that it is enough by itself.
    enum class LossHeard { FromQtOrTheLine, FromTheLineOnly };

    explicit SerialLink(QObject* parent = nullptr, LossHeard lossHeard = LossHeard::FromQtOrTheLine);
    ~SerialLink() override;

    // The device a port field names: a number n is /dev/ttyS(n-1); a text
    // with a '/' or that begins with '.' is a path as written, relative to
    // the current folder unless it begins with '/' ("/dev/pts/3", "./ttyX",
    // "../rig/tty", "rig/tty" as "./rig/tty"); a text that begins with a
    // letter ("ttyUSB0") is a device's name, looked up under /dev. Nothing
    // when the number is not a port number (1 to 32767).
    static std::optional<QString> portLocation(const QString& fieldText);
    // The file a location stands for on this system: "/dev/ttyUSB0" for the
    // name "ttyUSB0", a path as it is.
    static QString devicePath(const QString& location);
    // True when two locations are one device, whatever names or symbolic
    // links lead to it; two locations of which one is missing are one only
    // when they are the same path.
    static bool sameDevice(const QString& a, const QString& b);

    // True when opening `location` failed because another program holds
    // the port. Qt says PermissionError both for that (the port's lock file
    // is taken) and for a device this user may not open: a device this user
    // may read and write was refused by its lock.
    static bool heldByAnotherProgram(QSerialPort::SerialPortError error, const QString& location);

    // At 9600 8N1.
    bool open(const QString& location, QSerialPort::SerialPortError* error, QString* errorText) override;
    bool isOpen() const override { return port_.isOpen(); }
    QString location() const override { return location_; }
    void close() override;
    bool writeFrame(const CommandFrame& frame) override;

private:
    void onReadyRead();
    void onError(QSerialPort::SerialPortError error);
    // Watches the open port's descriptor for a hang-up.
    void watchLine();
    void stopWatchingLine();
    void onLineReadable();
    // Closes the port and says it was lost, once.
    void lose(const QString& reason);

    QSerialPort port_;
    QString location_;
    LossHeard lossHeard_;
    // A second descriptor of the open port, so the notifier on it is not a
    // second one on Qt's own descriptor (which the plain Unix event
    // dispatcher takes as replacing Qt's).
    int lineWatched_ = -1;
    QSocketNotifier* lineWatch_ = nullptr;
};

}  // namespace stepper
