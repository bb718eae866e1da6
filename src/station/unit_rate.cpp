/*
 * Turns the times at which units ended into units per hour, from the last hour's count or, before
 * that, from the pace of the latest ten.
 */
#include "station/unit_rate.h"

#include <cmath>

namespace stepper {

void UnitRate::start(std::int64_t ms) {
    startedMs_ = ms;
    ends_.clear();
}

void UnitRate::add(std::int64_t ms) {
    ends_.push_back(ms);
    // What neither figure needs any more.
    while (int(ends_.size()) > kPaceUnits && ends_.front() <= ms - kHourMs) ends_.pop_front();
}

UnitRate::Rate UnitRate::at(std::int64_t nowMs) const {
    if (nowMs - startedMs_ >= kHourMs) {
        long inTheHour = 0;
        for (const std::int64_t end : ends_)
            if (end > nowMs - kHourMs) ++inTheHour;
        return {Rate::Kind::LastHour, inTheHour};
    }
    if (int(ends_.size()) < kPaceUnits) return {};
    // kPaceUnits units end kPaceUnits - 1 gaps apart.
    const std::int64_t first = ends_[ends_.size() - kPaceUnits];
    const std::int64_t span = ends_.back() - first;
    // Units that all ended in the same millisecond would divide by zero.
    if (span <= 0) return {};
    // Ten units a minute apart span 540000 ms: 9 * 3600000 / 540000 gives 60 an hour.
    return {Rate::Kind::LastUnits, std::lround(double(kPaceUnits - 1) * double(kHourMs) / double(span))};
}

}  // namespace stepper
