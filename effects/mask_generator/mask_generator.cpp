// Mask Generator: one channel of the source, or its luminance, mapped through an input and an
// output range and optionally inverted, as a mask in every channel of the output.
#include "framework/framework.h"

namespace vekt {
namespace {

constexpr const char* kChannels[] = {"Luminance", "Red", "Green", "Blue", "Alpha"};

constexpr ParamDefinition kParams[] = {
    withHint(choiceParam("colorMask", "Type", kChannels, 0), "the channel the mask is made from"),
    withHint(booleanParam("invert", "Invert", false), "turns the mask over, white for black"),
    withHint(doubleParam("lowIn", "Low in", 0.0, 1.0, 0.0),
             "the source value that maps to Low out"),
    withHint(doubleParam("highIn", "High in", 0.0, 1.0, 1.0),
             "the source value that maps to High out"),
    withHint(doubleParam("lowOut", "Low out", 0.0, 1.0, 0.0),
             "the mask value for sources at or below Low in"),
    withHint(doubleParam("highOut", "High out", 0.0, 1.0, 1.0),
             "the mask value for sources at or above High in"),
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
