// The per-instance record of a Time Slice effect: its context and the host handles of its clips
// and parameters, reachable through the instance's OfxPropInstanceData.
#pragma once

#include "openfx/core.h"
#include "openfx/image_effect.h"

namespace vekt::timeslice {

// At most one flag is set; handles the context does not have, or the host did not give, are
// null. The record never changes after create instance.
struct TimeSliceInstance {
    bool general = false;
    bool filter = false;
    bool transition = false;
    OfxImageClipHandle sourceClip = nullptr;
    OfxImageClipHandle toClip = nullptr;
    OfxImageClipHandle fromClip = nullptr;
    OfxImageClipHandle maskClip = nullptr;
    OfxImageClipHandle outputClip = nullptr;
    OfxParamHandle frameSpacing = nullptr;
    OfxParamHandle frameOffset = nullptr;
    OfxParamHandle outputColumns = nullptr;
    OfxParamHandle outputRows = nullptr;
    OfxParamHandle transitionParam = nullptr;
};

// Null when the instance has no record.
TimeSliceInstance* instanceOf(OfxImageEffectHandle effect);

}  // namespace vekt::timeslice
