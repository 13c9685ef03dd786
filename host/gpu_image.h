// OpenCL images that back clip images during an OpenCL render: pixel (0, 0) is the lower-left
// corner of the window they cover.
#pragma once

#include "host/image.h"
#include "host/opencl.h"

namespace vekt::host {

cl_image_format imageFormatOf(PixelDepth depth);

// An RGBA image of the given size (at least 1 x 1: OpenCL has no empty images) in host-visible
// memory, so that filling and reading it are mappings rather than copies on CPU devices.
ClMemory createGpuImage(const ComputeContext& compute, PixelDepth depth, int width, int height);

// An RGBA buffer of the given size (at least one pixel), its rows bottom up and packed, in
// host-visible memory. The functions below take it wherever they take an image.
ClMemory createGpuBuffer(const ComputeContext& compute, PixelDepth depth, int width, int height);

// Writes the pixels of `frame` over `window` into the image, whose depth is `depth`, converting
// each row straight into the mapped image: transparent black where the frame has none and where
// the image reaches past the window. An image smaller than the window takes the part it covers.
void uploadGpuImage(const ComputeContext& compute, cl_mem image, const Image& frame,
                    const Bounds& window, PixelDepth depth);

// Fills the image with transparent black.
void clearGpuImage(const ComputeContext& compute, cl_mem image);

// Reads the image back into `pixels`, of the image's depth, once the queue has finished: as far as
// the two overlap from their corners, when their sizes differ.
void downloadGpuImage(const ComputeContext& compute, cl_mem image, Image& pixels);

}  // namespace vekt::host
