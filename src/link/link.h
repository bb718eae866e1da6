#pragma once
// What a session needs of the line to a controller: open a port by its
// location, write a command frame, and hear of every byte that arrives and
// of a port that fails. SerialLink is the one over a real port; the tests put
// an in-process controller behind the same interface.
#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <functional>
#include <memory>

#include "protocol/frame.h"

namespace stepper {

class Link : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Opens `location`, closing any port open before. On failure returns
    // false with the port's error and its text, and the port is closed.
    virtual bool open(const QString& location, QSerialPort::SerialPortError* error, QString* errorText) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual QString location() const = 0;
    // Writes the frame; false when the port is not open or the write failed.
    // Anything still waiting from before is dropped first: it can not be the
    // answer to a frame not yet sent.
    virtual bool writeFrame(const CommandFrame& frame) = 0;

signals:
    // Bytes as they arrive, every one of them once.
    void bytesArrived(const QByteArray& bytes);
    // The open port failed (device gone, cable pulled); it has been closed.
    void portLost(const QString& reason);
};

// Makes a new, closed link: one for each session.
using LinkMaker = std::function<std::unique_ptr<Link>()>;

}  // namespace stepper
