// Invert: the colours of the source, inverted and mixed with the source by "Blend amount".
#include "framework/framework.h"

namespace vekt {
namespace {

constexpr ParamDefinition kParams[] = {
    withHint(doubleParam("BlendAmount", "Blend amount", 0.0, 1.0, 1.0),
             "how much of the inverse to show: 1 the negative, 0 the source, 0.5 flat grey"),
};
constexpr const char* kKernels[] = {"Invert"};

}  // namespace

const EffectTables kEffect{
    .identifier = "com.vekt.corvane:Invert",
    .label = "Invert",
    .grouping = "Vekt\\Creative",
    .secondContext = kOfxImageEffectContextFilter,
    .hidden = false,
    .clips = kFilterClips,
    .params = kParams,
    .kernelNames = kKernels,
};

}  // namespace vekt
