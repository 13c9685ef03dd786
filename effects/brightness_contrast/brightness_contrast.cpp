// Brightness and Contrast: an offset of the colour channels and a scaling of their distance from
// a chosen centre.
#include "framework/framework.h"

namespace vekt {
namespace {

constexpr ParamDefinition kParams[] = {
    doubleParam("brightness", "Brightness", -1.0, 1.0, 0.0),
    doubleParam("contrast", "Contrast", -1.0, 1.0, 0.0),
    doubleParam("center", "Contrast center", 0.0, 1.0, 0.5),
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
