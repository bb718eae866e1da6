#pragma once
// What a session runs on: links to open ports with, and a clock. For real,
// serial ports and the system clock; in the tests, an in-process controller
// and a virtual clock.
#include "link/clock.h"
#include "link/link.h"

namespace stepper {

struct Wiring {
    LinkMaker makeLink;
    Clock* clock = nullptr;

    // Serial ports through Qt SerialPort, and the system clock.
    static Wiring system();
};

}  // namespace stepper
