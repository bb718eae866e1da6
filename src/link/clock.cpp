/*
 * Puts Qt's timers behind the Alarm and Clock interfaces. Each alarm owns its QTimer, so
 * destroying the alarm also cancels its callback.
 */
#include "clock.h"

#include <QElapsedTimer>
#include <QTimer>

namespace stepper {

namespace {

class TimerAlarm final : public Alarm {
public:
    explicit TimerAlarm(std::function<void()> fire) {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, std::move(fire));
    }
    // A deadline already past, say -5 ms, becomes 0 and fires on a coming pass of the event loop,
    // not inside this call.
    void start(std::int64_t ms) override { timer_.start(static_cast<int>(std::max<std::int64_t>(ms, 0))); }
    void stop() override { timer_.stop(); }

private:
    QTimer timer_;
};

class SystemClock final : public Clock {
public:
    SystemClock() { started_.start(); }
    std::int64_t nowMs() const override { return started_.elapsed(); }
    std::unique_ptr<Alarm> alarm(std::function<void()> fire) override {
        return std::make_unique<TimerAlarm>(std::move(fire));
    }

private:
    QElapsedTimer started_;
};

}  // namespace

// Built on the first call, so nowMs() counts from then.
Clock& Clock::system() {
    static SystemClock clock;
    return clock;
}

}  // namespace stepper
