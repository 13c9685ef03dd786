// Clip images the host hands over in memory, and their copies to and from OpenCL images of
// the render window.
#pragma once

#include <CL/cl.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "framework/kernel_source.h"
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

// The buffer form of the image's depth.
std::optional<PixelForm> bufferFormOf(const MemoryImage& image);

// The host memory that holds the window's rows, from the lowest address, and their layout
// there for the kernels' buffer form (effects/prologue): when the image covers the window and
// its rows keep its channels aligned, so that a device buffer can take that memory as it is
// (CL_MEM_USE_HOST_PTR: no copy where the device's base alignment holds, the runtime's own
// single copy where it does not). Nullopt otherwise: the window is then staged.
struct WindowRows {
    std::byte* start = nullptr;
    std::size_t bytes = 0;
    std::array<cl_int, 8> layout{};
};
std::optional<WindowRows> windowRows(const MemoryImage& image, const Window& window);

// As upload and download, for a device buffer holding the window's rows bottom up and packed.
cl_int uploadBuffer(cl_command_queue queue, cl_mem device, const MemoryImage& image,
                    const Window& window, StagingLease& staging);
cl_int downloadBuffer(cl_command_queue queue, cl_mem device, const MemoryImage& image,
                      const Window& window, StagingLease& staging);

}  // namespace vekt
