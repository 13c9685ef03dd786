// A one-line progress bar on standard error for work of many steps, drawn only when standard
// error is a terminal, so that logs and pipes get none of it.
#pragma once

#include <chrono>
#include <string>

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

}  // namespace vekt::cli
