// An input named on the command line (-i, --from, --to): one image file, or a numbered
// sequence whose frames are read when an effect asks for them.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "front/frame_pattern.h"
#include "front/sequence_source.h"
#include "front/worker_threads.h"
#include "host/frame_source.h"
#include "host/image.h"

namespace vekt::front {

class InputFiles {
public:
    // Reads a single image at once; finds a sequence's frames. Throws FileError naming the
    // file or pattern when there is nothing to read, and the file of `firstWanted` (frame 1
    // when not given) as the one looked for.
    static InputFiles open(const std::filesystem::path& path,
                           std::optional<int> firstWanted = std::nullopt);

    const std::filesystem::path& name() const { return name_; }
    bool isSequence() const { return pattern_.has_value(); }
    // The frames on disk, in order; empty for a single image, which stands at every frame.
    const std::vector<int>& frames() const { return frames_; }
    bool hasFrame(int frame) const;
    std::filesystem::path pathOf(int frame) const;
    host::PixelDepth depth() const { return depth_; }
    // As LoadedImage says, of the first frame.
    bool straightAlpha() const { return straightAlpha_; }
    // Whether the first frame's file has an alpha channel.
    bool hasAlpha() const { return hasAlpha_; }
    // The size of the image at `frame`; throws FileError when it cannot be read.
    host::Bounds boundsAt(int frame) const;
    // The size of the first frame's image, read when the input was opened.
    const host::Bounds& firstBounds() const { return firstBounds_; }

    // What a clip connected to this input reads.
    std::shared_ptr<host::FrameSource> source() const { return source_; }
    // Why the last frame an effect asked for could not be given, if it could not.
    std::optional<std::string> lastProblem() const;
    void forgetProblems() const;

    // For a sequence, as FileSequenceSource's; a single image is always at hand.
    void prefetch(int frame, WorkerThreads& workers) const;
    void keepOnly(const std::set<int>& frames) const;

private:
    std::filesystem::path name_;
    std::optional<FramePattern> pattern_;
    std::vector<int> frames_;
    host::PixelDepth depth_ = host::PixelDepth::Float;
    bool straightAlpha_ = false;
    bool hasAlpha_ = false;
    host::Bounds firstBounds_;
    std::shared_ptr<host::FrameSource> source_;
    std::shared_ptr<FileSequenceSource> sequence_;
};

}  // namespace vekt::front
