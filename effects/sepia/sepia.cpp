// Sepia: the source tinted by a colour scaled to each pixel's luma, blended in by a strength
// that falls off towards the highlights.
#include "framework/framework.h"

namespace vekt {
namespace {

constexpr ParamDefinition kParams[] = {
    withHint(rgbParam("rgbadSepiaTint", "Color", {0.65, 0.65, 0.0}),
             "the tint, scaled by each pixel's luma"),
    withHint(doubleParam("dBlendStrength", "Blending strength", 0.0, 1.0, 0.5),
             "how much of the tint to blend in: 0 the source"),
    withHint(doubleParam("dFalloff", "Blending falloff", 0.0, 1.0, 0.25),
             "how fast the tint fades towards the highlights"),
};
constexpr const char* kKernels[] = {"Sepia"};

}  // namespace

const EffectTables kEffect{
    .identifier = "com.vekt.corvane:Sepia",
    .label = "Sepia",
    .grouping = "Vekt\\Creative",
    .secondContext = kOfxImageEffectContextFilter,
    .hidden = false,
    .clips = kFilterClips,
    .params = kParams,
    .kernelNames = kKernels,
};

}  // namespace vekt
