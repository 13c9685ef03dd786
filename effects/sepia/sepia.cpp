// Sepia: the source tinted by a colour scaled to each pixel's luma, blended in by a strength
// that falls off towards the highlights.
#include "framework/framework.h"

namespace vekt {
namespace {

constexpr ParamDefinition kParams[] = {
    rgbParam("rgbadSepiaTint", "Color", {0.65, 0.65, 0.0}),
    doubleParam("dBlendStrength", "Blending strength", 0.0, 1.0, 0.5),
    doubleParam("dFalloff", "Blending falloff", 0.0, 1.0, 0.25),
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
