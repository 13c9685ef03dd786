#include "gpu_image.h"

#include <algorithm>
#include <cstring>

namespace vekt::host {

cl_image_format imageFormatOf(PixelDepth depth)
{
    switch (depth) {
    case PixelDepth::Byte: return {CL_RGBA, CL_UNORM_INT8};
    case PixelDepth::Short: return {CL_RGBA, CL_UNORM_INT16};
    case PixelDepth::Half: return {CL_RGBA, CL_HALF_FLOAT};
    case PixelDepth::Float: return {CL_RGBA, CL_FLOAT};
    }
    return {CL_RGBA, CL_FLOAT};
}

ClMemory createGpuImage(const ComputeContext& compute, PixelDepth depth, int width, int height)
{
    const cl_image_format format = imageFormatOf(depth);
    cl_image_desc description{};
    description.image_type = CL_MEM_OBJECT_IMAGE2D;
    description.image_width = static_cast<std::size_t>(std::max(width, 1));
    description.image_height = static_cast<std::size_t>(std::max(height, 1));
    cl_int status = CL_SUCCESS;
    ClMemory image(clCreateImage(compute.context(), CL_MEM_READ_WRITE | CL_MEM_ALLOC_HOST_PTR,
                                 &format, &description, nullptr, &status));
    check(status, "clCreateImage");
    return image;
}

namespace {

// Maps the whole of `image`, hands each row to `copyRow(mapped row, row index)` and unmaps.
template <typename CopyRow>
void mapRows(const ComputeContext& compute, cl_mem image, cl_map_flags flags, int rows,
             CopyRow copyRow)
{
    std::size_t width = 0;
    std::size_t height = 0;
    clGetImageInfo(image, CL_IMAGE_WIDTH, sizeof width, &width, nullptr);
    clGetImageInfo(image, CL_IMAGE_HEIGHT, sizeof height, &height, nullptr);
    const std::size_t origin[3] = {0, 0, 0};
    const std::size_t region[3] = {width, height, 1};
    std::size_t rowPitch = 0;
    cl_int status = CL_SUCCESS;
    void* mapped = clEnqueueMapImage(compute.queue(), image, CL_TRUE, flags, origin, region,
                                     &rowPitch, nullptr, 0, nullptr, nullptr, &status);
    check(status, "clEnqueueMapImage");
    auto* bytes = static_cast<std::byte*>(mapped);
    for (int row = 0; row < rows; ++row) copyRow(bytes + static_cast<std::size_t>(row) * rowPitch, row);
    check(clEnqueueUnmapMemObject(compute.queue(), image, mapped, 0, nullptr, nullptr),
          "clEnqueueUnmapMemObject");
}

}  // namespace

void uploadGpuImage(const ComputeContext& compute, cl_mem image, const Image& pixels)
{
    if (pixels.sizeInBytes() == 0) return;
    const Bounds& b = pixels.bounds();
    mapRows(compute, image, CL_MAP_WRITE, pixels.height(), [&](std::byte* row, int index) {
        std::memcpy(row, pixels.pixel(b.x1, b.y1 + index), pixels.rowBytes());
    });
}

void downloadGpuImage(const ComputeContext& compute, cl_mem image, Image& pixels)
{
    if (pixels.sizeInBytes() == 0) {
        check(clFinish(compute.queue()), "clFinish");
        return;
    }
    const Bounds& b = pixels.bounds();
    mapRows(compute, image, CL_MAP_READ, pixels.height(), [&](std::byte* row, int index) {
        std::memcpy(pixels.pixel(b.x1, b.y1 + index), row, pixels.rowBytes());
    });
    check(clFinish(compute.queue()), "clFinish");
}

}  // namespace vekt::host
