// OpenCL images that back clip images during an OpenCL render: pixel (0, 0) is the lower-left
// corner of the window they cover.
#pragma once

#include "image.h"
#include "opencl.h"

namespace vekt::host {

cl_image_format imageFormatOf(PixelDepth depth);

// An RGBA image of the given size (at least 1 x 1: OpenCL has no empty images) in host-visible
// memory, so that filling and reading it are mappings rather than copies on CPU devices.
ClMemory createGpuImage(const ComputeContext& compute, PixelDepth depth, int width, int height);

// Writes `pixels` (RGBA, of the image's depth) into the image from its corner, as far as the
// two overlap.
void uploadGpuImage(const ComputeContext& compute, cl_mem image, const Image& pixels);

// Reads the image back into `pixels` (of the image's depth) from its corner, as far as the two
// overlap.
void downloadGpuImage(const ComputeContext& compute, cl_mem image, Image& pixels);

}  // namespace vekt::host
