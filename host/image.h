// Host images: RGBA (or alpha-only) pixels of one depth over integer bounds, rows running
// bottom to top as OpenFX images do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "openfx/core.h"

namespace vekt::host {

enum class PixelDepth { Byte, Short, Half, Float };

std::string_view depthName(PixelDepth depth);
std::optional<PixelDepth> depthFromName(std::string_view name);
std::size_t bytesPerComponent(PixelDepth depth);

struct Bounds {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;

    int width() const { return x2 - x1; }
    int height() const { return y2 - y1; }
    bool empty() const { return width() <= 0 || height() <= 0; }
    bool contains(int x, int y) const { return x >= x1 && x < x2 && y >= y1 && y < y2; }
    bool operator==(const Bounds&) const = default;
};

// Storage that starts on a page, as OpenCL devices ask of memory that a buffer uses where it
// lies (CL_MEM_USE_HOST_PTR), so that a plug-in can render on an image without copying it.
template <typename T>
struct PageAligned {
    using value_type = T;
    static constexpr std::align_val_t kAlignment{4096};

    PageAligned() = default;
    template <typename U>
    PageAligned(const PageAligned<U>&) noexcept
    {
    }
    T* allocate(std::size_t count)
    {
        return static_cast<T*>(::operator new(count * sizeof(T), kAlignment));
    }
    void deallocate(T* memory, std::size_t) noexcept { ::operator delete(memory, kAlignment); }
    template <typename U>
    bool operator==(const PageAligned<U>&) const noexcept
    {
        return true;
    }
};

class Image {
public:
    Image() = default;
    Image(PixelDepth depth, Bounds bounds, int components = 4);

    PixelDepth depth() const { return depth_; }
    const Bounds& bounds() const { return bounds_; }
    int width() const { return bounds_.width(); }
    int height() const { return bounds_.height(); }
    int components() const { return components_; }
    std::size_t bytesPerPixel() const { return bytesPerComponent(depth_) * components_; }
    std::size_t rowBytes() const { return bytesPerPixel() * static_cast<std::size_t>(width()); }

    // Pixels at canvas coordinates (x, y) within the bounds.
    std::byte* pixel(int x, int y);
    const std::byte* pixel(int x, int y) const;
    std::byte* data() { return storage_.data(); }
    const std::byte* data() const { return storage_.data(); }
    std::size_t sizeInBytes() const { return storage_.size(); }

    // Channel values on the normalised scale: 8-bit white and 16-bit white are 1.0.
    float channel(int x, int y, int c) const;
    void setChannel(int x, int y, int c, float value);

private:
    PixelDepth depth_ = PixelDepth::Float;
    Bounds bounds_;
    int components_ = 4;
    std::vector<std::byte, PageAligned<std::byte>> storage_;
};

// The same pixels at another depth, normalised values kept (clamped and rounded to nearest for
// the integer depths).
Image convert(const Image& image, PixelDepth depth);

// The pixels of `image` over `bounds`, transparent black where `image` has none.
Image crop(const Image& image, Bounds bounds);

}  // namespace vekt::host
