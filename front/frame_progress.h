// What a render tells about its frames as it writes them, for progress shown to whoever watches.
#pragma once

#include <filesystem>

namespace vekt::front {

// Told about a render's frames as they are written.
class FrameProgress {
public:
    virtual ~FrameProgress() = default;
    // Once, before the first frame is rendered.
    virtual void starting(int frameCount) = 0;
    // Each frame once its file is in place, in the order they are written.
    virtual void written(int frame, const std::filesystem::path& file) = 0;
};

}  // namespace vekt::front
