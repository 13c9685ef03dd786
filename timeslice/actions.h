// The Time Slice action handlers the dispatcher calls, each returning the action's status.
#pragma once

#include "openfx/core.h"
#include "openfx/image_effect.h"

namespace vekt::timeslice {

// Must succeed before the other handlers here run, since it fills the suite table they call
// through.
OfxStatus describe(OfxImageEffectHandle effect);
OfxStatus describeInContext(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs);
OfxStatus createInstance(OfxImageEffectHandle effect);
OfxStatus destroyInstance(OfxImageEffectHandle effect);
// Returns kOfxStatFailed when the output or a cell's source image cannot be had, unless the host
// reports that it is aborting.
OfxStatus render(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs);
OfxStatus regionOfDefinition(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs,
                             OfxPropertySetHandle outArgs);
OfxStatus regionsOfInterest(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs,
                            OfxPropertySetHandle outArgs);
OfxStatus clipPreferences(OfxImageEffectHandle effect, OfxPropertySetHandle outArgs);
OfxStatus timeDomain(OfxImageEffectHandle effect, OfxPropertySetHandle outArgs);
// Writes first and last frame pairs for each source clip: a filter at time 10 with the default
// grid asks for 10 to 25.
OfxStatus framesNeeded(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs,
                       OfxPropertySetHandle outArgs);

}  // namespace vekt::timeslice
