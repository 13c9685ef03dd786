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
    if (const auto found = kept_.find(file.identity()); found != kept_.end()) {
        found->second.lastUse = ++uses_;
        return found->second.frame;
    }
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
    while (!kept_.empty() && (kept_.size() >= largestCount_ || bytes_ + bytes > largestBytes_)) {
        const auto oldest = std::min_element(kept_.begin(), kept_.end(), [](auto& a, auto& b) {
            return a.second.lastUse < b.second.lastUse;
        });
        bytes_ -= oldest->second.bytes;
        kept_.erase(oldest);
    }
    if (bytes <= largestBytes_) {
        kept_.emplace(file.identity(), Kept{frame, bytes, ++uses_});
        bytes_ += bytes;
    }
    return frame;
}

PreviewInput::PreviewInput(const AllowedFiles& files, std::string name, DecodedFrames& decoded)
    : files_(files), name_(std::move(name)), decoded_(decoded), found_(files_.find(name_))
{
}

bool PreviewInput::hasFrame(int frame) const
{
    return !isSequence() || std::binary_search(found_.frames.begin(), found_.frames.end(), frame);
}

DecodedFrame PreviewInput::load(int frame)
{
    if (const auto found = loaded_.find(frame); found != loaded_.end()) return found->second;
    return loaded_.emplace(frame, decoded_.read(files_.open(name_, frame))).first->second;
}

std::shared_ptr<const host::Image> PreviewInput::frameAt(OfxTime time)
{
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
