/*
 * Moves pixels between host images in memory and OpenCL images or buffers of the render window.
 * describeMemoryImage turns the host's properties into the MemoryImage on which all later address
 * arithmetic rests, so it has to succeed first. Image transfers go straight to or from the host's
 * rows when the window lies inside the image and rows go up; otherwise, and for the buffer
 * transfers, gather or scatter passes them through packed staging memory. windowRows instead
 * offers the host's own memory for a device buffer. The transfers block, so staging can be reused
 * once they return.
 */
#include "framework/memory_image.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string_view>

#include "framework/host_suites.h"
#include "openfx/image_effect.h"

namespace vekt {
namespace {

struct DepthFormat {
    std::string_view name;
    cl_channel_type type;
    // Size of one channel, not of a pixel: describeMemoryImage multiplies it by four.
    std::size_t bytes;
};

// Searched by name when an image is described and by channel type when its buffer form is wanted,
// so neither column may hold a duplicate.
constexpr DepthFormat kDepths[] = {
    {kOfxBitDepthByte, CL_UNORM_INT8, 1},
    {kOfxBitDepthShort, CL_UNORM_INT16, 2},
    {kOfxBitDepthHalf, CL_HALF_FLOAT, 2},
    {kOfxBitDepthFloat, CL_FLOAT, 4},
};

std::string stringOf(OfxPropertySetHandle image, const char* property)
{
    // Starts null so that a property the call leaves unset reads as an empty string; building a
    // std::string from null would be undefined.
    char* value = nullptr;
    gSuites.property->propGetString(image, property, 0, &value);
    return value != nullptr ? value : "";
}

bool covers(const MemoryImage& image, const Window& window)
{
    // Upper bounds are exclusive: with x2 = 1920, a window at 1800 of width 120 is covered and one
    // of width 121 is not. The sums are widened because x1 + width can pass the range of int.
    return window.x1 >= image.x1 && window.y1 >= image.y1 &&
           static_cast<long long>(window.x1) + window.width <= image.x2 &&
           static_cast<long long>(window.y1) + window.height <= image.y2;
}

std::byte* pixelAt(const MemoryImage& image, int x, int y)
{
    // Widened before subtracting, so neither the differences nor the product overflow int. For an
    // image starting at (10, 20) with rowBytes 256 and 4-byte pixels, pixel (12, 23) is 3 * 256 +
    // 2 * 4 = 776 bytes past data. A negative rowBytes makes higher rows lie at lower addresses.
    // Nothing is range checked here; callers pass pixels inside the image.
    return image.data + (static_cast<long long>(y) - image.y1) * image.rowBytes +
           (static_cast<long long>(x) - image.x1) * static_cast<long long>(image.pixelBytes);
}

// The part of the window the image has pixels for, in window rows and columns.
struct Overlap {
    int column = 0, row = 0, width = 0, height = 0;
};

Overlap overlapOf(const MemoryImage& image, const Window& window)
{
    const long long left = std::max<long long>(window.x1, image.x1);
    const long long bottom = std::max<long long>(window.y1, image.y1);
    const long long right =
        std::min<long long>(static_cast<long long>(window.x1) + window.width, image.x2);
    const long long top =
        std::min<long long>(static_cast<long long>(window.y1) + window.height, image.y2);
    // Without this, a window beside the image would give negative sizes, which become huge once
    // cast to size_t for memcpy. The zero overlap makes the row loops run no times.
    if (right <= left || top <= bottom) return {};
    // A window at x1 = -5 of width 20 over an image from 0 to 100 gives column 5 and width 15.
    return {static_cast<int>(left - window.x1), static_cast<int>(bottom - window.y1),
            static_cast<int>(right - left), static_cast<int>(top - bottom)};
}

std::array<std::size_t, 3> regionOf(const Window& window)
{
    return {static_cast<std::size_t>(window.width), static_cast<std::size_t>(window.height), 1};
}

// Copies the window of `image` into `staged`, rows bottom up and packed, transparent black
// where the image has no pixels.
void gather(const MemoryImage& image, const Window& window, std::span<std::byte> staged)
{
    const std::size_t row = image.pixelBytes * static_cast<std::size_t>(window.width);
    // A reused buffer holds the last window's pixels where this image has none.
    if (!covers(image, window)) std::fill(staged.begin(), staged.end(), std::byte{0});
    const Overlap overlap = overlapOf(image, window);
    // Staged rows count up from the window's bottom whichever way the image is stored, since
    // pixelAt takes care of the direction.
    for (int y = 0; y < overlap.height; ++y) {
        std::memcpy(staged.data() + static_cast<std::size_t>(overlap.row + y) * row +
                        static_cast<std::size_t>(overlap.column) * image.pixelBytes,
                    pixelAt(image, window.x1 + overlap.column, window.y1 + overlap.row + y),
                    static_cast<std::size_t>(overlap.width) * image.pixelBytes);
    }
}

// Copies the packed window in `staged` into the pixels of `image` it has.
void scatter(const MemoryImage& image, const Window& window, std::span<const std::byte> staged)
{
    const std::size_t row = image.pixelBytes * static_cast<std::size_t>(window.width);
    const Overlap overlap = overlapOf(image, window);
    // Only the overlap is written, so host pixels outside the window and the padding between rows
    // keep their values.
    for (int y = 0; y < overlap.height; ++y) {
        std::memcpy(pixelAt(image, window.x1 + overlap.column, window.y1 + overlap.row + y),
                    staged.data() + static_cast<std::size_t>(overlap.row + y) * row +
                        static_cast<std::size_t>(overlap.column) * image.pixelBytes,
                    static_cast<std::size_t>(overlap.width) * image.pixelBytes);
    }
}

std::size_t packedBytes(const MemoryImage& image, const Window& window)
{
    return image.pixelBytes * static_cast<std::size_t>(window.width) *
           static_cast<std::size_t>(window.height);
}

}  // namespace

bool describeMemoryImage(OfxPropertySetHandle image, MemoryImage& described, std::string& problem)
{
    const OfxPropertySuiteV1& props = *gSuites.property;
    void* data = nullptr;
    int rowBytes = 0;
    std::array<int, 4> bounds{};
    props.propGetPointer(image, kOfxImagePropData, 0, &data);
    props.propGetInt(image, kOfxImagePropRowBytes, 0, &rowBytes);
    props.propGetIntN(image, kOfxImagePropBounds, 4, bounds.data());
    const std::string depth = stringOf(image, kOfxImageEffectPropPixelDepth);
    const std::string components = stringOf(image, kOfxImageEffectPropComponents);

    const auto format = std::find_if(std::begin(kDepths), std::end(kDepths),
                                     [&](const DepthFormat& d) { return d.name == depth; });
    if (format == std::end(kDepths)) {
        problem = "an image of unknown pixel depth \"" + depth + "\"";
        return false;
    }
    if (components != kOfxImageComponentRGBA) {
        problem = "an image of components \"" + components + "\", where RGBA is needed";
        return false;
    }
    // Filled in before the last check, so the contents must not be used when the result is false.
    described.format = {CL_RGBA, format->type};
    described.pixelBytes = 4 * format->bytes;
    described.x1 = bounds[0];
    described.y1 = bounds[1];
    // Inverted bounds collapse to an empty image, which keeps the width and height from going
    // negative: 10 to 4 becomes 10 to 10.
    described.x2 = std::max(bounds[0], bounds[2]);
    described.y2 = std::max(bounds[1], bounds[3]);
    described.rowBytes = rowBytes;
    described.data = static_cast<std::byte*>(data);
    const long long width = static_cast<long long>(described.x2) - described.x1;
    // The stride must hold a full row in either direction: 100 pixels of 8 bytes need a rowBytes
    // of at least 800 or at most -800.
    const bool rowsFit = width * static_cast<long long>(described.pixelBytes) <=
                         (rowBytes < 0 ? -static_cast<long long>(rowBytes) : rowBytes);
    // Null data is accepted for an image without pixels, as overlapOf then leaves gather and
    // scatter nothing to copy.
    if ((data == nullptr && width > 0 && described.y2 > described.y1) || !rowsFit) {
        problem = data == nullptr ? "an image without pixel data"
                                  : "an image whose rows are shorter than its bounds";
        return false;
    }
    return true;
}

cl_int upload(cl_command_queue queue, cl_mem device, const MemoryImage& image, const Window& window,
              StagingLease& staging)
{
    const std::array<std::size_t, 3> origin{0, 0, 0};
    const std::array<std::size_t, 3> region = regionOf(window);
    const bool covered = covers(image, window);
    // The stride is passed as an unsigned row pitch, so rows stored top down cannot go this way.
    if (covered && image.rowBytes > 0) {
        return clEnqueueWriteImage(queue, device, CL_TRUE, origin.data(), region.data(),
                                   static_cast<std::size_t>(image.rowBytes), 0,
                                   pixelAt(image, window.x1, window.y1), 0, nullptr, nullptr);
    }
    // Rows stored top down, or a window reaching past the image: gathered bottom up first.
    const std::size_t row = image.pixelBytes * static_cast<std::size_t>(window.width);
    const std::span<std::byte> staged = staging.bytes(packedBytes(image, window));
    gather(image, window, staged);
    return clEnqueueWriteImage(queue, device, CL_TRUE, origin.data(), region.data(), row, 0,
                               staged.data(), 0, nullptr, nullptr);
}

cl_int download(cl_command_queue queue, cl_mem device, const MemoryImage& image,
                const Window& window, StagingLease& staging)
{
    const std::array<std::size_t, 3> origin{0, 0, 0};
    const std::array<std::size_t, 3> region = regionOf(window);
    if (covers(image, window) && image.rowBytes > 0) {
        return clEnqueueReadImage(queue, device, CL_TRUE, origin.data(), region.data(),
                                  static_cast<std::size_t>(image.rowBytes), 0,
                                  pixelAt(image, window.x1, window.y1), 0, nullptr, nullptr);
    }
    const std::size_t row = image.pixelBytes * static_cast<std::size_t>(window.width);
    const std::span<std::byte> staged = staging.bytes(packedBytes(image, window));
    const cl_int status = clEnqueueReadImage(queue, device, CL_TRUE, origin.data(), region.data(),
                                             row, 0, staged.data(), 0, nullptr, nullptr);
    // Staging holds no dependable pixels after a failed read, so the host image is left as it was.
    if (status != CL_SUCCESS) return status;
    scatter(image, window, staged);
    return CL_SUCCESS;
}

std::optional<PixelForm> bufferFormOf(const MemoryImage& image)
{
    const auto format =
        std::find_if(std::begin(kDepths), std::end(kDepths), [&](const DepthFormat& d) {
            return d.type == image.format.image_channel_data_type;
        });
    return format == std::end(kDepths) ? std::nullopt : vekt::bufferFormOf(format->name);
}

std::optional<WindowRows> windowRows(const MemoryImage& image, const Window& window)
{
    // One of four channels: 16-byte pixels give 4. It is a divisor below, so the image must
    // already have been described.
    const std::size_t channel = image.pixelBytes / 4;
    if (!covers(image, window) || window.width == 0 || window.height == 0 ||
        image.rowBytes % static_cast<long long>(channel) != 0 ||
        reinterpret_cast<std::uintptr_t>(image.data) % channel != 0) {
        return std::nullopt;
    }
    const long long rowLength = image.rowBytes < 0 ? -image.rowBytes : image.rowBytes;
    const long long lastRow = static_cast<long long>(window.height) - 1;
    // The lowest address belongs to the window's bottom row when rows go up and to its top row
    // when they go down.
    std::byte* start =
        pixelAt(image, window.x1, window.y1 + (image.rowBytes < 0 ? window.height - 1 : 0));
    // The last row counts only its pixels, because the host's memory may end there: 3 rows of 10
    // four-byte pixels, 64 bytes apart, take 2 * 64 + 40 = 168 bytes.
    const long long bytes = lastRow * rowLength + static_cast<long long>(window.width) *
                                                      static_cast<long long>(image.pixelBytes);
    // The layout holds its byte offsets as cl_int, so a longer range is left to staging.
    if (bytes > std::numeric_limits<cl_int>::max()) return std::nullopt;
    WindowRows rows;
    rows.start = start;
    rows.bytes = static_cast<std::size_t>(bytes);
    // First the offset of the window's bottom row from start, then the signed step to the row
    // above: with rowBytes -64 and 3 rows these are 128 and -64, which puts the top row at 0. The
    // next four are left, bottom, right and top, counted from the window's own corner.
    rows.layout = {static_cast<cl_int>(image.rowBytes < 0 ? lastRow * rowLength : 0),
                   static_cast<cl_int>(image.rowBytes),
                   0,
                   0,
                   window.width,
                   window.height,
                   0,
                   0};
    return rows;
}

cl_int uploadBuffer(cl_command_queue queue, cl_mem device, const MemoryImage& image,
                    const Window& window, StagingLease& staging)
{
    // Staged even when the image covers the window, since the device buffer takes rows without
    // padding.
    const std::span<std::byte> staged = staging.bytes(packedBytes(image, window));
    gather(image, window, staged);
    return clEnqueueWriteBuffer(queue, device, CL_TRUE, 0, staged.size(), staged.data(), 0, nullptr,
                                nullptr);
}

cl_int downloadBuffer(cl_command_queue queue, cl_mem device, const MemoryImage& image,
                      const Window& window, StagingLease& staging)
{
    const std::span<std::byte> staged = staging.bytes(packedBytes(image, window));
    const cl_int status = clEnqueueReadBuffer(queue, device, CL_TRUE, 0, staged.size(),
                                              staged.data(), 0, nullptr, nullptr);
    // Scattering waits for a successful read, so a failure does not touch the host's pixels.
    if (status != CL_SUCCESS) return status;
    scatter(image, window, staged);
    return CL_SUCCESS;
}

}  // namespace vekt
