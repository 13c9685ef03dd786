// The frames of a numbered sequence on disk as a clip sees them: each read when an effect asks
// for it and kept while memory allows, so that an effect that reads other times (Time Slice)
// reads each file once over a whole render.
#pragma once

#include <list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/frame_pattern.h"
#include "host/frame_source.h"

namespace vekt::cli {

class FileSequenceSource : public host::FrameSource {
public:
    FileSequenceSource(FramePattern pattern, const std::vector<int>& frames);

    // Null when the frame's file is missing or unreadable; problem() then says which.
    std::shared_ptr<const host::Image> frameAt(OfxTime time) override;
    OfxRangeD frameRange() const override;

    // Throws FileError naming the file.
    std::shared_ptr<const host::Image> load(int frame);

    // The first frame asked for since forgetProblems() that could not be given, and why.
    const std::optional<std::string>& problem() const { return problem_; }
    void forgetProblems() { problem_.reset(); }

private:
    struct CachedFrame {
        int frame;
        std::shared_ptr<const host::Image> image;
    };

    FramePattern pattern_;
    std::set<int> frames_;
    std::list<CachedFrame> cache_;  // most recently used first
    std::size_t cachedBytes_ = 0;
    std::optional<std::string> problem_;
};

}  // namespace vekt::cli
