#include "serial_link.h"

#include <QFile>

#include "protocol/number_text.h"

#ifdef Q_OS_UNIX
#include <cerrno>
#include <unistd.h>
#endif

namespace stepper {

namespace {

// Qt takes a port's lock file before it opens the device, and a lock file it
// cannot make (the name too long for one) comes back as a port another
// program holds. A device that is not there is held by no one: it is said to
// be missing, with the system's reason.
void missingIsNotHeld(const QString& location, QSerialPort::SerialPortError& error, QString& systemText) {
#ifdef Q_OS_UNIX
    if (error != QSerialPort::PermissionError) return;
    const bool path = location.startsWith(QLatin1Char('/')) || location.startsWith(QLatin1String("./")) ||
                      location.startsWith(QLatin1String("../"));
    const QByteArray device = QFile::encodeName(path ? location : QStringLiteral("/dev/") + location);
    if (::access(device.constData(), F_OK) == 0) return;
    systemText = qt_error_string(errno);
    error = QSerialPort::DeviceNotFoundError;
#else
    Q_UNUSED(location);
    Q_UNUSED(error);
    Q_UNUSED(systemText);
#endif
}

}  // namespace

SerialLink::SerialLink(QObject* parent) : QObject(parent) {
    connect(&port_, &QSerialPort::readyRead, this, &SerialLink::onReadyRead);
    connect(&port_, &QSerialPort::errorOccurred, this, &SerialLink::onError);
}

std::optional<QString> SerialLink::portLocation(const QString& fieldText) {
    const QString text = QString::fromStdString(plainText(fieldText.toStdString())).trimmed();
    if (!text.isEmpty() && (text.front().isLetter() || text.front() == '/')) return text;
    const auto number = readWholeNumber(text.toStdString());
    const auto n = number ? roundInRange(*number, 1, 32767) : std::nullopt;
    if (!n) return std::nullopt;
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(*n);
#else
    return QStringLiteral("/dev/ttyS%1").arg(*n - 1);
#endif
}

bool SerialLink::openPort(const QString& location, QSerialPort::SerialPortError* error, QString* errorText) {
    close();
    port_.setPortName(location);
    port_.setBaudRate(QSerialPort::Baud9600);
    port_.setParity(QSerialPort::NoParity);
    port_.setDataBits(QSerialPort::Data8);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    if (!port_.open(QIODevice::ReadWrite)) {
        QSerialPort::SerialPortError reason = port_.error();
        QString text = port_.errorString();
        port_.clearError();
        missingIsNotHeld(location, reason, text);
        if (error) *error = reason;
        if (errorText) *errorText = text;
        return false;
    }
    // Older Qt does not flush on open: bytes from before may be waiting.
    port_.clear();
    location_ = location;
    return true;
}

void SerialLink::close() {
    if (port_.isOpen()) port_.close();
    location_.clear();
}

bool SerialLink::writeFrame(const CommandFrame& frame) {
    if (!port_.isOpen()) return false;
    port_.clear(QSerialPort::Input);
    port_.readAll();
    const auto size = static_cast<qint64>(frame.size());
    if (port_.write(reinterpret_cast<const char*>(frame.data()), size) != size) return false;
    // On the line now, not on the event loop's next pass (which may first
    // repaint the window).
    port_.flush();
    return true;
}

void SerialLink::onReadyRead() {
    if (!port_.isOpen()) return;
    const QByteArray bytes = port_.readAll();
    if (!bytes.isEmpty()) emit bytesArrived(bytes);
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
