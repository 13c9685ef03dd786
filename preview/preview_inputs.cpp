/*
 * Reads the preview's image files and hands their frames to clips. A PreviewInput turns a frame
 * number into an opened file, asks the shared DecodedFrames for its pixels and holds the answer
 * until release(). DecodedFrames looks among its kept frames first, then waits if another thread
 * is at the same file, and decodes with the mutex let go. Its one mutex guards the maps and
 * counters; PreviewInput has no lock of its own.
 */
#include "preview/preview_inputs.h"

#include <algorithm>
#include <cmath>

#include "image_files/file_error.h"
#include "image_files/image_files.h"

namespace vekt::preview {

namespace {

// The image library names the file it was given; the page knows it by another name.
std::string namingShown(std::string message, const CheckedFile& file)
{
    const std::string read = file.readPath().string();
    for (std::size_t at = message.find(read); at != std::string::npos;
         at = message.find(read, at + file.shown().size())) {
        message.replace(at, read.size(), file.shown());
    }
    return message;
}

}  // namespace

DecodedFrames::DecodedFrames(std::size_t bytes, std::size_t count)
    : largestBytes_(bytes), largestCount_(count)
{
}

DecodedFrame DecodedFrames::read(const CheckedFile& file)
{
    return readOnce(file, 0);
}

std::optional<DecodedFrame> DecodedFrames::readAhead(const CheckedFile& file)
{
    {
        const std::lock_guard lock(mutex_);
        if (const auto found = kept_.find(file.identity()); found != kept_.end()) {
            found->second.lastUse = ++uses_;
            return found->second.frame;
        }
    }
    const std::optional<std::size_t> bytes = image_files::readDecodedBytes(file.readPath());
    // The limit also lets the wait in decode() end: a claim above largestBytes_ would never fit.
    // With a budget of 256 MB, four frames of 64 MB decode at once and a fifth waits.
    if (!bytes || *bytes > kLargestFrameAhead) return std::nullopt;
    return readOnce(file, *bytes);
}

// Decodes `file` unless another thread is decoding it, whose frame is then taken. A frame
// decoded ahead first claims its `claimed` bytes of the budget.
DecodedFrame DecodedFrames::readOnce(const CheckedFile& file, std::size_t claimed)
{
    const FileIdentity& identity = file.identity();
    {
        std::unique_lock lock(mutex_);
        // After each wait the kept frames are looked at again first. If the other decode failed,
        // or its frame was too large to keep, the identity is in neither collection and this
        // thread decodes the file itself.
        for (;;) {
            if (const auto found = kept_.find(identity); found != kept_.end()) {
                found->second.lastUse = ++uses_;
                return found->second.frame;
            }
            if (!decoding_.contains(identity)) break;
            changed_.wait(lock);
        }
        decoding_.insert(identity);
    }
    // The destructor runs after a throw from decode() too; an identity left in decoding_ would
    // keep the threads asking for that file waiting forever.
    struct Done {
        DecodedFrames& frames;
        const FileIdentity& identity;
        ~Done()
        {
            {
                const std::lock_guard lock(frames.mutex_);
                frames.decoding_.erase(identity);
            }
            frames.changed_.notify_all();
        }
    } done{*this, identity};
    return decode(file, claimed);
}

DecodedFrame DecodedFrames::decode(const CheckedFile& file, std::size_t claimed)
{
    {
        std::unique_lock lock(mutex_);
        // read() claims 0, which fits at once, since decodingBytes_ never passes largestBytes_.
        changed_.wait(lock, [&] { return decodingBytes_ + claimed <= largestBytes_; });
        decodingBytes_ += claimed;
    }
    struct Claim {
        DecodedFrames& frames;
        std::size_t bytes;
        ~Claim()
        {
            {
                const std::lock_guard lock(frames.mutex_);
                frames.decodingBytes_ -= bytes;
            }
            frames.changed_.notify_all();
        }
    } claim{*this, claimed};
    image_files::LoadedImage loaded = [&] {
        try {
            return image_files::readImage(file.readPath());
        } catch (const image_files::FileError& error) {
            throw image_files::FileError(namingShown(error.what(), file));
        }
    }();
    const std::size_t bytes = loaded.image.sizeInBytes();
    DecodedFrame frame{std::make_shared<const host::Image>(std::move(loaded.image)),
                       loaded.fileDepth, loaded.straightAlpha};
    keep(file.identity(), frame, bytes);
    return frame;
}

void DecodedFrames::keep(const FileIdentity& identity, const DecodedFrame& frame, std::size_t bytes)
{
    const std::lock_guard lock(mutex_);
    // Stops once both limits hold: with 256 MB allowed, 200 kept and 80 to come, the oldest go
    // until at most 176 remain. A frame above the whole budget empties the map and is not kept;
    // its caller still has it.
    while (!kept_.empty() && (kept_.size() >= largestCount_ || bytes_ + bytes > largestBytes_)) {
        const auto oldest = std::min_element(kept_.begin(), kept_.end(), [](auto& a, auto& b) {
            return a.second.lastUse < b.second.lastUse;
        });
        bytes_ -= oldest->second.bytes;
        kept_.erase(oldest);
    }
    if (bytes <= largestBytes_) {
        kept_.emplace(identity, Kept{frame, bytes, ++uses_});
        bytes_ += bytes;
    }
}

PreviewInput::PreviewInput(const AllowedFiles& files, std::string name, DecodedFrames& decoded)
    : files_(files), name_(std::move(name)), decoded_(decoded), found_(files_.find(name_))
{
}

bool PreviewInput::hasFrame(int frame) const
{
    // The search needs found_.frames in ascending order; a still image accepts any number.
    return !isSequence() || std::binary_search(found_.frames.begin(), found_.frames.end(), frame);
}

DecodedFrame PreviewInput::load(int frame)
{
    if (const auto found = loaded_.find(frame); found != loaded_.end()) return found->second;
    return loaded_.emplace(frame, decoded_.read(files_.open(name_, frame))).first->second;
}

void PreviewInput::loadAhead(int frame)
{
    if (loaded_.contains(frame)) return;
    if (auto read = decoded_.readAhead(files_.open(name_, frame))) loaded_.emplace(frame, *read);
}

std::optional<double> PreviewInput::framesPerSecond(int frame) const
{
    return image_files::readFramesPerSecond(files_.open(name_, frame).readPath());
}

std::shared_ptr<const host::Image> PreviewInput::frameAt(OfxTime time)
{
    // Within 2.0e9 the cast to int below cannot overflow. floor() does the rounding rather than
    // the cast, so that -0.5 becomes frame -1 and not 0.
    if (!std::isfinite(time) || std::fabs(time) > 2.0e9) return nullptr;
    // A time between frames shows the frame before it; a still image stands at every time.
    const int frame = isSequence() ? static_cast<int>(std::floor(time)) : 0;
    if (!hasFrame(frame)) {
        if (!problem_) {
            problem_ = "frame " + std::to_string(frame) + " of " + found_.path.filename().string() +
                       " is missing";
        }
        return nullptr;
    }
    try {
        return load(frame).image;
    } catch (const std::runtime_error& error) {
        // Only the first problem is kept, and the clip gets null; renderOutput() in the renderer
        // hands the text on.
        if (!problem_) problem_ = error.what();
        return nullptr;
    }
}

OfxRangeD PreviewInput::frameRange() const
{
    if (!isSequence()) return {0.0, 0.0};
    return {static_cast<double>(found_.frames.front()), static_cast<double>(found_.frames.back())};
}

}  // namespace vekt::preview
