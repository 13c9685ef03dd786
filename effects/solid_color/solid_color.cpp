// Solid Color: a generator that fills its output with one RGBA colour.
#include "framework/framework.h"

namespace vekt {
namespace {

constexpr ParamDefinition kParams[] = {
    withHint(rgbaParam("Color", "Color", {1.0, 1.0, 1.0, 1.0}),
             "the colour that fills the frame, alpha not multiplied in"),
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
