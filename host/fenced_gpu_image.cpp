#include "host/fenced_gpu_image.h"

#include <algorithm>
#include <cstdint>

#include "host/gpu_image.h"

namespace vekt::host {

namespace {

// Wide enough to catch a run of pixels written past either end, and a whole page so that the
// pixels start where the runtime can use the memory as it is rather than copy it.
constexpr std::size_t kFenceBytes = 4096;
constexpr std::byte kFenceValue{0xA5};

}  // namespace

FencedGpuImage::FencedGpuImage(const ComputeContext& compute, PixelDepth depth, int width,
                               int height)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      rowBytes_(static_cast<std::size_t>(width_) * 4 * bytesPerComponent(depth)),
      storage_(kFenceBytes * 3 + rowBytes_ * static_cast<std::size_t>(height_), kFenceValue)
{
    const cl_image_format format = imageFormatOf(depth);
    cl_image_desc description{};
    description.image_type = CL_MEM_OBJECT_IMAGE2D;
    description.image_width = static_cast<std::size_t>(width_);
    description.image_height = static_cast<std::size_t>(height_);
    description.image_row_pitch = rowBytes_;
    cl_int status = CL_SUCCESS;
    memory_ =
        ClMemory(clCreateImage(compute.context(), CL_MEM_READ_WRITE | CL_MEM_USE_HOST_PTR, &format,
                               &description, storage_.data() + pixelsOffset(), &status));
    check(status, "clCreateImage");
}

std::size_t FencedGpuImage::pixelsOffset() const
{
    // The first fence is at least kFenceBytes long and ends on a page boundary.
    const auto address = reinterpret_cast<std::uintptr_t>(storage_.data());
    const std::uintptr_t aligned = (address + 2 * kFenceBytes - 1) / kFenceBytes * kFenceBytes;
    return aligned - address;
}

void FencedGpuImage::seal()
{
    sealed_ = storage_;
}

bool FencedGpuImage::untouchedOutside(int columns, int rows) const
{
    const std::size_t first = pixelsOffset();
    const std::size_t openRows = static_cast<std::size_t>(std::clamp(rows, 0, height_));
    const std::size_t openBytes =
        static_cast<std::size_t>(std::clamp(columns, 0, width_)) * (rowBytes_ / width_);
    for (std::size_t i = 0; i < storage_.size(); ++i) {
        const bool inPixels =
            i >= first && i < first + rowBytes_ * static_cast<std::size_t>(height_);
        if (inPixels) {
            const std::size_t row = (i - first) / rowBytes_;
            const std::size_t column = (i - first) % rowBytes_;
            if (row < openRows && column < openBytes) continue;
        }
        if (storage_[i] != sealed_[i]) return false;
    }
    return true;
}

}  // namespace vekt::host
