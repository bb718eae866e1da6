#include "serial_link.h"

#include <QEventLoop>

#include "protocol/number_text.h"

namespace stepper {

SerialLink::SerialLink(QObject* parent) : QObject(parent) {
    quiet_.setSingleShot(true);
    quiet_.setTimerType(Qt::PreciseTimer);
    quiet_.setInterval(kQuietMs);
    connect(&quiet_, &QTimer::timeout, this, &SerialLink::takeReception);
    connect(&port_, &QSerialPort::readyRead, this, &SerialLink::onReadyRead);
    connect(&port_, &QSerialPort::errorOccurred, this, &SerialLink::onError);
}

std::optional<QString> SerialLink::portLocation(const QString& fieldText) {
    const QString text = fieldText.trimmed();
    if (!text.isEmpty() && (text.front().isLetter() || text.front() == '/')) return text;
    const auto n = roundInRange(readNumber(text.toStdString()), 1, 32767);
    if (!n) return std::nullopt;
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(*n);
#else
    return QStringLiteral("/dev/ttyS%1").arg(*n - 1);
#endif
}

void SerialLink::configurePort() {
    port_.setBaudRate(QSerialPort::Baud9600);
    port_.setParity(QSerialPort::NoParity);
    port_.setDataBits(QSerialPort::Data8);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    threshold_ = kDefaultThreshold;
}

bool SerialLink::openPort(const QString& location, QString* error) {
    close();
    configurePort();
    port_.setPortName(location);
    if (!port_.open(QIODevice::ReadWrite)) {
        if (error) *error = port_.errorString();
        port_.clearError();
        return false;
    }
    // Older Qt does not flush on open: bytes from before may be waiting.
    port_.clear();
    location_ = location;
    return true;
}

void SerialLink::close() {
    quiet_.stop();
    if (port_.isOpen()) port_.close();
    location_.clear();
}

bool SerialLink::writeFrame(const CommandFrame& frame) {
    if (!port_.isOpen()) return false;
    quiet_.stop();
    port_.clear(QSerialPort::Input);
    const auto size = static_cast<qint64>(frame.size());
    return port_.write(reinterpret_cast<const char*>(frame.data()), size) == size;
}

void SerialLink::setReceiveThreshold(int n) {
    threshold_ = n;
    onReadyRead();  // what is waiting may meet the new threshold already
}

void SerialLink::waitMs(int ms) {
    if (ms <= 0) return;
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

void SerialLink::onReadyRead() {
    if (!port_.isOpen()) return;
    const qint64 waiting = port_.bytesAvailable();
    if (waiting < threshold_) return;
    if (waiting >= kMaxPending)
        takeReception();
    else
        quiet_.start();  // restarted by every byte until the line is quiet
}

void SerialLink::takeReception() {
    quiet_.stop();
    if (!port_.isOpen() || port_.bytesAvailable() < threshold_) return;
    emit received(port_.readAll());
}

void SerialLink::onError(QSerialPort::SerialPortError error) {
    switch (error) {
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::ResourceError:
        break;
    default:
        return;  // NoError on open, DTR/RTS unsupported on some devices, ...
    }
    if (!port_.isOpen()) return;
    const QString reason = port_.errorString();
    close();  // a dead device keeps raising errors until it is closed
    port_.clearError();
    emit portLost(reason);
}

}  // namespace stepper
