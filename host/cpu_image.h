// Clip images in host memory for effects that render on the CPU: the pixel data the plug-in
// sees, laid out bottom-up (positive row bytes) or top-down (negative row bytes).
#pragma once

#include <cstddef>
#include <vector>

#include "host/image.h"

namespace vekt::host {

class CpuImage {
public:
    CpuImage(const Image& pixels, bool topDown);

    // The first byte of the pixel at the bounds' lower-left corner.
    void* data() { return data_; }
    int rowBytes() const { return rowBytes_; }
    const Bounds& bounds() const { return bounds_; }

    // The pixels as they are now, bottom-up, into an image of the same depth and bounds.
    void copyTo(Image& pixels) const;

private:
    std::vector<std::byte> storage_;
    std::byte* data_;
    int rowBytes_;
    Bounds bounds_;
};

}  // namespace vekt::host
