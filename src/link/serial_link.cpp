#include "serial_link.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include "link/wiring.h"
#include "protocol/number_text.h"

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace stepper {

namespace {

// Qt takes a port name that begins with "/", "./" or "../" as a path and
// looks any other up under /dev.
bool namesPath(const QString& location) {
    return location.startsWith(QLatin1Char('/')) || location.startsWith(QLatin1String("./")) ||
           location.startsWith(QLatin1String("../"));
}

// Qt takes a port's lock file before it opens the device, and a lock file it
// cannot make (the name too long for one) comes back as a port another
// program holds. A device that is not there is held by no one: it is said to
// be missing, with the system's reason.
void missingIsNotHeld(const QString& location, QSerialPort::SerialPortError& error, QString& systemText) {
#ifdef Q_OS_UNIX
    if (error != QSerialPort::PermissionError) return;
    const QByteArray device = QFile::encodeName(SerialLink::devicePath(location));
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

Wiring Wiring::system() {
    return {[] { return std::make_unique<SerialLink>(); }, &Clock::system()};
}

SerialLink::SerialLink(QObject* parent, LossHeard lossHeard) : Link(parent), lossHeard_(lossHeard) {
    connect(&port_, &QSerialPort::readyRead, this, &SerialLink::onReadyRead);
    connect(&port_, &QSerialPort::errorOccurred, this, &SerialLink::onError);
}

SerialLink::~SerialLink() { stopWatchingLine(); }

std::optional<QString> SerialLink::portLocation(const QString& fieldText) {
    const QString text = QString::fromStdString(plainText(fieldText.toStdString())).trimmed();
    if (text.contains(QLatin1Char('/')) || text.startsWith(QLatin1Char('.')))
        return namesPath(text) ? text : QStringLiteral("./") + text;
    if (!text.isEmpty() && text.front().isLetter()) return text;
    const auto number = readWholeNumber(text.toStdString());
    const auto n = number ? roundInRange(*number, 1, 32767) : std::nullopt;
    if (!n) return std::nullopt;
    return QStringLiteral("/dev/ttyS%1").arg(*n - 1);
}

QString SerialLink::devicePath(const QString& location) {
#ifdef Q_OS_UNIX
    if (!namesPath(location)) return QStringLiteral("/dev/") + location;
#endif
    return location;
}

bool SerialLink::heldByAnotherProgram(QSerialPort::SerialPortError error, const QString& location) {
    if (error != QSerialPort::PermissionError) return false;
#ifdef Q_OS_UNIX
    const QByteArray device = QFile::encodeName(devicePath(location));
    return ::access(device.constData(), R_OK | W_OK) == 0;
#else
    Q_UNUSED(location);
    return false;
#endif
}

bool SerialLink::sameDevice(const QString& a, const QString& b) {
    const QString pathA = devicePath(a);
    const QString pathB = devicePath(b);
#ifdef Q_OS_UNIX
    struct stat statA {};
    struct stat statB {};
    if (::stat(QFile::encodeName(pathA).constData(), &statA) == 0 &&
        ::stat(QFile::encodeName(pathB).constData(), &statB) == 0) {
        if (statA.st_dev == statB.st_dev && statA.st_ino == statB.st_ino) return true;
        // Two device nodes of one device.
        return S_ISCHR(statA.st_mode) && S_ISCHR(statB.st_mode) && statA.st_rdev == statB.st_rdev;
    }
#endif
    return QDir::cleanPath(QFileInfo(pathA).absoluteFilePath()) == QDir::cleanPath(QFileInfo(pathB).absoluteFilePath());
}

bool SerialLink::open(const QString& location, QSerialPort::SerialPortError* error, QString* errorText) {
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
    watchLine();
    return true;
}

void SerialLink::close() {
    stopWatchingLine();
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
    if (lossHeard_ == LossHeard::FromTheLineOnly) return;
    lose(port_.errorString());
}

void SerialLink::watchLine() {
#ifdef Q_OS_UNIX
    lineWatched_ = ::fcntl(static_cast<int>(port_.handle()), F_DUPFD_CLOEXEC, 0);
    if (lineWatched_ < 0) return;  // then Qt's errors alone tell
    lineWatch_ = new QSocketNotifier(lineWatched_, QSocketNotifier::Read, this);
    connect(lineWatch_, &QSocketNotifier::activated, this, &SerialLink::onLineReadable);
#endif
}

void SerialLink::stopWatchingLine() {
#ifdef Q_OS_UNIX
    if (lineWatch_) {
        // Possibly from its own signal: deleted once that is over.
        lineWatch_->setEnabled(false);
        lineWatch_->deleteLater();
        lineWatch_ = nullptr;
    }
    // Before Qt closes its own: the port is not free while this one is open.
    if (lineWatched_ >= 0) ::close(lineWatched_);
    lineWatched_ = -1;
#endif
}

// Readable: bytes, which Qt reads, or a hang-up, which reads as the end of
// the file (and which a Qt that raises nothing finds readable again on every
// pass of the event loop until the port is closed). Only a hung-up line
// polls POLLHUP or POLLERR. The system gives no text for it: the loss is
// said without one.
void SerialLink::onLineReadable() {
#ifdef Q_OS_UNIX
    pollfd line{lineWatched_, POLLIN, 0};
    if (::poll(&line, 1, 0) < 0) return;
    if (line.revents & (POLLHUP | POLLERR | POLLNVAL)) lose(QString());
#endif
}

void SerialLink::lose(const QString& reason) {
    if (!port_.isOpen()) return;  // told once already
    close();  // a dead device keeps raising errors until it is closed
    port_.clearError();
    emit portLost(reason);
}

}  // namespace stepper
