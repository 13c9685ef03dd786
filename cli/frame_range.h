// The frames a render covers, as "--frames 101-200" or "--frames 7" gives them.
#pragma once

#include <string_view>

namespace vekt::cli {

struct FrameRange {
    int first;
    int last;

    int count() const { return last - first + 1; }
    bool operator==(const FrameRange&) const = default;
};

// Throws UsageError for anything but "FIRST-LAST" (FIRST <= LAST) or a single frame.
FrameRange parseFrameRange(std::string_view text);

}  // namespace vekt::cli
