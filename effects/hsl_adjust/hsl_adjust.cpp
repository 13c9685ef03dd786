// HSL Adjust: the hue turned, the saturation and the luminance scaled, in the HSL model.
#include "framework/framework.h"

namespace vekt {
namespace {

constexpr ParamDefinition kParams[] = {
    doubleParam("AddToHue", "Add to hue", 0.0, 1.0, 0.0),
    doubleParam("Saturation", "Saturation", 0.0, 2.0, 1.0),
    doubleParam("Luminance", "Luminance", 0.0, 2.0, 1.0),
};
constexpr const char* kKernels[] = {"HslAdjust"};

}  // namespace

const EffectTables kEffect{
    .identifier = "com.vekt.corvane:HslAdjust",
    .label = "HSL Adjust",
    .grouping = "Vekt\\Color",
    .secondContext = kOfxImageEffectContextFilter,
    .hidden = false,
    .clips = kFilterClips,
    .params = kParams,
    .kernelNames = kKernels,
};

}  // namespace vekt
