// Linear Wipe: a straight, soft edge sweeps across the frame and replaces "SourceFrom" by
// "SourceTo" as the transition runs from 0 to 1. The host works out where the edge lies.
#include "effects/linear_wipe/wipe_geometry.h"
#include "effects/linear_wipe/wipe_params.h"
#include "framework/framework.h"

namespace vekt {
namespace {

constexpr const char* kKernels[] = {"LinearWipe"};

}  // namespace

const EffectTables kEffect{
    .identifier = "com.vekt.corvane:LinearWipe",
    .label = "Linear Wipe",
    .grouping = "Vekt",
    .secondContext = kOfxImageEffectContextTransition,
    .hidden = false,
    .clips = kTransitionClips,
    .params = linear_wipe::kParams,
    .kernelNames = kKernels,
    .readsOutputPixelAspect = true,
    .deriveArguments = deriveArgumentsWith<deriveWipeGeometry>,
};

}  // namespace vekt
