#include "serial_link.h"

#include <QFile>
#include <QList>
#include <QSocketNotifier>

#include "link/ports.h"
#include "link/wiring.h"

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <linux/serial.h>
#endif

namespace stepper {

namespace {

// The links of this program that have a port open: a port one of them holds
// is held here, not by another program.
QList<const SerialLink*>& openLinks() {
    static QList<const SerialLink*> links;
    return links;
}

#ifdef Q_OS_UNIX
QString systemText(int code) { return qt_error_string(code); }
#endif

}  // namespace

Wiring Wiring::system() {
    return {[] { return std::make_unique<SerialLink>(); }, &Clock::system()};
}

SerialLink::SerialLink(QObject* parent, LossHeard lossHeard) : Link(parent), lossHeard_(lossHeard) {
    connect(&port_, &QSerialPort::readyRead, this, &SerialLink::onReadyRead);
    connect(&port_, &QSerialPort::errorOccurred, this, &SerialLink::onError);
}

SerialLink::~SerialLink() {
    stopWatchingLine();
    openLinks().removeAll(this);
}

bool SerialLink::open(const QString& location, LinkError* error, QString* detail) {
    close();
    const auto fail = [&](LinkError why, const QString& text) {
        if (error) *error = why;
        if (detail) *detail = text;
        return false;
    };
    for (const SerialLink* other : openLinks())
        if (sameDevice(other->location(), location)) return fail(LinkError::HeldHere, QString());
    port_.setPortName(location);
    port_.setBaudRate(QSerialPort::Baud9600);
    port_.setParity(QSerialPort::NoParity);
    port_.setDataBits(QSerialPort::Data8);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    if (!port_.open(QIODevice::ReadWrite)) {
        QString text;
        const LinkError why = whyNotOpened(location, &text);
        port_.clearError();
        return fail(why, text);
    }
    // Older Qt does not flush on open: bytes from before may be waiting.
    port_.clear();
    location_ = location;
    openLinks().append(this);
    askForLowLatency();
    watchLine();
    return true;
}

LinkError SerialLink::whyNotOpened(const QString& location, QString* detail) const {
    switch (port_.error()) {
    case QSerialPort::DeviceNotFoundError:
        *detail = port_.errorString();
        return LinkError::NotFound;
    case QSerialPort::UnsupportedOperationError:
        *detail = port_.errorString();
        return LinkError::NotSerial;
    case QSerialPort::ResourceError:
        *detail = port_.errorString();
        return LinkError::Lost;
    case QSerialPort::PermissionError:
        break;
    default:
        *detail = port_.errorString();
        return LinkError::Other;
    }
#ifdef Q_OS_UNIX
    // Qt says PermissionError for a device this user may not open, for one
    // another program opened for itself alone, and for a port whose lock
    // file is taken (or cannot be made): the device's own opening tells
    // them apart.
    const QByteArray device = QFile::encodeName(devicePath(location));
    const int fd = ::open(device.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        // It opens: its lock file is taken, the port busy.
        ::close(fd);
        *detail = systemText(EBUSY);
        return LinkError::HeldByOther;
    }
    const int code = errno;
    *detail = systemText(code);
    switch (code) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:  // no device has such a name
    case ENODEV:
    case ENXIO:
        return LinkError::NotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return LinkError::Denied;
    case EBUSY:
        return LinkError::HeldByOther;
    case EIO:
        return LinkError::Lost;
    default:
        return LinkError::Other;
    }
#else
    Q_UNUSED(location);
    *detail = port_.errorString();
    return LinkError::Denied;
#endif
}

// Asked of the driver, never required: a pseudo-terminal, and a serial
// driver without the setting, refuse it and the port works as it is.
void SerialLink::askForLowLatency() {
    lowLatency_ = false;
#ifdef Q_OS_LINUX
    const int fd = static_cast<int>(port_.handle());
    serial_struct serial {};
    if (::ioctl(fd, TIOCGSERIAL, &serial) != 0) return;
    if (serial.flags & ASYNC_LOW_LATENCY) {
        lowLatency_ = true;
        return;
    }
    serial.flags |= ASYNC_LOW_LATENCY;
    lowLatency_ = ::ioctl(fd, TIOCSSERIAL, &serial) == 0;
#endif
}

void SerialLink::close() {
    stopWatchingLine();
    openLinks().removeAll(this);
    lowLatency_ = false;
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
    // Qt's text here is the system's word for whatever call failed last
    // ("Resource temporarily unavailable", "Inappropriate ioctl for
    // device"), which says nothing of a device gone: the loss is said
    // without it, as a hang-up of the line is.
    lose(QString());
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
