/*
 * Opens a path as one still image or, when it parses as a frame pattern, as a numbered sequence.
 * Either way the frames are reached through source_; sequence_ is set for a sequence only, and the
 * calls that manage its frames and problems do nothing for a still. Opening reads one file at
 * once, so depth and alpha are known before anything is rendered.
 */
#include "cli/input_files.h"

#include <algorithm>
#include <system_error>

#include "cli/image_files.h"

namespace vekt::cli {

InputFiles InputFiles::open(const std::filesystem::path& path)
{
    InputFiles input;
    input.name_ = path;
    input.pattern_ = FramePattern::parse(path);
    if (!input.pattern_) {
        LoadedImage loaded = readImage(path);
        input.depth_ = loaded.fileDepth;
        input.straightAlpha_ = loaded.straightAlpha;
        input.hasAlpha_ = loaded.hasAlpha;
        input.source_ = std::make_shared<host::StillSource>(std::move(loaded.image));
        return input;
    }

    input.frames_ = input.pattern_->framesOnDisk();
    if (input.frames_.empty()) {
        // A bare file name has an empty parent path, which is_directory() would report as missing,
        // so "." stands in for it.
        const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
        std::error_code error;
        throw FileError("no frames of " + path.string() + " were found" +
                        (std::filesystem::is_directory(folder, error)
                             ? " (no file such as " +
                                   input.pattern_->pathOf(1).filename().string() + " in " +
                                   folder.string() + ")"
                             : " (the folder " + folder.string() + " does not exist)"));
    }
    // The first frame speaks for the whole sequence: its depth and alpha are taken for every later
    // frame.
    LoadedImage first = readImage(input.pathOf(input.frames_.front()));
    input.depth_ = first.fileDepth;
    input.straightAlpha_ = first.straightAlpha;
    input.hasAlpha_ = first.hasAlpha;
    input.sequence_ = std::make_shared<FileSequenceSource>(*input.pattern_, input.frames_);
    // Read once: a render that starts at the first frame does not read it again.
    input.sequence_->hold(input.frames_.front(), std::move(first.image));
    input.source_ = input.sequence_;
    return input;
}

bool InputFiles::hasFrame(int frame) const
{
    // A still answers for any frame number. The binary search needs frames_ in ascending order.
    return !isSequence() || std::binary_search(frames_.begin(), frames_.end(), frame);
}

std::filesystem::path InputFiles::pathOf(int frame) const
{
    return pattern_ ? pattern_->pathOf(frame) : name_;
}

host::Bounds InputFiles::boundsAt(int frame) const
{
    // Asked for each frame, since the frames of a sequence are separate files and may differ in
    // size.
    if (sequence_) return sequence_->load(frame)->bounds();
    return source_->frameAt(frame)->bounds();
}

std::optional<std::string> InputFiles::lastProblem() const
{
    return sequence_ ? sequence_->problem() : std::nullopt;
}

void InputFiles::forgetProblems() const
{
    if (sequence_) sequence_->forgetProblems();
}

void InputFiles::prefetch(int frame, WorkerThreads& workers) const
{
    if (sequence_) sequence_->prefetch(frame, workers);
}

void InputFiles::keepOnly(const std::set<int>& frames) const
{
    if (sequence_) sequence_->keepOnly(frames);
}

}  // namespace vekt::cli
