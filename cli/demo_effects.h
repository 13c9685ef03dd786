// The effects the demo shows, each at settings that show what it does.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vekt::cli {

// A region of the demo's images, in fractions of their width and height from the top left,
// shown enlarged beside the source's same region for effects whose change cannot be seen at
// the contact sheet's size.
struct DemoDetail {
    double x;
    double y;
    double width;
    double height;
};

struct DemoEffect {
    // The bundle the build makes it in: "vekt.Invert".
    std::string bundle;
    // As --set takes them.
    std::vector<std::string> settings;
    // Effects that read frames at other times get the demo's sequence; the rest its still image.
    bool readsOtherFrames = false;
    std::optional<DemoDetail> detail = std::nullopt;
};

// In the order the contact sheet shows them: those with settings of their own, then every
// other plug-in the build makes, at its defaults.
const std::vector<DemoEffect>& demoEffects();

}  // namespace vekt::cli
