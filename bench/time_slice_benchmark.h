// Time Slice's grid render on the CPU: a 4 x 4 grid of down-scaled source frames at other times.
#pragma once

namespace vekt::bench {

void registerTimeSliceBenchmark();

}  // namespace vekt::bench
