// HSL Adjust: the hue turned, the saturation and the luminance scaled, in the HSL model.
#include "framework/framework.h"

namespace vekt {
namespace {

constexpr ParamDefinition kParams[] = {
    withHint(doubleParam("AddToHue", "Add to hue", 0.0, 1.0, 0.0),
             "turns the hue: 1 is a full turn, 0.5 half a turn"),
    withHint(doubleParam("Saturation", "Saturation", 0.0, 2.0, 1.0),
             "scales the saturation: 0 grey, 1 unchanged"),
    withHint(doubleParam("Luminance", "Luminance", 0.0, 2.0, 1.0),
             "scales the lightness: 0 black, 1 unchanged"),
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
