/*
 * Generates test frames whose pixels are computed from clip, frame number and position.
 * `encodedPixel` defines the encoding, and `frameAt` paints a new image with it on each request,
 * or returns null where there is no frame. Both must agree bit for bit, since `expectedGrid` calls
 * `encodedPixel` directly.
 */
#include "tests/timeslice/encoded_frames.h"

#include <cmath>

namespace vekt::testing {

std::array<std::uint8_t, 4> encodedPixel(ClipTag tag, int frame, int x, int y)
{
    const auto low = [](int value) { return static_cast<std::uint8_t>(value & 0xFF); };
    // For the tag To at x = 300, y = 5 this is 1 | 0 | 128 = 129, with 300 & 255 = 44 in red.
    const int high = ((x >> 8) & 7) | (((y >> 8) & 7) << 3) | (static_cast<int>(tag) << 6);
    return {low(x), low(y), low(frame), low(high)};
}

EncodedFrames::EncodedFrames(host::Bounds bounds, int first, int last, ClipTag tag)
    : bounds_(bounds), first_(first), last_(last), tag_(tag)
{
}

std::shared_ptr<const host::Image> EncodedFrames::frameAt(OfxTime time)
{
    // Fractional times are refused, not rounded, so a render asking for 4.5 gets no image.
    if (time != std::floor(time) || time < first_ || time > last_) return nullptr;
    const int frame = static_cast<int>(time);
    if (missing_.count(frame) != 0) return nullptr;
    auto image = std::make_shared<host::Image>(host::PixelDepth::Byte, bounds_);
    // Row by row from the encoding of the row's first pixel, which keeps big frames quick to
    // make: along a row only x's bits change.
    for (int y = bounds_.y1; y < bounds_.y2; ++y) {
        const auto first = encodedPixel(tag_, frame, bounds_.x1, y);
        const std::uint8_t green = first[1];
        const std::uint8_t blue = first[2];
        // Clears the three bits that hold x's high part, which the inner loop puts back for each
        // pixel.
        const auto alphaWithoutX = static_cast<std::uint8_t>(first[3] & ~7);
        auto* pixel = reinterpret_cast<std::uint8_t*>(image->pixel(bounds_.x1, y));
        for (int x = bounds_.x1; x < bounds_.x2; ++x, pixel += 4) {
            pixel[0] = static_cast<std::uint8_t>(x & 0xFF);
            pixel[1] = green;
            pixel[2] = blue;
            pixel[3] = static_cast<std::uint8_t>(alphaWithoutX | ((x >> 8) & 7));
        }
    }
    return image;
}

OfxRangeD EncodedFrames::frameRange() const
{
    return {static_cast<double>(first_), static_cast<double>(last_)};
}

}  // namespace vekt::testing
