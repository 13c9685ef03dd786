// Mask Generator: one channel of the source, or its luminance, mapped through an input and an
// output range and optionally inverted, as a mask in every channel of the output.
#include "framework/framework.h"

namespace vekt {
namespace {

constexpr const char* kChannels[] = {"Luminance", "Red", "Green", "Blue", "Alpha"};

constexpr ParamDefinition kParams[] = {
    choiceParam("colorMask", "Type", kChannels, 0),
    booleanParam("invert", "Invert", false),
    doubleParam("lowIn", "Low in", 0.0, 1.0, 0.0),
    doubleParam("highIn", "High in", 0.0, 1.0, 1.0),
    doubleParam("lowOut", "Low out", 0.0, 1.0, 0.0),
    doubleParam("highOut", "High out", 0.0, 1.0, 1.0),
};
constexpr const char* kKernels[] = {"MaskGenerator"};

}  // namespace

const EffectTables kEffect{
    .identifier = "com.vekt.corvane:MaskGenerator",
    .label = "Mask Generator",
    .grouping = "Vekt\\Utility",
    .secondContext = kOfxImageEffectContextFilter,
    .hidden = false,
    .clips = kFilterClips,
    .params = kParams,
    .kernelNames = kKernels,
};

}  // namespace vekt
