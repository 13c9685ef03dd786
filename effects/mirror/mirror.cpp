// Mirror: the source reflected across an axis through "Center", turned by "Angle".
#include "effects/mirror/mirror_axis.h"
#include "framework/framework.h"

namespace vekt {
namespace {

constexpr ParamDefinition kParams[] = {
    doubleParam("Angle", "Angle", -180.0, 180.0, 0.0),
    double2DParam("Center", "Center", {0.0, 0.0}, {1.0, 1.0}, {0.5, 0.5}),
};
constexpr const char* kKernels[] = {"Mirror"};

}  // namespace

const EffectTables kEffect{
    .identifier = "com.vekt.corvane:Mirror",
    .label = "Mirror",
    .grouping = "Vekt\\Creative",
    .secondContext = kOfxImageEffectContextFilter,
    .hidden = false,
    .clips = kFilterClips,
    .params = kParams,
    .kernelNames = kKernels,
    .supportsTiles = false,
    .readsOutputPixelAspect = true,
    .deriveArguments = deriveMirrorAxis,
};

}  // namespace vekt
