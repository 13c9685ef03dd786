#include "front/frame_range.h"

#include <charconv>
#include <string>

#include "front/errors.h"

namespace vekt::front {

namespace {

// Read wider than a frame number, so that one too large is named as such.
std::optional<std::int64_t> frameNumber(std::string_view text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || end != text.data() + text.size()) return std::nullopt;
    if (error == std::errc::result_out_of_range)
        return text.starts_with('-') ? INT64_MIN : INT64_MAX;
    if (error != std::errc()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::string> frameRangeProblem(std::int64_t first, std::int64_t last)
{
    for (const std::int64_t frame : {first, last}) {
        if (frame < -kLargestFrameNumber || frame > kLargestFrameNumber) {
            return "frame numbers go from -" + std::to_string(kLargestFrameNumber) + " to " +
                   std::to_string(kLargestFrameNumber);
        }
    }
    if (last - first + 1 > kMostFrames) {
        return std::to_string(last - first + 1) + " frames are more than the " +
               std::to_string(kMostFrames) + " one command renders; split the range";
    }
    return std::nullopt;
}

FrameRange parseFrameRange(std::string_view text)
{
    const auto bad = [&](const std::string& why) {
        return UsageError("--frames " + std::string(text) + ": " + why);
    };
    // The dash between the frames is the first one after the first character, which may be
    // the sign of a negative first frame.
    const std::size_t dash = text.size() > 1 ? text.find('-', 1) : std::string_view::npos;
    const auto first = frameNumber(text.substr(0, dash));
    const auto last = dash == std::string_view::npos ? first : frameNumber(text.substr(dash + 1));
    if (!first || !last) throw bad("give FIRST-LAST, such as 101-200, or one frame");
    if (*last < *first) throw bad("the last frame comes before the first");
    if (auto problem = frameRangeProblem(*first, *last)) throw bad(*problem);
    return {static_cast<int>(*first), static_cast<int>(*last)};
}

}  // namespace vekt::front
