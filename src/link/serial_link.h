#pragma once
// The only code that touches the serial port: opens it at 9600 baud 8N1,
// writes command frames, and hands on every byte that arrives.
#include <QSerialPort>
#include <QString>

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

    // At 9600 8N1, in low-latency mode where the driver offers it (a USB
    // adapter then passes each reply on at once, not after its latency
    // timer; a pseudo-terminal has no such mode).
    bool open(const QString& location, LinkError* error = nullptr, QString* detail = nullptr) override;
    bool isOpen() const override { return port_.isOpen(); }
    QString location() const override { return location_; }
    void close() override;
    bool writeFrame(const CommandFrame& frame) override;
    // True when the open port was put in low-latency mode.
    bool lowLatency() const { return lowLatency_; }

private:
    // Why Qt did not open the port, from its error code and, where Qt's
    // code covers more than one cause, from the system's own answer.
    LinkError whyNotOpened(const QString& location, QString* detail) const;
    void askForLowLatency();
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
    bool lowLatency_ = false;
    // A second descriptor of the open port, so the notifier on it is not a
    // second one on Qt's own descriptor (which the plain Unix event
    // dispatcher takes as replacing Qt's).
    int lineWatched_ = -1;
    QSocketNotifier* lineWatch_ = nullptr;
};

}  // namespace stepper
