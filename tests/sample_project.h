#pragma once
// A project with a different value in every field, for tests that write,
// read back and compare whole projects.
#include "model/project.h"

namespace harness {

inline stepper::Project sampleProject(int number, int segments) {
    stepper::Project p;
    p.number = number;
    p.microsteps = 16;
    p.stepAngle = 180;
    p.distancePerRev = 1000;
    p.firstSegment = 1;
    p.lastSegment = 2;
    p.segmentLoops = 2;
    p.projectLoops = 3;
    for (int n = 1; n <= segments; ++n) {
        stepper::Segment s;
        s.runDistance = 40000 + n;
        s.direction = n % 2;
        s.startFrequency = 300 + n;
        s.acceleration = 1000 + n;
        s.speedRpm = 600 + n;
        s.output = n % 13;
        s.delayMs = 1500 + n;
        s.startPort = n % 9;
        s.stopPort = (n + 1) % 9;
        p.segments.push_back(s);
    }
    return p;
}

}  // namespace harness
