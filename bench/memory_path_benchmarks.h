// Every GPU effect rendering images in memory on the plug-in's own OpenCL device, its frame
// split into upload, kernels and download, against the OpenCL path timed in the same run.
#pragma once

namespace vekt::bench {

void registerMemoryPathBenchmarks();

}  // namespace vekt::bench
