#include "cli/frame_range.h"

#include <charconv>
#include <optional>
#include <string>

#include "cli/errors.h"

namespace vekt::cli {

namespace {

std::optional<int> frameNumber(std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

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
    return {*first, *last};
}

}  // namespace vekt::cli
