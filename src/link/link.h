#pragma once
// What a session needs of the line to a controller: open a port by its
// location, write a command frame, and hear of every byte that arrives and
// of a port that fails. SerialLink is the one over a real port; the tests put
// an in-process controller behind the same interface.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "protocol/frame.h"

namespace stepper {

// Why a port did not open, as the link tells it from the system's error
// codes (never from a message's words).
enum class LinkError {
    NotFound,     // no such device
    Denied,       // this user may not open it
    HeldByOther,  // another program holds it
    HeldHere,     // this program holds it already, through another link
    NotSerial,    // it opens, but is no serial line (no baud rate to set)
    Lost,         // it is there but does not answer (an adapter going away)
    Other,
};

class Link : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Opens `location`, closing any port open before. On failure returns
    // false with why and what the system said (empty when it said nothing
    // worth showing), and the port is closed.
    virtual bool open(const QString& location, LinkError* error = nullptr, QString* detail = nullptr) = 0;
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
