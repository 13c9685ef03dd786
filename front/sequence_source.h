// The frames of a numbered sequence on disk as a clip sees them. A render pipeline reads the
// frames it will need ahead of the render on worker threads and says which to keep; a frame
// asked for that was not read ahead is read at once. Held are only the frames kept and those
// the renders since the last keepOnly() asked for, so memory follows what the effect reads.
#pragma once

#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "front/frame_pattern.h"
#include "front/spare_images.h"
#include "front/worker_threads.h"
#include "host/frame_source.h"

namespace vekt::front {

class FileSequenceSource : public host::FrameSource {
public:
    FileSequenceSource(FramePattern pattern, const std::vector<int>& frames);

    // Null when the frame's file is missing or unreadable; problem() then says which.
    std::shared_ptr<const host::Image> frameAt(OfxTime time) override;
    OfxRangeD frameRange() const override;

    // Throws FileError naming the file.
    std::shared_ptr<const host::Image> load(int frame);

    // Holds a frame already read, until keepOnly() lets it go.
    void hold(int frame, host::Image image);
    // Starts reading `frame` on the workers unless it is held or on its way, or not on disk.
    void prefetch(int frame, WorkerThreads& workers);
    // Lets go of every frame but those in `keep` and those asked for since the last call.
    void keepOnly(const std::set<int>& keep);

    // The first frame asked for since forgetProblems() that could not be given, and why.
    const std::optional<std::string>& problem() const { return problem_; }
    void forgetProblems() { problem_.reset(); }

private:
    using Frame = std::shared_future<std::shared_ptr<const host::Image>>;

    FramePattern pattern_;
    std::set<int> frames_;
    std::map<int, Frame> held_;  // read, or being read
    std::set<int> asked_;
    std::optional<std::string> problem_;
    // Frames are let go of about as fast as they are read: a couple cover the few let go at once.
    std::shared_ptr<SpareImages> spares_ = std::make_shared<SpareImages>(2);
};

}  // namespace vekt::front
