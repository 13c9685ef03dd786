// Color Balance: red, green and blue offsets applied to one tonal range, optionally keeping
// each pixel's luminosity.
#include "framework/framework.h"

namespace vekt {
namespace {

constexpr const char* kTonalRanges[] = {"Highlights", "Midtones", "Shadow"};

constexpr ParamDefinition kParams[] = {
    doubleParam("redOffset", "Red", -0.5, 0.5, 0.0),
    doubleParam("greenOffset", "Green", -0.5, 0.5, 0.0),
    doubleParam("blueOffset", "Blue", -0.5, 0.5, 0.0),
    choiceParam("choice", "Choice", kTonalRanges, 1),
    booleanParam("preserveLuminosity", "Preserve luminosity", true),
};
constexpr const char* kKernels[] = {"color_balance"};

}  // namespace

const EffectTables kEffect{
    .identifier = "com.vekt.corvane:ColorBalance",
    .label = "Color Balance",
    .grouping = "Vekt\\Color",
    .secondContext = kOfxImageEffectContextFilter,
    .hidden = false,
    .clips = kFilterClips,
    .params = kParams,
    .kernelNames = kKernels,
};

}  // namespace vekt
