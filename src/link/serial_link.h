#pragma once
// The only code that touches the serial port: configures and opens it at
// 9600 baud 8N1, writes command frames, waits after them, and raises a
// receive event once enough bytes are waiting.
#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>
#include <optional>

#include "protocol/frame.h"

namespace stepper {

class SerialLink : public QObject {
    Q_OBJECT
public:
    // Bytes that must be waiting before a reception is taken.
    static constexpr int kDefaultThreshold = 6;
    static constexpr int kReadBackThreshold = 256;
    // The line counts as quiet, and a reply as whole, after about three
    // character times without a byte (a character is 1.04 ms at 9600 8N1).
    static constexpr int kQuietMs = 4;
    // A reception never grows past this, even on a line that never goes
    // quiet: whatever is waiting is then taken at once.
    static constexpr qint64 kMaxPending = 4096;

    explicit SerialLink(QObject* parent = nullptr);

    // The device a port field names: a number n is COMn on Windows and
    // /dev/ttyS(n-1) elsewhere; a text that begins with a letter or '/'
    // ("/dev/ttyUSB0", "ttyUSB0", "COM7") names the device itself. Nothing
    // when the number is not a port number (1 to 32767).
    static std::optional<QString> portLocation(const QString& fieldText);

    // Fixed settings, port closed, threshold 6.
    void configurePort();
    // Opens `location` with the fixed settings, closing any port open before.
    // On failure returns false and the reason in `error`; the port is closed.
    bool openPort(const QString& location, QString* error);
    bool isOpen() const { return port_.isOpen(); }
    QString location() const { return location_; }
    void close();

    // Writes the frame; false when the port is not open or the write failed.
    // Anything still waiting from before is dropped first: it can not be the
    // answer to a frame not yet sent.
    bool writeFrame(const CommandFrame& frame);

    void setReceiveThreshold(int n);
    int receiveThreshold() const { return threshold_; }

    // Waits `ms` milliseconds while the window keeps handling its events;
    // 0 returns at once.
    static void waitMs(int ms);

signals:
    // One receive event: every byte that was waiting.
    void received(const QByteArray& bytes);
    // The open port failed (device gone, cable pulled); it has been closed.
    void portLost(const QString& reason);

private:
    void onReadyRead();
    void takeReception();
    void onError(QSerialPort::SerialPortError error);

    QSerialPort port_;
    QTimer quiet_;
    QString location_;
    int threshold_ = kDefaultThreshold;
};

}  // namespace stepper
