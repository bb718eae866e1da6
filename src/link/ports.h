#pragma once
// The machine's serial ports as a technician may name them, and which device
// a name leads to. A USB adapter's /dev/ttyUSB number may change when it is
// plugged in again; its /dev/serial/by-id/ name does not.
#include <QString>
#include <QStringList>
#include <vector>

namespace stepper {

// Where the system keeps a name for each USB serial adapter that stays the
// same from one plug-in to the next.
inline const QString kPortsById = QStringLiteral("/dev/serial/by-id");

struct PortName {
    QString location;     // "/dev/ttyUSB0", or "/dev/serial/by-id/usb-FTDI_…-port0"
    QString device;       // the device it leads to: the location itself for a device
    QString description;  // what the system says the adapter is; may be empty
};

// Every serial device the system lists, then a name from `byIdFolder` for
// each adapter that has one, leading to its device.
std::vector<PortName> portNames(const QString& byIdFolder = kPortsById);
// The devices alone, each once: the ports to ask when looking for a
// controller.
QStringList portDevices();
// The locations of portNames(): what a port field offers.
QStringList portChoices(const QString& byIdFolder = kPortsById);

// True when a location is a path ("/dev/pts/3", "./ttyX", "../rig/tty"),
// false when it is a device's name looked up under /dev ("ttyUSB0").
bool namesPath(const QString& location);
// The file a location stands for on this system: "/dev/ttyUSB0" for the
// name "ttyUSB0", a path as it is.
QString devicePath(const QString& location);
// True when two locations are one device, whatever names or symbolic links
// lead to it; two locations of which one is missing are one only when they
// are the same path.
bool sameDevice(const QString& a, const QString& b);

}  // namespace stepper
