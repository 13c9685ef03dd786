/*
 * Presents pixels through one pointer and a signed row stride, whether they lie in an image taken
 * over, in a reversed copy or in a frame shared with its source. The pointer marks the lower-left
 * pixel in each case, so copyTo walks both layouts with the same arithmetic.
 */
#include "host/cpu_image.h"

#include <cstring>

namespace vekt::host {

CpuImage::CpuImage(Image pixels, bool topDown)
    : owned_(std::move(pixels)), data_(owned_.data()),
      rowBytes_(static_cast<int>(owned_.rowBytes())), bounds_(owned_.bounds())
{
    if (!topDown || owned_.height() == 0) return;
    // Store the rows in reverse: the bottom row comes last in memory.
    const std::size_t row = owned_.rowBytes();
    const auto rows = static_cast<std::size_t>(owned_.height());
    reversed_.resize(owned_.sizeInBytes());
    for (std::size_t i = 0; i < rows; ++i) {
        std::memcpy(reversed_.data() + (rows - 1 - i) * row, owned_.data() + i * row, row);
    }
    owned_ = Image();
    // With 3 rows of 16 bytes the bottom row lies at offset 32; a stride of -16 then reaches the
    // next rows at 16 and 0.
    data_ = reversed_.data() + (rows - 1) * row;
    rowBytes_ = -rowBytes_;
}

CpuImage::CpuImage(std::shared_ptr<const Image> frame)
    : shared_(std::move(frame)),
      // Handed out through kOfxImagePropData, which has no const; sources are only read.
      data_(const_cast<std::byte*>(shared_->data())),
      rowBytes_(static_cast<int>(shared_->rowBytes())), bounds_(shared_->bounds())
{
}

std::optional<Image> CpuImage::release()
{
    // A shared frame belongs to others too, and reversed rows are not in an Image; copyTo serves
    // both cases.
    if (shared_ != nullptr || !reversed_.empty()) return std::nullopt;
    data_ = nullptr;
    return std::move(owned_);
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
