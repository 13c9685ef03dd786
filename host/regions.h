// The answers of the actions by which an effect tells the host what it needs around a render:
// clip preferences, region of definition, regions of interest, time domain and frames needed. Each carries
// the effect's status and what the host goes on with: the effect's answer where it gave one,
// the host's own rule where it replied default.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/effect_object.h"
#include "host/image.h"
#include "openfx/core.h"

namespace vekt::host {

struct ClipPreference {
    std::string components;
    PixelDepth depth;
};

struct ClipPreferencesAnswer {
    OfxStatus status;
    // Every clip's components and depth once the answers the host can honour are applied.
    std::map<std::string, ClipPreference> clips;
};

struct RegionAnswer {
    OfxStatus status;
    OfxRectD region;
};

struct RegionsOfInterestAnswer {
    OfxStatus status;
    // By input clip.
    std::map<std::string, OfxRectD> regions;
};

struct TimeDomainAnswer {
    OfxStatus status;
    OfxRangeD range;
};

struct FramesNeededAnswer {
    OfxStatus status;
    // By input clip, the ranges of frames the render reads; the render's own frame alone where
    // the effect replied default.
    std::map<std::string, std::vector<OfxRangeD>> frames;
};

// A clip's region of definition at `time` in canonical coordinates: an input's from its frame
// there, the output's the effect's own. None for an input with no frame at that time.
std::optional<OfxRectD> clipRegionOfDefinition(Clip& clip, OfxTime time);

}  // namespace vekt::host
