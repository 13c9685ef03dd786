#include "encoded_frames.h"

#include <cmath>
#include <cstring>

namespace vekt::testing {

std::array<std::uint8_t, 4> encodedPixel(ClipTag tag, int frame, int x, int y)
{
    const auto low = [](int value) { return static_cast<std::uint8_t>(value & 0xFF); };
    const int high = ((x >> 8) & 7) | (((y >> 8) & 7) << 3) | (static_cast<int>(tag) << 6);
    return {low(x), low(y), low(frame), low(high)};
}

EncodedFrames::EncodedFrames(host::Bounds bounds, int first, int last, ClipTag tag)
    : bounds_(bounds), first_(first), last_(last), tag_(tag)
{
}

std::shared_ptr<const host::Image> EncodedFrames::frameAt(OfxTime time)
{
    if (time != std::floor(time) || time < first_ || time > last_) return nullptr;
    const int frame = static_cast<int>(time);
    if (missing_.count(frame) != 0) return nullptr;
    auto image = std::make_shared<host::Image>(host::PixelDepth::Byte, bounds_);
    for (int y = bounds_.y1; y < bounds_.y2; ++y) {
        for (int x = bounds_.x1; x < bounds_.x2; ++x) {
            std::memcpy(image->pixel(x, y), encodedPixel(tag_, frame, x, y).data(), 4);
        }
    }
    return image;
}

OfxRangeD EncodedFrames::frameRange() const
{
    return {static_cast<double>(first_), static_cast<double>(last_)};
}

}  // namespace vekt::testing
