#pragma once
// The parameters a controller stores for a project, and the numbers that
// address them.
#include <cstddef>

namespace stepper {

enum class Param {
    ProjectNumber,
    SegmentCount,
    Microsteps,
    StepAngle,
    DistancePerRev,
    FirstSegment,
    LastSegment,
    SegmentLoops,
    ProjectLoops,
    RunDistance,
    Direction,
    StartFrequency,
    AccelFrequency,
    RunSpeedRpm,
    OutputSetting,
    DelayMs,
    StartPort,
    StopPort,
    CurrentSegment,
    ClearTarget,  // the project number the two clear commands carry
    Count         // not a parameter: how many there are, for tables indexed by parameter
};
constexpr std::size_t kParamCount = static_cast<std::size_t>(Param::Count);

}  // namespace stepper
