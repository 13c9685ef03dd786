// Solid Color: a generator that fills its output with one RGBA colour.
#include "framework/framework.h"

namespace vekt {
namespace {

constexpr ParamDefinition kParams[] = {
    rgbaParam("Color", "Color", {1.0, 1.0, 1.0, 1.0}),
};
constexpr const char* kKernels[] = {"SolidColor"};

}  // namespace

const EffectTables kEffect{
    .identifier = "com.vekt.corvane:SolidColor",
    .label = "Solid Color",
    .grouping = "Vekt",
    .secondContext = kOfxImageEffectContextGenerator,
    .hidden = false,
    .clips = kGeneratorClips,
    .params = kParams,
    .kernelNames = kKernels,
};

}  // namespace vekt
