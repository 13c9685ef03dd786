/*
 * Stores pixels as one tightly packed byte block, bottom row first, and reads and writes channels
 * on a normalised float scale whatever the depth. Both accessors find their bytes through pixel(),
 * which subtracts the bounds' origin and checks nothing, so coordinates must lie within the
 * bounds. Changing depth and cropping return a separate image and leave the source as it was.
 */
#include "host/image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "host/half.h"
#include "host/pixel_conversion.h"
#include "openfx/image_effect.h"

namespace vekt::host {

std::string_view depthName(PixelDepth depth)
{
    switch (depth) {
    case PixelDepth::Byte: return kOfxBitDepthByte;
    case PixelDepth::Short: return kOfxBitDepthShort;
    case PixelDepth::Half: return kOfxBitDepthHalf;
    case PixelDepth::Float: return kOfxBitDepthFloat;
    }
    return kOfxBitDepthNone;
}

std::optional<PixelDepth> depthFromName(std::string_view name)
{
    for (PixelDepth depth : {PixelDepth::Byte, PixelDepth::Short, PixelDepth::Half,
                             PixelDepth::Float}) {
        if (depthName(depth) == name) return depth;
    }
    return std::nullopt;
}

std::size_t bytesPerComponent(PixelDepth depth)
{
    switch (depth) {
    case PixelDepth::Byte: return 1;
    case PixelDepth::Short:
    case PixelDepth::Half: return 2;
    case PixelDepth::Float: return 4;
    }
    return 0;
}

Image::Image(PixelDepth depth, Bounds bounds, int components)
    : depth_(depth), bounds_(bounds), components_(components)
{
    if (bounds.width() < 0 || bounds.height() < 0) {
        throw std::invalid_argument("inverted image bounds");
    }
    if (components != 1 && components != 4) throw std::invalid_argument("images are RGBA or alpha");
    // Resizing zero-fills the bytes, which crop relies on for its transparent black. A width or
    // height of zero is allowed and gives no storage.
    storage_.resize(rowBytes() * static_cast<std::size_t>(height()));
}

std::byte* Image::pixel(int x, int y)
{
    // as_const selects the const overload; without it this function would call itself endlessly.
    return const_cast<std::byte*>(std::as_const(*this).pixel(x, y));
}

const std::byte* Image::pixel(int x, int y) const
{
    const auto column = static_cast<std::size_t>(x - bounds_.x1);
    const auto row = static_cast<std::size_t>(y - bounds_.y1);
    return storage_.data() + row * rowBytes() + column * bytesPerPixel();
}

float Image::channel(int x, int y, int c) const
{
    const std::byte* p = pixel(x, y) + static_cast<std::size_t>(c) * bytesPerComponent(depth_);
    switch (depth_) {
    case PixelDepth::Byte: return static_cast<float>(std::to_integer<unsigned>(*p)) / 255.0f;
    case PixelDepth::Short: {
        std::uint16_t v;
        // memcpy reads the value without requiring its address in the byte storage to be aligned
        // for the type.
        std::memcpy(&v, p, sizeof v);
        return static_cast<float>(v) / 65535.0f;
    }
    case PixelDepth::Half: {
        std::uint16_t v;
        std::memcpy(&v, p, sizeof v);
        return halfToFloat(v);
    }
    case PixelDepth::Float: {
        float v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    }
    return 0.0f;
}

namespace {

template <typename T>
T quantise(float value, float scale)
{
    // NaN is replaced first because std::clamp would let it through, and converting NaN to an
    // integer is undefined. In the default rounding mode ties go to even: 0.5 on the byte scale is
    // 127.5 and becomes 128.
    const float clamped = std::clamp(std::isnan(value) ? 0.0f : value, 0.0f, 1.0f);
    return static_cast<T>(std::nearbyint(clamped * scale));
}

}  // namespace

void Image::setChannel(int x, int y, int c, float value)
{
    std::byte* p = pixel(x, y) + static_cast<std::size_t>(c) * bytesPerComponent(depth_);
    switch (depth_) {
    case PixelDepth::Byte:
        *p = static_cast<std::byte>(quantise<std::uint8_t>(value, 255.0f));
        return;
    case PixelDepth::Short: {
        const auto v = quantise<std::uint16_t>(value, 65535.0f);
        std::memcpy(p, &v, sizeof v);
        return;
    }
    case PixelDepth::Half: {
        // Half and float channels are not clamped, so values outside 0 to 1 survive in them.
        const std::uint16_t v = floatToHalf(value);
        std::memcpy(p, &v, sizeof v);
        return;
    }
    case PixelDepth::Float: std::memcpy(p, &value, sizeof value); return;
    }
}

Image convert(const Image& image, PixelDepth depth)
{
    if (image.depth() == depth) return image;
    Image result(depth, image.bounds(), image.components());
    convertChannels(image.data(), image.depth(), result.data(), depth,
                    image.sizeInBytes() / bytesPerComponent(image.depth()));
    return result;
}

Image crop(const Image& image, Bounds bounds)
{
    Image result(image.depth(), bounds, image.components());
    const Bounds& from = image.bounds();
    const int x1 = std::max(bounds.x1, from.x1);
    const int x2 = std::min(bounds.x2, from.x2);
    // With no common column the difference could be negative and turn into a huge size_t below.
    // Having no common row needs no check, as the loop then does not run.
    if (x1 >= x2) return result;
    const std::size_t rowLength = static_cast<std::size_t>(x2 - x1) * image.bytesPerPixel();
    for (int y = std::max(bounds.y1, from.y1); y < std::min(bounds.y2, from.y2); ++y) {
        // Cropping an image with x from 0 to 10 to the range 5 to 15 copies columns 5 to 9 and
        // leaves 10 to 14 zero.
        std::memcpy(result.pixel(x1, y), image.pixel(x1, y), rowLength);
    }
    return result;
}

}  // namespace vekt::host
