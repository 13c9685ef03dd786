// Per-frame times of one measured operation, and what is reported of them.
#pragma once

#include <chrono>
#include <vector>

namespace vekt::bench {

class FrameTimes {
public:
    void add(double seconds) { seconds_.push_back(seconds); }
    bool empty() const { return seconds_.empty(); }
    std::size_t count() const { return seconds_.size(); }
    double median() const;
    // The spread of the middle 80% of frames (10th to 90th percentile) over the median.
    double relativeSpread() const;

private:
    double percentile(double fraction) const;

    std::vector<double> seconds_;
};

// Runs `operation` once and adds its wall time to `times`; returns the seconds.
template <typename Operation>
double timeOnce(FrameTimes& times, Operation&& operation)
{
    const auto start = std::chrono::steady_clock::now();
    operation();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    times.add(seconds);
    return seconds;
}

}  // namespace vekt::bench
