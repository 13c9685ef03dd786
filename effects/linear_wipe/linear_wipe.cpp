// Linear Wipe: a straight, soft edge sweeps across the frame and replaces "SourceFrom" by
// "SourceTo" as the transition runs from 0 to 1. The host works out where the edge lies.
#include "effects/linear_wipe/wipe_geometry.h"
#include "framework/framework.h"

namespace vekt {
namespace {

constexpr ParamDefinition kParams[] = {
    transitionParam(),
    withHint(asAngle(doubleParam("Angle", "Angle", 0.0, 360.0, 0.0)),
             "the direction the edge sweeps in"),
    withHint(doubleParam("Feather", "Feather", 0.0, 1.0, 0.05),
             "the soft band's width, as a fraction of the sweep"),
};
constexpr const char* kKernels[] = {"LinearWipe"};

}  // namespace

const EffectTables kEffect{
    .identifier = "com.vekt.corvane:LinearWipe",
    .label = "Linear Wipe",
    .grouping = "Vekt",
    .secondContext = kOfxImageEffectContextTransition,
    .hidden = false,
    .clips = kTransitionClips,
    .params = kParams,
    .kernelNames = kKernels,
    .readsOutputPixelAspect = true,
    .deriveArguments = deriveWipeGeometry,
};

}  // namespace vekt
