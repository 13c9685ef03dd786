/*
 * Serves frames as shared, constant images, so a caller can hold one even after the source has
 * replaced it. The still gives the same image at every time; the sequence looks up whole frame
 * numbers in an ordered map, whose ends give its range.
 */
#include "host/frame_source.h"

#include <cmath>

namespace vekt::host {

StillSource::StillSource(Image image, double pixelAspectRatio)
    : image_(std::make_shared<const Image>(std::move(image))), pixelAspectRatio_(pixelAspectRatio)
{
}

std::shared_ptr<const Image> StillSource::frameAt(OfxTime)
{
    return image_;
}

OfxRangeD StillSource::frameRange() const
{
    return {0.0, 0.0};
}

SequenceSource::SequenceSource(double pixelAspectRatio) : pixelAspectRatio_(pixelAspectRatio) {}

void SequenceSource::add(int frame, Image image)
{
    frames_[frame] = std::make_shared<const Image>(std::move(image));
}

std::shared_ptr<const Image> SequenceSource::frameAt(OfxTime time)
{
    // Keeps the cast to int in range; NaN, infinity or 3.0e9 would make it undefined.
    if (!std::isfinite(time) || std::fabs(time) > 2.0e9) return nullptr;
    // Rounds down rather than towards zero: 2.9 gives frame 2 and -0.5 gives frame -1. A gap is
    // not bridged, so with frames 1 and 3 a time of 2.5 has no image.
    const auto found = frames_.find(static_cast<int>(std::floor(time)));
    return found == frames_.end() ? nullptr : found->second;
}

OfxRangeD SequenceSource::frameRange() const
{
    if (frames_.empty()) return {0.0, 0.0};
    return {static_cast<double>(frames_.begin()->first),
            static_cast<double>(frames_.rbegin()->first)};
}

}  // namespace vekt::host
