// The table printed after Google Benchmark's own output: every figure of the run, each ratio to
// its references, and whether each target is met.
#pragma once

#include <ostream>

#include "bench/results.h"

namespace vekt::bench {

void printSummary(std::ostream& out, const Results& results);

}  // namespace vekt::bench
