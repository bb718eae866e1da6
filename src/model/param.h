#pragma once
// The parameters a controller stores for a project, and the numbers that
// address them.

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
};

}  // namespace stepper
