#pragma once
// Units per hour of a running station, as a figure that means something:
// the units of the last hour once the station has run for an hour, and
// before that the pace of the last units, once there are enough of them.
// Counting from the start instead says 871 after the first unit and 6030
// after the second.
#include <cstdint>
#include <deque>

namespace stepper {

class UnitRate {
public:
    // The units the pace is taken from before an hour has passed.
    static constexpr int kPaceUnits = 10;
    static constexpr std::int64_t kHourMs = 3600 * 1000;

    // The station started at `ms` on its clock; no unit yet.
    void start(std::int64_t ms);
    // A unit ended at `ms`.
    void add(std::int64_t ms);

    struct Rate {
        enum class Kind {
            TooFew,    // under an hour, and fewer than kPaceUnits units
            LastUnits, // from the pace of the last kPaceUnits units
            LastHour,  // the units that ended in the last hour
        };
        Kind kind = Kind::TooFew;
        long perHour = 0;
    };
    Rate at(std::int64_t nowMs) const;

private:
    std::int64_t startedMs_ = 0;
    std::deque<std::int64_t> ends_;  // the last hour's units, and at least the last kPaceUnits
};

}  // namespace stepper
