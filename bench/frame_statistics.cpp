/*
 * Computes percentiles of the recorded times by sorting a copy and interpolating between
 * neighbours; the median and the relative spread both build on that.
 */
#include "bench/frame_statistics.h"

#include <algorithm>
#include <cmath>

namespace vekt::bench {

double FrameTimes::percentile(double fraction) const
{
    if (seconds_.empty()) return 0.0;
    std::vector<double> sorted = seconds_;
    std::sort(sorted.begin(), sorted.end());
    // Four times and fraction 0.5 give position 1.5, halfway between the second and third
    // smallest.
    const double at = fraction * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(at));
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    const double weight = at - static_cast<double>(below);
    return sorted[below] + weight * (sorted[above] - sorted[below]);
}

double FrameTimes::median() const
{
    return percentile(0.5);
}

double FrameTimes::relativeSpread() const
{
    const double middle = median();
    return middle > 0.0 ? (percentile(0.9) - percentile(0.1)) / middle : 0.0;
}

}  // namespace vekt::bench
