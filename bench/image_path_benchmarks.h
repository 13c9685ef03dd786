// Our host's image path on its own: uploading a frame into an OpenCL image and reading an output
// back, against one plain memcpy of the same bytes, so that a single copy shows as about 1x.
#pragma once

namespace vekt::bench {

void registerImagePathBenchmarks();

}  // namespace vekt::bench
