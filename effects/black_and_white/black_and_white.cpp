// Black and White: the source turned to grey and mixed with the source by "Blend amount".
#include "framework/framework.h"

namespace vekt {
namespace {

constexpr ParamDefinition kParams[] = {
    withHint(doubleParam("BlendAmount", "Blend amount", 0.0, 1.0, 1.0),
             "how much of the grey to show: 1 all grey, 0 the source"),
};
constexpr const char* kKernels[] = {"BlackAndWhite"};

}  // namespace

const EffectTables kEffect{
    .identifier = "com.vekt.corvane:BlackAndWhite",
    .label = "Black and White",
    .grouping = "Vekt\\Creative",
    .secondContext = kOfxImageEffectContextFilter,
    .hidden = false,
    .clips = kFilterClips,
    .params = kParams,
    .kernelNames = kKernels,
};

}  // namespace vekt
