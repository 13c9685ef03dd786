// Every effect's frame in each way a host hands it images: OpenCL images, OpenCL buffers, and
// images in memory rendered on the plug-in's own device; against plain C++ where there is one.
#pragma once

namespace vekt::bench {

void registerFormBenchmarks();

}  // namespace vekt::bench
