// The first frame on a new host and OpenCL context: the plug-in assembles its kernel source and
// has the host build it, and the source frame is uploaded, before the kernel first runs.
#pragma once

namespace vekt::bench {

void registerFirstFrameBenchmarks();

}  // namespace vekt::bench
