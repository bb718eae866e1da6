#pragma once
// The sentences the window and the command-line tool say about the port and
// about how a command ended, in the tool's language; what the system says
// follows in parentheses.
#include <QString>

#include "link/link.h"
#include "session/session.h"

namespace stepper {

// Why a port could not be opened, for the window, the station and the
// command line alike: "找不到串口 /dev/ttyUSB9，请检查设备名和连线（…）".
QString openFailedMessage(const QString& location, LinkError error, const QString& detail);
// The open port went away.
QString portLostMessage(const QString& reason);
// How a command that did not succeed ended; empty for a success.
QString failureMessage(const CommandEnd& end);
// A long text (a device path) shortened in the middle: "/dev/aaaa…zzzz".
QString elideMiddle(const QString& text, int maxChars = 60);
// Bytes as "FF AA 0B …", at most `maxBytes` of them.
QString hexText(const QByteArray& bytes, int maxBytes = 16);

}  // namespace stepper
