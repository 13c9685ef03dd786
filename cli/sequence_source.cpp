/*
 * Gives a sequence's frames by time, reading files on demand and keeping decoded images in a
 * least-recently-used cache. frameAt turns load's FileError into null and a stored message; load
 * called directly lets it through. Cache and message have no lock, so calls on one object must not
 * overlap.
 */
#include "cli/sequence_source.h"

#include <cmath>

#include "cli/image_files.h"

namespace vekt::cli {

namespace {

constexpr std::size_t kCacheBytes = std::size_t{1} << 30;

}  // namespace

FileSequenceSource::FileSequenceSource(FramePattern pattern, const std::vector<int>& frames)
    : pattern_(std::move(pattern)), frames_(frames.begin(), frames.end())
{
}

std::shared_ptr<const host::Image> FileSequenceSource::frameAt(OfxTime time)
{
    // Checked before the cast, since converting a double beyond int's range is undefined. No
    // problem is recorded for such a time.
    if (!std::isfinite(time) || std::fabs(time) > 2.0e9) return nullptr;
    // A time between frames shows the frame before it.
    const int frame = static_cast<int>(std::floor(time));
    if (frames_.count(frame) == 0) {
        if (!problem_) {
            problem_ = "frame " + std::to_string(frame) + " of " + pattern_.text().string() +
                       " is missing (" + pattern_.pathOf(frame).string() + " does not exist)";
        }
        return nullptr;
    }
    try {
        return load(frame);
    } catch (const FileError& error) {
        if (!problem_) problem_ = error.what();
        return nullptr;
    }
}

OfxRangeD FileSequenceSource::frameRange() const
{
    if (frames_.empty()) return {0.0, 0.0};
    return {static_cast<double>(*frames_.begin()), static_cast<double>(*frames_.rbegin())};
}

std::shared_ptr<const host::Image> FileSequenceSource::load(int frame)
{
    for (auto cached = cache_.begin(); cached != cache_.end(); ++cached) {
        if (cached->frame != frame) continue;
        cache_.splice(cache_.begin(), cache_, cached);
        return cache_.front().image;
    }
    // Kept at the file's depth: no more memory than the file's pixels need.
    auto image = std::make_shared<const host::Image>(readImage(pattern_.pathOf(frame)).image);
    cachedBytes_ += image->sizeInBytes();
    cache_.push_front({frame, image});
    // The newest image stays even when it alone exceeds the limit. Eviction drops only the cache's
    // reference, so an image still in use lives on through its shared_ptr.
    while (cachedBytes_ > kCacheBytes && cache_.size() > 1) {
        cachedBytes_ -= cache_.back().image->sizeInBytes();
        cache_.pop_back();
    }
    return image;
}

}  // namespace vekt::cli
