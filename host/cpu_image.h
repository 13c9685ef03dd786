// Clip images in host memory for effects that render on the CPU and for hosts that offer no
// OpenCL: the pixel data the plug-in sees, laid out bottom-up (positive row bytes) or top-down
// (negative row bytes).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "host/image.h"

namespace vekt::host {

class CpuImage {
public:
    // Takes the pixels over, bottom-up as they are, or stored again top-down.
    CpuImage(Image pixels, bool topDown);
    // The frame's own pixels, bottom-up, shared with the frame without a copy: for sources,
    // which a plug-in only reads.
    explicit CpuImage(std::shared_ptr<const Image> frame);

    // The first byte of the pixel at the bounds' lower-left corner.
    void* data() { return data_; }
    int rowBytes() const { return rowBytes_; }
    const Bounds& bounds() const { return bounds_; }

    // The pixels as they are now, bottom-up, into an image of the same depth and bounds.
    void copyTo(Image& pixels) const;
    // The image itself, when it holds its pixels bottom-up in an image of its own; it is
    // empty afterwards.
    std::optional<Image> release();

private:
    Image owned_;
    std::shared_ptr<const Image> shared_;
    std::vector<std::byte> reversed_;
    std::byte* data_;
    int rowBytes_;
    Bounds bounds_;
};

}  // namespace vekt::host
