// The benchmark's own command-line switches, taken out before Google Benchmark reads the rest.
#pragma once

#include <vector>

#include "bench/effect_rig.h"

namespace vekt::bench {

struct BenchOptions {
    // Every depth and twice the frames per point; the default run measures byte and float.
    bool full = false;
};

// Removes the switches it knows ("--full") from argv.
void takeBenchOptions(int& argc, char** argv);
const BenchOptions& benchOptions();

std::vector<FrameFormat> measuredFormats();
// Frames timed per point after the first.
int framesPerPoint(const FrameFormat& format);

}  // namespace vekt::bench
