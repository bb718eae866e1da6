#pragma once
// The project the benchmarks write: 15 segments in wire units, every value
// inside its limits and the segments all different, so that every frame
// carries its own numbers.
#include "model/project.h"

namespace bench {

stepper::Project benchProject(int number);

}  // namespace bench
