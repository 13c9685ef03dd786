// The image-path ceiling: an OpenCL kernel that only reads each source pixel with read_imagef
// and writes it to the output with write_imagef. On a CPU runtime the image built-ins, not
// memory, bound every image effect, so this copy is the speed an image effect can approach.
#pragma once

#include "host/opencl.h"

namespace vekt::bench {

class ImageCopyKernel {
public:
    explicit ImageCopyKernel(const host::ComputeContext& compute);

    // Copies width x height pixels on the context's queue and waits for the queue to finish.
    void run(cl_mem source, cl_mem output, int width, int height);

private:
    const host::ComputeContext& compute_;
    host::ClProgram program_;
    host::ClKernel kernel_;
};

}  // namespace vekt::bench
