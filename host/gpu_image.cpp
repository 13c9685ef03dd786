/*
 * Creates the OpenCL images and buffers that hold clip pixels, and fills, clears and reads them.
 * Each transfer goes through mapRows, which maps the memory, hands it row by row to a callback and
 * unmaps it, so the callers need not know whether they hold an image or a buffer. Row 0 is the
 * bottom row of the window. A buffer carries no row length of its own, so the caller has to supply
 * it.
 */
#include "host/gpu_image.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "host/pixel_conversion.h"

namespace vekt::host {

cl_image_format imageFormatOf(PixelDepth depth)
{
    switch (depth) {
    case PixelDepth::Byte: return {CL_RGBA, CL_UNORM_INT8};
    case PixelDepth::Short: return {CL_RGBA, CL_UNORM_INT16};
    case PixelDepth::Half: return {CL_RGBA, CL_HALF_FLOAT};
    case PixelDepth::Float: return {CL_RGBA, CL_FLOAT};
    }
    // Reached only by a value outside the enumerators above.
    return {CL_RGBA, CL_FLOAT};
}

ClMemory createGpuImage(const ComputeContext& compute, PixelDepth depth, int width, int height)
{
    const cl_image_format format = imageFormatOf(depth);
    cl_image_desc description{};
    description.image_type = CL_MEM_OBJECT_IMAGE2D;
    // A window without width or height still gets one pixel, since OpenCL rejects images of size
    // zero.
    description.image_width = static_cast<std::size_t>(std::max(width, 1));
    description.image_height = static_cast<std::size_t>(std::max(height, 1));
    cl_int status = CL_SUCCESS;
    ClMemory image(clCreateImage(compute.context(), CL_MEM_READ_WRITE | CL_MEM_ALLOC_HOST_PTR,
                                 &format, &description, nullptr, &status));
    if (status != CL_SUCCESS) {
        // The size goes into the message because the status code alone does not tell which image
        // failed.
        throw OpenCLError("clCreateImage of a " + std::to_string(description.image_width) + " x " +
                              std::to_string(description.image_height) + " image",
                          status);
    }
    return image;
}

ClMemory createGpuBuffer(const ComputeContext& compute, PixelDepth depth, int width, int height)
{
    // Four channels per pixel and no padding between rows: 1920 x 1080 at four bytes per component
    // gives 16 * 1920 * 1080 = 33177600 bytes.
    const std::size_t bytes = 4 * bytesPerComponent(depth) *
                              static_cast<std::size_t>(std::max(width, 1)) *
                              static_cast<std::size_t>(std::max(height, 1));
    cl_int status = CL_SUCCESS;
    ClMemory buffer(clCreateBuffer(compute.context(), CL_MEM_READ_WRITE | CL_MEM_ALLOC_HOST_PTR,
                                   bytes, nullptr, &status));
    if (status != CL_SUCCESS) {
        throw OpenCLError("clCreateBuffer of " + std::to_string(bytes) + " bytes", status);
    }
    return buffer;
}

namespace {

// Maps the whole of a buffer of rows `rowBytes` long, and hands each row to `fillRow` as
// mapRows does.
template <typename FillRow>
void mapBufferRows(const ComputeContext& compute, cl_mem buffer, std::size_t rowBytes,
                   cl_map_flags flags, FillRow fillRow)
{
    // The size is asked of the buffer itself, so the number of rows follows from what was
    // allocated and not from the caller's idea of the height.
    std::size_t size = 0;
    clGetMemObjectInfo(buffer, CL_MEM_SIZE, sizeof size, &size, nullptr);
    cl_int status = CL_SUCCESS;
    void* mapped = clEnqueueMapBuffer(compute.queue(), buffer, CL_TRUE, flags, 0, size, 0, nullptr,
                                      nullptr, &status);
    check(status, "clEnqueueMapBuffer");
    auto* bytes = static_cast<std::byte*>(mapped);
    // Rows of no length stand for the whole buffer as one.
    const std::size_t length = rowBytes == 0 ? size : rowBytes;
    // Whole rows only: a buffer of 100 bytes with rows of 40 yields two rows, and the last 20
    // bytes are not visited.
    for (std::size_t row = 0; row < size / length; ++row) {
        fillRow(bytes + row * length, static_cast<int>(row), length);
    }
    check(clEnqueueUnmapMemObject(compute.queue(), buffer, mapped, 0, nullptr, nullptr),
          "clEnqueueUnmapMemObject");
}

// Buffers and images are both cl_mem handles, so the runtime has to be asked which kind this is.
bool isBuffer(cl_mem memory)
{
    cl_mem_object_type type = 0;
    clGetMemObjectInfo(memory, CL_MEM_TYPE, sizeof type, &type, nullptr);
    return type == CL_MEM_OBJECT_BUFFER;
}

// Maps the whole of `image`, hands each row to `fillRow(mapped row, row index, row bytes)` and
// unmaps. A buffer's rows are `bufferRowBytes` long (0: the whole buffer is one row).
template <typename FillRow>
void mapRows(const ComputeContext& compute, cl_mem image, cl_map_flags flags,
             std::size_t bufferRowBytes, FillRow fillRow)
{
    if (isBuffer(image)) {
        mapBufferRows(compute, image, bufferRowBytes, flags, fillRow);
        return;
    }
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t pixelBytes = 0;
    clGetImageInfo(image, CL_IMAGE_WIDTH, sizeof width, &width, nullptr);
    clGetImageInfo(image, CL_IMAGE_HEIGHT, sizeof height, &height, nullptr);
    clGetImageInfo(image, CL_IMAGE_ELEMENT_SIZE, sizeof pixelBytes, &pixelBytes, nullptr);
    const std::size_t origin[3] = {0, 0, 0};
    const std::size_t region[3] = {width, height, 1};
    std::size_t rowPitch = 0;
    cl_int status = CL_SUCCESS;
    void* mapped = clEnqueueMapImage(compute.queue(), image, CL_TRUE, flags, origin, region,
                                     &rowPitch, nullptr, 0, nullptr, nullptr, &status);
    check(status, "clEnqueueMapImage");
    auto* bytes = static_cast<std::byte*>(mapped);
    for (std::size_t row = 0; row < height; ++row) {
        // Rows are stepped by the pitch the runtime returned, which may be larger than the pixels
        // need, while the callback is told only the pixel bytes and so stays out of the padding.
        fillRow(bytes + row * rowPitch, static_cast<int>(row), width * pixelBytes);
    }
    check(clEnqueueUnmapMemObject(compute.queue(), image, mapped, 0, nullptr, nullptr),
          "clEnqueueUnmapMemObject");
}

}  // namespace

void uploadGpuImage(const ComputeContext& compute, cl_mem image, const Image& frame,
                    const Bounds& window, PixelDepth depth)
{
    if (window.empty()) return;
    const std::size_t pixelBytes =
        bytesPerComponent(depth) * static_cast<std::size_t>(frame.components());
    const Bounds& from = frame.bounds();
    // Must agree with the packed rows createGpuBuffer lays out, the minimum width of one included.
    const std::size_t bufferRowBytes =
        4 * bytesPerComponent(depth) * static_cast<std::size_t>(std::max(window.width(), 1));
    // Mapping with invalidation leaves the old contents undefined, so the callback has to write
    // every byte of every row, the zeros around the frame included.
    mapRows(compute, image, CL_MAP_WRITE_INVALIDATE_REGION, bufferRowBytes,
            [&](std::byte* row, int index, std::size_t rowBytes) {
        // The columns of the window that the image is wide enough for.
        const auto columns =
            std::min(static_cast<std::size_t>(window.width()), rowBytes / pixelBytes);
        const int right = window.x1 + static_cast<int>(columns);
        // Clamping both edges to the covered part of the window gives the overlap. With a window
        // from 0 to 100 and a frame from 10 to 60, x1 is 10 and x2 is 60; a frame wholly to one
        // side gives x1 equal to x2, and the row is cleared.
        const int x1 = std::clamp(from.x1, window.x1, right);
        const int x2 = std::clamp(from.x2, window.x1, right);
        // Rows above the window are all given y2, which the next test rejects, so they are
        // cleared.
        const int y = index < window.height() ? window.y1 + index : window.y2;
        if (y < from.y1 || y >= from.y2 || y >= window.y2 || x1 >= x2) {
            std::memset(row, 0, rowBytes);
            return;
        }
        // For that same overlap at 16 bytes per pixel, 160 bytes are cleared, 800 converted and
        // the remaining 640 of a 1600-byte row cleared.
        const std::size_t before = static_cast<std::size_t>(x1 - window.x1) * pixelBytes;
        const std::size_t inside = static_cast<std::size_t>(x2 - x1) * pixelBytes;
        std::memset(row, 0, before);
        // The count is in components, not pixels, and the conversion writes straight into the
        // mapped row.
        convertChannels(frame.pixel(x1, y), frame.depth(), row + before, depth,
                        static_cast<std::size_t>(x2 - x1) *
                            static_cast<std::size_t>(frame.components()));
        std::memset(row + before + inside, 0, rowBytes - before - inside);
    });
}

void clearGpuImage(const ComputeContext& compute, cl_mem image)
{
    // A row length of 0 lets a buffer be cleared with a single memset; for an image it has no
    // effect.
    mapRows(compute, image, CL_MAP_WRITE_INVALIDATE_REGION, 0,
            [](std::byte* row, int, std::size_t rowBytes) { std::memset(row, 0, rowBytes); });
}

void downloadGpuImage(const ComputeContext& compute, cl_mem image, Image& pixels)
{
    if (pixels.sizeInBytes() != 0) {
        const Bounds& b = pixels.bounds();
        // The destination's own row length splits a buffer into rows, so a buffer must be as wide
        // as the pixels for its rows to line up.
        mapRows(compute, image, CL_MAP_READ, pixels.rowBytes(),
                [&](const std::byte* row, int index, std::size_t rowBytes) {
                    // Rows beyond the destination's height are skipped, and the copy below stops
                    // at the shorter of the two row lengths.
                    if (index >= pixels.height()) return;
                    std::memcpy(pixels.pixel(b.x1, b.y1 + index), row,
                                std::min(rowBytes, pixels.rowBytes()));
                });
    }
    // Outside the test above, so the queue is drained even when there are no pixels to read.
    check(clFinish(compute.queue()), "clFinish");
}

}  // namespace vekt::host
