// The effects the demo shows, each at settings that show what it does.
#pragma once

#include <string>
#include <vector>

namespace vekt::cli {

struct DemoEffect {
    std::string identifier;
    // As --set takes them.
    std::vector<std::string> settings;
    // Effects that read frames at other times get the demo's sequence; the rest its still image.
    bool readsOtherFrames = false;
};

// In the order the contact sheet shows them.
const std::vector<DemoEffect>& demoEffects();

}  // namespace vekt::cli
