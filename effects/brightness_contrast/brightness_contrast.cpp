// Brightness and Contrast: an offset of the colour channels and a scaling of their distance from
// a chosen centre.
#include "framework/framework.h"

namespace vekt {
namespace {

constexpr ParamDefinition kParams[] = {
    withHint(doubleParam("brightness", "Brightness", -1.0, 1.0, 0.0),
             "is added to every colour channel"),
    withHint(
        doubleParam("contrast", "Contrast", -1.0, 1.0, 0.0),
        "scales the distance from the centre by 1 + contrast: -1 flat, 0 same, 1 doubled"),
    withHint(doubleParam("center", "Contrast center", 0.0, 1.0, 0.5),
             "the value contrast scales away from"),
};
constexpr const char* kKernels[] = {"BrightnessAndContrast"};

}  // namespace

const EffectTables kEffect{
    .identifier = "com.vekt.corvane:BrightnessAndContrast",
    .label = "Brightness and Contrast",
    .grouping = "Vekt\\Color",
    .secondContext = kOfxImageEffectContextFilter,
    .hidden = false,
    .clips = kFilterClips,
    .params = kParams,
    .kernelNames = kKernels,
};

}  // namespace vekt
