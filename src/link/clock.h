#pragma once
// Time as a session sees it: milliseconds since some start, and single-shot
// alarms. The system clock is the real one (a monotonic clock and Qt's
// precise timers); the tests pass a virtual clock that moves only when told,
// so that every deadline can be checked to the millisecond.
#include <cstdint>
#include <functional>
#include <memory>

namespace stepper {

// One single-shot alarm. Starting it again moves it; it never fires after
// stop() or once destroyed.
class Alarm {
public:
    virtual ~Alarm() = default;
    virtual void start(std::int64_t ms) = 0;
    virtual void stop() = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t nowMs() const = 0;
    // An alarm that calls `fire` from the event loop when its time comes.
    virtual std::unique_ptr<Alarm> alarm(std::function<void()> fire) = 0;

    // The machine's monotonic clock, shared by everything that runs for real.
    static Clock& system();
};

}  // namespace stepper
