#pragma once
// A simulator's device opened raw, as a serial port at 9600 baud, by the
// tests that speak to stepper-sim byte by byte without the tool.
#include <QString>
#include <fcntl.h>
#include <termios.h>

namespace harness {

// The open file descriptor, non-blocking; -1 when it could not be opened.
inline int openRawPty(const QString& device) {
    const int fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fd;
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    tcsetattr(fd, TCSANOW, &tio);
    return fd;
}

}  // namespace harness
