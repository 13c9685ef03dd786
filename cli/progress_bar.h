// Progress on standard error. On a terminal, a one-line bar for work of many steps; a log or a
// pipe gets none of it, but a render tells a log of each frame as it is written instead.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "front/frame_progress.h"

namespace vekt::cli {

class ProgressBar {
public:
    ProgressBar(int steps, std::string unit);
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;
    // Ends the line, so that what is printed next starts on a line of its own.
    ~ProgressBar();

    // One more step done; `what` names it ("frame 142").
    void advance(const std::string& what);

private:
    void draw(const std::string& what) const;

    int steps_;
    std::string unit_;
    int done_ = 0;
    bool shown_;
    std::chrono::steady_clock::time_point start_;
};

// A render's progress for whoever reads standard error: the bar on a terminal; elsewhere (a farm's
// log) one line per frame written, with the time since the previous one, and a summary, each
// line starting with the wall-clock time.
class RenderProgress final : public front::FrameProgress {
public:
    RenderProgress();

    void starting(int frameCount) override;
    void written(int frame, const std::filesystem::path& file) override;
    // Once every frame is written.
    void finished();

private:
    bool terminal_;
    std::optional<ProgressBar> bar_;
    int frameCount_ = 0;
    int done_ = 0;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_;
};

}  // namespace vekt::cli
