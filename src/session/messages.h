#pragma once
// The sentences the window and the command-line tool say about the port and
// about how a command ended, in the tool's language; what the system says
// follows in parentheses.
#include <QSerialPort>
#include <QString>

#include "session/session.h"

namespace stepper {

// Why a port could not be opened: "串口已被其他程序占用（/dev/ttyUSB0：…）".
QString openFailedMessage(const QString& location, QSerialPort::SerialPortError error, const QString& systemText);
// The open port went away.
QString portLostMessage(const QString& reason);
// How a command that did not succeed ended; empty for a success.
QString failureMessage(const CommandEnd& end);
// A long text (a device path) shortened in the middle: "/dev/aaaa…zzzz".
QString elideMiddle(const QString& text, int maxChars = 60);
// Bytes as "FF AA 0B …", at most `maxBytes` of them.
QString hexText(const QByteArray& bytes, int maxBytes = 16);

}  // namespace stepper
