// The pictures the demo's effects work on, written into the demo's folder: "source.png" (the
// Test Pattern plug-in's bars when it is there, else a painted landscape), "second.png" (what
// transitions go to) and "sequence/source.####.png" (the source scrolling sideways, for
// effects that read other frames).
#pragma once

#include <filesystem>
#include <vector>

#include "cli/contact_sheet.h"
#include "front/session.h"
#include "host/image.h"

namespace vekt::cli {

inline constexpr const char* kDemoSource = "source.png";
inline constexpr const char* kDemoSecondSource = "second.png";
inline constexpr const char* kDemoSequence = "sequence/source.####.png";
inline constexpr int kDemoSequenceFrames = 16;

// Writes the pictures and returns a card for each.
std::vector<SheetCard> writeDemoSources(front::Session& session,
                                        const std::filesystem::path& folder,
                                        const host::Bounds& size);

}  // namespace vekt::cli
