// Clock Wipe: a soft-edged hand turns about the centre of the frame and replaces "SourceFrom"
// by "SourceTo" as the transition runs from 0 to 1. The kernel works out all the geometry.
#include "framework/framework.h"

namespace vekt {
namespace {

constexpr const char* kDirections[] = {"Clockwise", "Counterclockwise"};

constexpr ParamDefinition kParams[] = {
    transitionParam(),
    withHint(choiceParam("nClockwise", "Direction", kDirections, 0),
             "which way the hand turns from twelve o'clock"),
    withHint(asAngle(doubleParam("fangle", "Feather angle", 0.0, 360.0, 30.0)),
             "the width of the soft band behind the hand"),
};
constexpr const char* kKernels[] = {"ClockWipe"};

// The kernel measures angles in square pixels, so it needs the output's pixel aspect ratio.
DerivedValues<1> passPixelAspect(const RenderValues& values)
{
    return {floatArgument(static_cast<float>(values.outputPixelAspect))};
}

}  // namespace

const EffectTables kEffect{
    .identifier = "com.vekt.corvane:ClockWipe",
    .label = "Clock Wipe",
    .grouping = "Vekt",
    .secondContext = kOfxImageEffectContextTransition,
    .hidden = false,
    .clips = kTransitionClips,
    .params = kParams,
    .kernelNames = kKernels,
    .readsOutputPixelAspect = true,
    .deriveArguments = deriveArgumentsWith<passPixelAspect>,
};

}  // namespace vekt
