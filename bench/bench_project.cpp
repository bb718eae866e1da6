/*
 * Fills a project by arithmetic on the segment number, so repeated runs work on the same data;
 * only the project number varies.
 */
#include "bench_project.h"

namespace bench {

using stepper::Project;
using stepper::Segment;

Project benchProject(int number) {
    Project p;
    p.number = number;
    p.microsteps = 16;
    p.stepAngle = 180;  // 1.8 degrees
    p.distancePerRev = 5000;
    p.firstSegment = 1;
    p.lastSegment = 15;
    p.segmentLoops = 3;
    p.projectLoops = 2;
    for (int n = 1; n <= 15; ++n) {
        Segment s;
        s.runDistance = 1000 * n + 7;
        s.direction = n % 2;
        s.startFrequency = 200 + 10 * n;
        s.acceleration = 500 + n;
        s.speedRpm = 60 + 5 * n;
        // Output wraps at 13 and the ports at 9: segment 13 has output 0, segment 9 start port 0.
        s.output = n % 13;
        s.delayMs = 50 * n;
        s.startPort = n % 9;
        s.stopPort = (n + 3) % 9;
        p.segments.push_back(s);
    }
    return p;
}

}  // namespace bench
