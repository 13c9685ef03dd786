/*
 * Presents a still image and a numbered sequence through one interface. open decides which it is:
 * a sequence sets pattern_, frames_ and sequence_, while source_ is set for both. The other
 * methods test for the sequence and otherwise answer for the still or do nothing. Depth, alpha and
 * first bounds come from the one image that open reads.
 */
#include "front/input_files.h"

#include <algorithm>
#include <system_error>

#include "front/text.h"
#include "image_files/image_files.h"

namespace vekt::front {

namespace {

// "; there are 10 files, shot.101.exr to shot.110.exr, which shot.@.exr names", or "".
std::string otherPaddings(const FramePattern& pattern)
{
    const auto names = pattern.filesPaddedOtherwise();
    if (names.empty()) return "";
    const std::string which = names.size() == 1   ? names.front()
                              : names.size() == 2 ? names.front() + " and " + names.back()
                                                  : counted(names.size(), "file") + ", " +
                                                        names.front() + " to " + names.back();
    // The suggested pattern is worked out from the first name in sorted order.
    return "; there " + std::string(names.size() == 1 ? "is " : "are ") + which +
           ", numbered with another padding, which " + pattern.namePaddedAs(names.front()) +
           " names";
}

}  // namespace

InputFiles InputFiles::open(const std::filesystem::path& path, std::optional<int> firstWanted)
{
    InputFiles input;
    input.name_ = path;
    std::error_code error;
    // A name that is a file is that file, whatever signs it holds ("take#3.png", "50%d.png").
    if (!std::filesystem::is_regular_file(path, error)) input.pattern_ = FramePattern::parse(path);
    if (!input.pattern_) {
        image_files::LoadedImage loaded = image_files::readImage(path);
        input.depth_ = loaded.fileDepth;
        input.straightAlpha_ = loaded.straightAlpha;
        input.hasAlpha_ = loaded.hasAlpha;
        // Bounds must be read before the next line moves the image into its source.
        input.firstBounds_ = loaded.image.bounds();
        input.source_ = std::make_shared<host::StillSource>(std::move(loaded.image));
        return input;
    }

    // The folder is listed once, here; hasFrame later answers from this list, not from the disk.
    input.frames_ = input.pattern_->framesOnDisk();
    if (input.frames_.empty()) {
        const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
        // A missing folder is told apart from a folder without matching files, since the remedy
        // differs.
        if (!std::filesystem::is_directory(folder, error)) {
            throw image_files::FileError("no frames of " + path.string() +
                                         " were found (the folder " + folder.string() +
                                         " does not exist)");
        }
        // The sample name uses the first wanted frame, or 1 when none is given: "shot.####.exr"
        // then shows "shot.0001.exr". Files with another padding are mentioned too, as they are
        // the likely near miss.
        throw image_files::FileError(
            "no frames of " + path.string() + " were found (no file such as " +
            input.pattern_->pathOf(firstWanted.value_or(1)).filename().string() + " in " +
            folder.string() + otherPaddings(*input.pattern_) + ")");
    }
    // frames_ is sorted and not empty here, so front() is the lowest frame on disk, whatever frame
    // the caller wants first.
    image_files::LoadedImage first = image_files::readImage(input.pathOf(input.frames_.front()));
    input.depth_ = first.fileDepth;
    input.straightAlpha_ = first.straightAlpha;
    input.hasAlpha_ = first.hasAlpha;
    input.firstBounds_ = first.image.bounds();
    input.sequence_ = std::make_shared<FileSequenceSource>(*input.pattern_, input.frames_);
    // Read once: a render that starts at the first frame does not read it again.
    input.sequence_->hold(input.frames_.front(), std::move(first.image));
    // Both pointers share one object: source_ serves as the common interface, sequence_ gives
    // access to the calls a still lacks.
    input.source_ = input.sequence_;
    return input;
}

bool InputFiles::hasFrame(int frame) const
{
    // A still stands for every frame. The binary search depends on the sorted order framesOnDisk
    // returns.
    return !isSequence() || std::binary_search(frames_.begin(), frames_.end(), frame);
}

std::filesystem::path InputFiles::pathOf(int frame) const
{
    return pattern_ ? pattern_->pathOf(frame) : name_;
}

host::Bounds InputFiles::boundsAt(int frame) const
{
    // Asks for the given frame's own image, as frames may differ in size from firstBounds_.
    if (sequence_) return sequence_->load(frame)->bounds();
    return source_->frameAt(frame)->bounds();
}

std::optional<std::string> InputFiles::lastProblem() const
{
    return sequence_ ? sequence_->problem() : std::nullopt;
}

void InputFiles::forgetProblems() const
{
    // Allowed in a const method because only the pointer is const here; the sequence it points to
    // is shared and does change.
    if (sequence_) sequence_->forgetProblems();
}

void InputFiles::prefetch(int frame, WorkerThreads& workers) const
{
    if (sequence_) sequence_->prefetch(frame, workers);
}

void InputFiles::keepOnly(const std::set<int>& frames) const
{
    // A still has nothing to drop, as its single image serves every frame.
    if (sequence_) sequence_->keepOnly(frames);
}

}  // namespace vekt::front
