// An OpenCL image whose pixels live in memory of the host's own, with fences of known bytes
// around them: tests hand it out for clip images of another size than the render window and
// check afterwards that nothing wrote past the image's end or where the render may not draw.
#pragma once

#include <cstddef>
#include <vector>

#include "host/image.h"
#include "host/opencl.h"

namespace vekt::host {

class FencedGpuImage {
public:
    FencedGpuImage(const ComputeContext& compute, PixelDepth depth, int width, int height);
    FencedGpuImage(const FencedGpuImage&) = delete;
    FencedGpuImage& operator=(const FencedGpuImage&) = delete;

    cl_mem memory() const { return memory_.get(); }

    // Remembers every byte as it is now, once the host has filled the image.
    void seal();
    // Whether every byte but those of the pixels in the first `columns` x `rows` corner still
    // holds what it held when sealed: the fences before and after the pixels included.
    bool untouchedOutside(int columns, int rows) const;

private:
    std::size_t pixelsOffset() const;

    int width_;
    int height_;
    std::size_t rowBytes_;
    std::vector<std::byte> storage_;
    std::vector<std::byte> sealed_;
    ClMemory memory_;
};

}  // namespace vekt::host
