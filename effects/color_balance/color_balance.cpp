// Color Balance: red, green and blue offsets applied to one tonal range, optionally keeping
// each pixel's luminosity.
#include "framework/framework.h"

namespace vekt {
namespace {

// The parameter's value is an index into this list, so the order matters: the default of 1 below
// picks "Midtones".
constexpr const char* kTonalRanges[] = {"Highlights", "Midtones", "Shadow"};

// At full weight, a red offset of 0.1 alone would raise Rec. 709 luma by about 0.021 (0.2126 times
// 0.1), the shift that preserveLuminosity, on by default, takes back out.
constexpr ParamDefinition kParams[] = {
    withHint(doubleParam("redOffset", "Red", -0.5, 0.5, 0.0),
             "is added to red in the tonal range chosen"),
    withHint(doubleParam("greenOffset", "Green", -0.5, 0.5, 0.0),
             "is added to green in the tonal range chosen"),
    withHint(doubleParam("blueOffset", "Blue", -0.5, 0.5, 0.0),
             "is added to blue in the tonal range chosen"),
    withHint(choiceParam("choice", "Choice", kTonalRanges, 1),
             "the tonal range the offsets act on, weighted by each pixel's luma"),
    withHint(booleanParam("preserveLuminosity", "Preserve luminosity", true),
             "keeps each pixel's Rec. 709 luma as it was"),
};
constexpr const char* kKernels[] = {"color_balance"};

}  // namespace

// Names neither readsOutputPixelAspect nor deriveArguments, so both keep their defaults, unlike in
// the wipes.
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
