// The frames a render covers, as "--frames 101-200" or "--frames 7" gives them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vekt::front {

// Frame numbers go from -kLargestFrameNumber to kLargestFrameNumber, so that stepping past
// either end and counting the frames between any two never overflow.
inline constexpr int kLargestFrameNumber = 999'999'999;
// The most frames one command renders; a farm splits a longer job.
inline constexpr std::int64_t kMostFrames = 1'000'000;

struct FrameRange {
    int first;
    int last;

    std::int64_t count() const { return std::int64_t{last} - first + 1; }
    bool operator==(const FrameRange&) const = default;
};

// Throws UsageError for anything but "FIRST-LAST" (FIRST <= LAST) or a single frame, for a
// frame number beyond kLargestFrameNumber either way and for more than kMostFrames frames.
FrameRange parseFrameRange(std::string_view text);

// Nullopt when the range is within the limits above; otherwise why not.
std::optional<std::string> frameRangeProblem(std::int64_t first, std::int64_t last);

}  // namespace vekt::front
