// Quick Blur: a fixed Gaussian blur of the source, mixed with the source by "Blend amount".
#include "framework/framework.h"

namespace vekt {
namespace {

constexpr ParamDefinition kParams[] = {
    withHint(doubleParam("BlendAmount", "Blend amount", 0.0, 1.0, 1.0),
             "how much of the blur to show: 1 all blur, 0 the source"),
};
constexpr const char* kKernels[] = {"QuickBlur"};

}  // namespace

const EffectTables kEffect{
    .identifier = "com.vekt.corvane:QuickBlur",
    .label = "Quick Blur",
    .grouping = "Vekt\\Blur",
    .secondContext = kOfxImageEffectContextFilter,
    .hidden = false,
    .clips = kFilterClips,
    .params = kParams,
    .kernelNames = kKernels,
    .supportsTiles = false,
};

}  // namespace vekt
