#include "host/cpu_image.h"

#include <cstring>

namespace vekt::host {

CpuImage::CpuImage(const Image& pixels, bool topDown)
    : storage_(pixels.data(), pixels.data() + pixels.sizeInBytes()),
      data_(storage_.data()),
      rowBytes_(static_cast<int>(pixels.rowBytes())),
      bounds_(pixels.bounds())
{
    if (!topDown || pixels.height() == 0) return;
    // Store the rows in reverse: the bottom row comes last in memory.
    const std::size_t row = pixels.rowBytes();
    const auto rows = static_cast<std::size_t>(pixels.height());
    for (std::size_t i = 0; i < rows; ++i) {
        std::memcpy(storage_.data() + (rows - 1 - i) * row, pixels.data() + i * row, row);
    }
    data_ = storage_.data() + (rows - 1) * row;
    rowBytes_ = -rowBytes_;
}

void CpuImage::copyTo(Image& pixels) const
{
    const std::size_t row = pixels.rowBytes();
    if (row == 0) return;
    for (int i = 0; i < pixels.height(); ++i) {
        std::memcpy(pixels.data() + static_cast<std::size_t>(i) * row,
                    data_ + static_cast<std::ptrdiff_t>(i) * rowBytes_, row);
    }
}

}  // namespace vekt::host
