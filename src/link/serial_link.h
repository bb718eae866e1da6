#pragma once
// The only code that touches the serial port: opens it at 9600 baud 8N1,
// writes command frames, and hands on every byte that arrives.
#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <optional>

#include "protocol/frame.h"

namespace stepper {

class SerialLink : public QObject {
    Q_OBJECT
public:
    explicit SerialLink(QObject* parent = nullptr);

    // The device a port field names: a number n is COMn on Windows and
    // /dev/ttyS(n-1) elsewhere; a text with a '/' or that begins with '.' is
    // a path as written, relative to the current folder unless it begins
    // with '/' ("/dev/pts/3", "./ttyX", "../rig/tty", "rig/tty" as
    // "./rig/tty"); a text that begins with a letter ("ttyUSB0", "COM7") is
    // a device's name, looked up under /dev. Nothing when the number is not
    // a port number (1 to 32767).
    static std::optional<QString> portLocation(const QString& fieldText);
    // The file a location stands for on this system: "/dev/ttyUSB0" for the
    // name "ttyUSB0", a path as it is.
    static QString devicePath(const QString& location);
    // True when two locations are one device, whatever names or symbolic
    // links lead to it; two locations of which one is missing are one only
    // when they are the same path.
    static bool sameDevice(const QString& a, const QString& b);

    // True when an open failed because another program holds the port.
    // Qt says PermissionError both for that (the port's lock file is taken)
    // and for a device this user may not open; only its text, in Qt's own
    // English, tells the two apart.
    static bool heldByAnotherProgram(QSerialPort::SerialPortError error, const QString& errorText);

    // Opens `location` at 9600 8N1, closing any port open before. On failure
    // returns false with the port's error and its text; the port is closed.
    bool openPort(const QString& location, QSerialPort::SerialPortError* error, QString* errorText);
    bool isOpen() const { return port_.isOpen(); }
    QString location() const { return location_; }
    void close();

    // Writes the frame; false when the port is not open or the write failed.
    // Anything still waiting from before is dropped first: it can not be the
    // answer to a frame not yet sent.
    bool writeFrame(const CommandFrame& frame);

signals:
    // Bytes as they arrive, every one of them once.
    void bytesArrived(const QByteArray& bytes);
    // The open port failed (device gone, cable pulled); it has been closed.
    void portLost(const QString& reason);

private:
    void onReadyRead();
    void onError(QSerialPort::SerialPortError error);

    QSerialPort port_;
    QString location_;
};

}  // namespace stepper
