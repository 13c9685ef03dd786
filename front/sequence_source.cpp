/*
 * Serves the frames of a numbered sequence from a map of shared futures, so a frame already read,
 * one still being read and one whose read failed are all looked up the same way. The futures are
 * filled by reading on the spot, by a worker or from an image handed in. Pixel memory circulates
 * through a shared pool: a read takes a spare, and the last holder to let go returns it.
 */
#include "front/sequence_source.h"

#include <cmath>

#include "image_files/image_files.h"

namespace vekt::front {

namespace {

// Hands a frame's image to the spares once nothing holds it any more, on whichever thread lets
// go of it last.
struct GiveBack {
    std::shared_ptr<SpareImages> spares;
    void operator()(host::Image* image) const
    {
        // Takes ownership back so that the emptied Image object is still deleted once its contents
        // have moved to the pool.
        const std::unique_ptr<host::Image> owned(image);
        spares->give(std::move(*owned));
    }
};

// Kept at the file's depth: no more memory than the file's pixels need.
std::shared_ptr<const host::Image> read(const std::filesystem::path& path,
                                        const std::shared_ptr<SpareImages>& spares)
{
    // The deleter passes to the shared_ptr on return, and its own reference to the pool keeps that
    // alive even if the source is destroyed first.
    std::unique_ptr<host::Image, GiveBack> image(
        new host::Image(image_files::readImage(path, spares->take()).image), GiveBack{spares});
    return image;
}

}  // namespace

FileSequenceSource::FileSequenceSource(FramePattern pattern, const std::vector<int>& frames)
    : pattern_(std::move(pattern)), frames_(frames.begin(), frames.end())
{
}

std::shared_ptr<const host::Image> FileSequenceSource::frameAt(OfxTime time)
{
    // Keeps the cast to int below defined: NaN and infinities have no int value, and 2.0e9 lies
    // just inside the 32-bit range.
    if (!std::isfinite(time) || std::fabs(time) > 2.0e9) return nullptr;
    // A time between frames shows the frame before it.
    const int frame = static_cast<int>(std::floor(time));
    if (frames_.count(frame) == 0) {
        // Only the first failure is kept, since later ones must not overwrite it before
        // forgetProblems().
        if (!problem_) {
            problem_ = "frame " + std::to_string(frame) + " of " + pattern_.text().string() +
                       " is missing (" + pattern_.pathOf(frame).string() + " does not exist)";
        }
        return nullptr;
    }
    try {
        return load(frame);
    } catch (const image_files::FileError& error) {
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
    // Marked before the lookup, so held, newly read and failed frames alike survive the next
    // keepOnly().
    asked_.insert(frame);
    const auto held = held_.find(frame);
    // Waits here if a worker is still reading the frame, and rethrows the error if that read
    // failed.
    if (held != held_.end()) return held->second.get();
    std::promise<std::shared_ptr<const host::Image>> now;
    Frame image = now.get_future().share();
    try {
        now.set_value(read(pattern_.pathOf(frame), spares_));
    } catch (const image_files::FileError&) {
        // The failure is held like an image: asking again rethrows it without touching the disk,
        // until keepOnly() drops the entry.
        now.set_exception(std::current_exception());
    }
    held_.emplace(frame, image);
    return image.get();
}

void FileSequenceSource::hold(int frame, host::Image image)
{
    std::promise<std::shared_ptr<const host::Image>> read;
    read.set_value(std::make_shared<const host::Image>(std::move(image)));
    held_.insert_or_assign(frame, read.get_future().share());
}

void FileSequenceSource::prefetch(int frame, WorkerThreads& workers)
{
    if (frames_.count(frame) == 0 || held_.count(frame) != 0) return;
    held_.emplace(frame, workers
                             .run([path = pattern_.pathOf(frame), spares = spares_] {
                                 return read(path, spares);
                             })
                             .share());
}

void FileSequenceSource::keepOnly(const std::set<int>& keep)
{
    // Erasing drops only this map's reference; a render still holding the image keeps it. If 5 was
    // asked for and `keep` is {6, 7}, frame 5 stays this time, but goes at the next call unless
    // asked for again or kept.
    std::erase_if(held_, [&](const auto& held) {
        return keep.count(held.first) == 0 && asked_.count(held.first) == 0;
    });
    asked_.clear();
}

}  // namespace vekt::front
