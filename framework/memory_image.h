// Clip images the host hands over in memory, and their copies to and from OpenCL images of
// the render window.
#pragma once

#include <CL/cl.h>

#include <cstddef>
#include <string>

#include "framework/own_device.h"
#include "openfx/core.h"

namespace vekt {

struct Window {
    int x1 = 0;
    int y1 = 0;
    int width = 0;
    int height = 0;
};

// An image in host memory as its properties describe it: `data` is the first byte of the
// pixel at (x1, y1), rows `rowBytes` apart going up (negative for rows stored top down).
struct MemoryImage {
    std::byte* data = nullptr;
    long long rowBytes = 0;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cl_image_format format{};
    std::size_t pixelBytes = 0;
};

// Reads the image's data, row bytes, bounds, depth and components; false, with `problem`
// naming what is wrong, for an image the kernels cannot read.
bool describeMemoryImage(OfxPropertySetHandle image, MemoryImage& described, std::string& problem);

// Fills `device` (an image of the window's size) with the window of `image`, transparent
// black where the image has no pixels. Rows stored top down, or a window reaching past the
// image, are gathered in `staging` first.
cl_int upload(cl_command_queue queue, cl_mem device, const MemoryImage& image, const Window& window,
              StagingLease& staging);

// Copies `device` into the window's pixels of `image`, leaving the rest of its memory as it
// was, through `staging` as upload does; waits until the copy is done.
cl_int download(cl_command_queue queue, cl_mem device, const MemoryImage& image,
                const Window& window, StagingLease& staging);

}  // namespace vekt
